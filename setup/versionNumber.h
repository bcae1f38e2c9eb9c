#pragma once

#include <QString>
#include <optional>

#include "utils/text/pycompat.h"

// The number that the first three characters of a game version text give (1.4
// for "1.4.3704 rev724", 0.1 for "0.19.2009 rev1117"); absent for a missing
// text or one that doesn't begin with a number.
inline std::optional<double> versionNumber(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return pycompat::parseFloat(pycompat::slice(*text, 0, 3));
}
