/*
 * Turns the list of missing mods into the message for the user. consistencyMessage separates three
 * cases: no list read, nothing missing, and some missing. In the last case it first has
 * reorderMissing sort the caller's own list in place, so the caller sees the same order as the
 * text, then builds a short text and a full report side by side.
 */
#include "setup/consistency.h"

#include <QHash>
#include <algorithm>

namespace loadOrder {

namespace {

// The warning shows this many entries; the details hold them all.
constexpr int kShown = 5;

}  // namespace

const QString kNoConfigText = QStringLiteral(
    "There is no ModsConfig.xml found or file was corrupted! Was it deleted, corrupted or wrong "
    "path to config folder setup?\n\nYou may need to run game at least once before using Kolvanix "
    "for ModsConfig.xml file be created by game itself!");

void reorderMissing(QStringList& missing,
                    const std::vector<std::optional<QString>>& databasePackageIds) {
  QHash<QString, int> last;
  last.reserve(int(databasePackageIds.size()));
  for (int i = 0; i < int(databasePackageIds.size()); ++i) {
    // insert replaces an earlier value, so the last position wins. For a database of a, b, a the
    // ranks are a 2 and b 1; missing entries a, c, b become c, b, a, as the unknown c ranks -1.
    if (databasePackageIds[i]) last.insert(*databasePackageIds[i], i);
  }
  const auto rank = [&](const QString& entry) { return last.value(entry, -1); };
  // Stability keeps entries of equal rank, above all the unknown ones at -1, in their incoming
  // order.
  std::stable_sort(missing.begin(), missing.end(),
                   [&](const QString& a, const QString& b) { return rank(a) < rank(b); });
}

ConsistencyMessage consistencyMessage(
    std::optional<QStringList>& missing,
    const std::vector<std::optional<QString>>& databasePackageIds) {
  // An absent list means that none was read, unlike an empty one, which yields the default message
  // of kind None.
  if (!missing) return {ConsistencyMessage::Kind::NoConfig, kNoConfigTitle, kNoConfigText, {}};
  if (missing->isEmpty()) return {};
  reorderMissing(*missing, databasePackageIds);

  const QString header =
      QStringLiteral(
          "Kolvanix have read information from your active mod list (ModsConfig.xml file) and "
          "found that some mods are missing. That mods were not found in specified folders "
          "(local/steam/expansions folders) and will be ignore [") +
      QString::number(missing->size()) + QStringLiteral("]:\n\n");
  const QString causes = QStringLiteral(
      "\nThat issues may be caused:\n- wrong folder were setup for local/steam mods or game "
      "folder\n- mods were deleted by you or Steam but they were active in your mod list\n- you "
      "have loaded a mod list and do not have one or several mods from it\n");
  QString text = header;
  QString details = header;
  for (qsizetype i = 0; i < missing->size(); ++i) {
    const QString line = missing->at(i) + QLatin1Char('\n');
    if (i < kShown) text += line;
    details += line;
  }
  const bool cut = missing->size() > kShown;
  if (cut)
    text +=
        QStringLiteral("[not all mods are shown, click on \"Show details\" to see full report]\n");
  text += causes;
  details += causes;
  text += QStringLiteral(
      "\nShould Kolvanix try to download missing mods? Steam download is async, you may need to "
      "wait some time till mods appear or restart Kolvanix several times. If you still get "
      "issues, restart Steam client.");
  // Details are filled only when the text was cut: 7 missing entries show 5 and carry a report,
  // while exactly 5 are all shown and carry none.
  return {ConsistencyMessage::Kind::MissedEntries, kMissedEntriesTitle, text,
          cut ? details : QString()};
}

}  // namespace loadOrder
