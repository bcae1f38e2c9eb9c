#pragma once

// The check at every fill of the mod lists: which entries of the active list
// just read are not installed, in the order the warning and the download
// dialog show them.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace loadOrder {

// Reorders the missing entries in place: entries that no database entry carries
// first, in their order; then the others by the position of the last database
// entry that carries them, copies together. `databasePackageIds` holds every
// database entry's packageId in database order; an entry without one (absent)
// is passed over. Exact comparison ("x_steam" matches no "x").
void reorderMissing(QStringList& missing,
                    const std::vector<std::optional<QString>>& databasePackageIds);

inline const QString kMissedEntriesTitle = QStringLiteral("Missed entries");
inline const QString kDownloadMissingButton = QStringLiteral("Download missing mods");
inline const QString kSkipButton = QStringLiteral("Skip");
inline const QString kNoConfigTitle = QStringLiteral("No config");
extern const QString kNoConfigText;

// What the check tells the user.
struct ConsistencyMessage {
  enum class Kind {
    None,           // nothing missing
    NoConfig,       // no active list was read
    MissedEntries,  // a question: download the missing entries?
  };
  Kind kind = Kind::None;
  QString title;
  QString text;
  // The full report, only when the text shows a part of the entries.
  QString details;
};

// Reorders `missing` (the mods manager's entries of the last list read that
// match no installed mod; absent when no list was read) and gives the message.
ConsistencyMessage consistencyMessage(
    std::optional<QStringList>& missing,
    const std::vector<std::optional<QString>>& databasePackageIds);

}  // namespace loadOrder
