/*
 * Answers registry reads from an in-memory map keyed by key and name together, so a test decides
 * which values exist.
 */
#pragma once

#include <QMap>
#include <QPair>
#include <QString>

#include "platform/registry.h"

namespace testsupport {

// A registry holding only the text values put into it.
class FakeRegistry : public platform::Registry {
 public:
  void setText(const QString& key, const QString& name, const QString& value) {
    values_.insert({key, name}, value);
  }
  std::optional<QString> currentUserText(const QString& key, const QString& name) const override {
    const auto found = values_.constFind({key, name});
    // An empty stored text still comes back as a value; nullopt means the pair was not set.
    if (found == values_.constEnd()) return std::nullopt;
    return *found;
  }

 private:
  QMap<QPair<QString, QString>, QString> values_;
};

}  // namespace testsupport
