#pragma once

#include <QString>

// Settings fixed when the program is deployed, kept in this one place.
namespace deployment {

// The account that owns the rule-sharing repository on the code-hosting service.
QString rulesRepoOwner();

// The account and repository on the code-hosting service that publish the program's
// releases.
QString releasesRepoOwner();
QString releasesRepoName();

// The rule-sharing repository's access token for anonymous sends. Empty in the source
// tree; a deployment fills it in. Never log, show or write it.
QString builtInRulesToken();

}  // namespace deployment
