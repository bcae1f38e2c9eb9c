#pragma once
// Mod records for the list tests: a local mod named after its identifier in
// /mods/<identifier>, for game version 1.4 unless told otherwise, and a
// Workshop mod in /workshop/<code>.

#include <QString>
#include <memory>
#include <utility>

#include "rmods/mod.h"

namespace testsupport {

inline std::shared_ptr<Mod> localMod(const QString& packageId, Mod::Values values = {}) {
  if (values.path.isEmpty()) values.path = "/mods/" + packageId;
  if (values.name == "UNKNOWN") values.name = "Mod " + packageId;
  if (values.version == "UNKNOWN") values.version = "1.4";
  values.packageId = packageId;
  return Mod::fromValues(std::move(values));
}

inline std::shared_ptr<Mod> workshopMod(const QString& packageId, const QString& code) {
  return Mod::fromValues({.path = "/workshop/" + code,
                          .steam = true,
                          .code = code,
                          .name = "Mod " + packageId,
                          .packageId = packageId});
}

}  // namespace testsupport
