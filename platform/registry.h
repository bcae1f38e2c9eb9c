#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace platform {

// Read access to the current user's part of the Windows registry. Small on purpose, so
// tests can hand in a fake.
class Registry {
 public:
  virtual ~Registry() = default;
  // The text value `name` of the key `key` under HKEY_CURRENT_USER. Absent when the key
  // or the value is missing, can't be read, or holds no text.
  virtual std::optional<QString> currentUserText(const QString& key, const QString& name) const = 0;
};

// The machine's registry; off Windows every lookup is absent.
std::shared_ptr<const Registry> systemRegistry();

}  // namespace platform
