/*
 * Hands out fixed repository names and a token as built-in strings, so changing one means
 * rebuilding.
 */
#include "utils/web/deployment.h"

namespace deployment {

QString rulesRepoOwner() {
  return QStringLiteral("Kolvanix");
}

QString releasesRepoOwner() {
  return QStringLiteral("kolvanix");
}

QString releasesRepoName() {
  return QStringLiteral("kolvanix");
}

QString builtInRulesToken() {
  return QString();
}

}  // namespace deployment
