#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/entryStamp.h"

// What a Mod read from its folder, with the stamps of what the reading looked at: a later
// scan restores it instead of reading the folder again while every stamp still holds.
struct CachedReading {
  // The fields of Mod that its constructor reads from the folder, as Mod names them.
  struct Fields {
    bool steam = false;
    std::optional<QString> local_code;
    QString code;
    QString image;
    QString url;
    QString name;
    QString authors;
    QString desc;
    QString packageId;
    QString version;
    std::optional<QString> game_version;
    QStringList dependOn;
    QStringList loadBefore_original;
    QStringList loadAfter_original;
    QStringList incompatibleWith_original;
    QString m_version;

    bool operator==(const Fields&) const = default;
  };

  // The mod folder, as the scan names it.
  QString path;
  // The About folder, and each file the reading opened, by its name there; a file it
  // tried that was missing is left out (the folder's stamp tells when one appears).
  platform::EntryStamp about;
  std::vector<std::pair<QString, platform::EntryStamp>> files;
  // The constructor's arguments, which change the reading as much as the files do.
  std::optional<QString> gameVersionGiven;
  bool override = false;
  Fields fields;

  bool operator==(const CachedReading&) const = default;
};

// Calls visit(a.field, b.field) for every member of CachedReading::Fields, in one order, on
// two objects that name their members alike (a Mod and the fields, or the fields twice):
// the one list that restoring, keeping and encoding a reading go by.
template <typename A, typename B, typename Visit>
void visitReadFields(A& a, B& b, Visit&& visit) {
  visit(a.steam, b.steam);
  visit(a.local_code, b.local_code);
  visit(a.code, b.code);
  visit(a.image, b.image);
  visit(a.url, b.url);
  visit(a.name, b.name);
  visit(a.authors, b.authors);
  visit(a.desc, b.desc);
  visit(a.packageId, b.packageId);
  visit(a.version, b.version);
  visit(a.game_version, b.game_version);
  visit(a.dependOn, b.dependOn);
  visit(a.loadBefore_original, b.loadBefore_original);
  visit(a.loadAfter_original, b.loadAfter_original);
  visit(a.incompatibleWith_original, b.incompatibleWith_original);
  visit(a.m_version, b.m_version);
}

// One record's share of the cache in a scan: what the cache held for its folder, and what
// the record's build leaves for the next scan.
struct ReadingSlot {
  std::shared_ptr<const CachedReading> held;
  // The reading restored (`held` itself) or made afresh; null when it can't be kept.
  std::shared_ptr<const CachedReading> kept = {};
  bool restored = false;
};
