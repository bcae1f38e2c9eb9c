#pragma once
// What the pack tab shows for a pack, decided without any widget: its rows and the
// lines of its missing mods.
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

#include "utils/qt_utils.h"

class Mod;

namespace pack {

// A pack whose files can't be read as the format has them; the message says why.
class ContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ContentRow {
  QString text;
  RowRecord record;
  QString toolTip;  // plain text; empty: none
};

struct Content {
  std::vector<ContentRow> rows;
  QStringList missing;
};

// The rows of the pack in `packFolder`, one per entry of its Config/ModsConfig.xml, and
// the missing lines. `installedMods` are the inactive mods followed by the active ones;
// `installed` whether the pack counts as installed. Throws ContentError for a pack
// that can't be read; the rows made up to then stay in `content`.
void packContent(const QString& packFolder, bool installed,
                 const std::vector<std::shared_ptr<Mod>>& installedMods, Content& content);

// The display name of official content: "Core" for the base game, else the
// expansion's name from its package id followed by " [Official DLC]".
QString officialName(const QString& packageId);

}  // namespace pack
