#pragma once

#include <QString>

namespace utils {

// Removes from `folder` what writes cut short by a crash or a kill left there: regular
// files named as the atomic writer names its temporaries, after a file of a kind the
// program writes (settings, lists, rules, logs, backups), untouched for over a minute so
// that no write still under way loses its file. A link of such a name is removed as a
// link, its target kept; anything else of such a name stays. Removal goes through the
// rooted deletion below `folder`. A folder that can't be listed is passed over.
void removeWriterLeftovers(const QString& folder);

}  // namespace utils
