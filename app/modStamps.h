#pragma once
// Which local mods carry a "DateStamp" (downloaded through SteamCMD or converted) and
// may be checked for updates, and which must be converted first.

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class Mod;

namespace modStamps {

using Mods = std::vector<std::shared_ptr<Mod>>;

struct UpdateCheckLists {
  // Each local mod with its stamp's whole text, in the order of `mods`.
  std::vector<std::pair<std::shared_ptr<Mod>, QString>> checkList;
  // Names of the local, unofficial mods without a stamp.
  QStringList unconverted;
};

// Whether `folder` holds an entry named exactly "DateStamp" (case included).
bool hasDateStamp(const QString& folder);

// The stamp of `folder` as text in the system code page, CR LF read as LF and
// nothing trimmed. An entry that can't be read (a folder, no access) is logged and
// gives an empty text.
QString readDateStamp(const QString& folder);

// Mods whose folder is gone, Workshop mods and official mods take no part.
UpdateCheckLists updateCheckLists(const Mods& mods);

// The mods for the conversion dialog: not from the Workshop, folder there, no stamp.
// Official mods stay in; the dialog leaves them out itself.
Mods conversionList(const Mods& mods);

}  // namespace modStamps
