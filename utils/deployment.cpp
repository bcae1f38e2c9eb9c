/*
 * Keeps this deployment's fixed strings in one place, behind plain functions.
 */
#include "utils/deployment.h"

namespace deployment {

QString rulesRepoOwner() {
  return QStringLiteral("Kolvanix");
}

QString builtInRulesToken() {
  return QString();
}

}  // namespace deployment
