#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// A mod known only by some of its id, name, link, description, folder or package
// identifier: a list row or a helper node where reading a folder or a page would
// cost too much or where no such mod exists. Nothing is derived or checked.
class DummyMod {
 public:
  // The constructor's arguments, given by name:
  // DummyMod({.name = "x", .packageId = "a.b"}). Members in the constructor's order.
  struct Args {
    std::optional<QString> code;
    std::optional<QString> name;
    std::optional<QString> url;
    std::optional<QString> desc;
    QString path;
    std::optional<QString> packageId;
    bool steam = false;
    bool broken = false;
  };

  DummyMod() : DummyMod(Args{}) {}
  explicit DummyMod(Args args);

  std::optional<QString> code;
  std::optional<QString> name;
  std::optional<QString> url;
  std::optional<QString> desc;
  QString path;
  bool steam = false;
  // A copy of `name` taken at construction.
  std::optional<QString> steam_name;
  QString last_modified;
  // As given, never lower-cased.
  std::optional<QString> packageId;
  bool isBroken = false;
  QStringList dependOn;
  QStringList loadBefore;
  QStringList loadAfter;
};
