#pragma once

// The active list shared as text: the plain list with page links for the
// clipboard, and the Markdown page for the paste service.

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <vector>

class Mod;
namespace db_utils {
class ModDatabase;
}

namespace sharing {

using Mods = std::span<const std::shared_ptr<Mod>>;

// "[Mod list length: n]" and a line "name [link]" per mod: the database's `url`
// for a mod whose `code` it lists, else "https:// no link (local mod)".
QString clipboardText(Mods mods, const db_utils::ModDatabase& db);
inline const QString kClipboardStatus = QStringLiteral("[OK] Mod list copied to clipboard!");

struct PageRow {
  std::shared_ptr<Mod> mod;
  QString link;  // empty: no link
};

// What the page needs besides its header values.
struct PagePlan {
  std::vector<PageRow> rows;
  // The Workshop ids of the linked mods whose `code` is a number, in row order,
  // as decimal text: the one details request's ids.
  QStringList ids;
  int unlinked = 0;
};

// A mod's link: the database's `url` when not empty, else its Workshop page for a
// Workshop mod, else none.
PagePlan planPage(Mods mods, const db_utils::ModDatabase& db);

// Workshop id to preview address from a details answer; entries without an id
// are passed over, entries without a preview get the default picture. Whatever
// the answer lacks gives an empty map.
QHash<QString, QString> previewPictures(const nlohmann::ordered_json& answer);
// The Workshop's default preview picture.
QString defaultPreview();

struct PageHeader {
  QString kolvanixVersion;
  QString dbVersion;
  QString gameVersion;
};

// The page, lines ending with CR. With `pictures` every linked line shows its
// preview (the default one when the map has none for the mod).
QString pageText(const PagePlan& plan, const PageHeader& header,
                 const std::optional<QHash<QString, QString>>& pictures);

// The longest page the paste service takes, in characters, plus one.
constexpr int kPageLimit = 200000;
inline const QString kTooLongTitle = QStringLiteral("Mod list length exceeded");
QString tooLongText(int length);

// Seconds between two posts to the paste service.
constexpr double kPostInterval = 10.0;
inline const QString kServiceTitle = QStringLiteral("Rentry.co answer");
inline const QString kTooOftenText =
    QStringLiteral("Do not send lists to often, wait for 10 seconds.");
inline const QString kIssueTitle = QStringLiteral("An issue occured");
inline const QString kSentText = QStringLiteral(
    "Mod list was successfully sent to Rentry.co. Copy the link to the clipboard and close this "
    "window?");
inline const QString kUnreachableText = QStringLiteral(
    "Something went wrong. Check your Internet connection. Rentry.co can not be reached.");

}  // namespace sharing
