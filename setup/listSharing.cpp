/*
 * Turns the active mods into two texts to share. The clipboard text is made in one call. The page
 * takes steps: planPage settles each row's link and collects the ids for a details request,
 * previewPictures turns the answer to it into a map, and pageText joins plan, header values and
 * map. These functions send nothing and keep no state, so the request between the steps is the
 * caller's work.
 */
#include "setup/listSharing.h"

#include "rmods/mod.h"
#include "utils/json/modDatabase.h"
#include "utils/json/pycompat_json.h"
#include "utils/text/pycompat.h"
#include "utils/web/http.h"

namespace sharing {

namespace {

const QChar CR = QLatin1Char('\r');
const QString kBanner = QStringLiteral(
    "https://raw.githubusercontent.com/kolvanix/kolvanix/main/images/modlist_banner.png");
const QString kPictureSize = QStringLiteral("?imw=100&imh=100&impolicy=Letterbox");

// The entry's `url` as text; an entry without one gives an empty link.
std::optional<QString> databaseLink(const db_utils::ModDatabase& db, const QString& code) {
  // Absent and empty mean different things: absent is a code the database doesn't list, for which
  // clipboardText puts its "no link" words, while a listed entry without a url gives "name []"
  // there. planPage treats both as no link.
  const db_utils::ModDatabase::Record* record = db.find(code);
  if (!record) return std::nullopt;
  if (!record->is_object()) return QString();
  const auto url = record->find("url");
  if (url == record->end() || url->is_null()) return QString();
  // Reading a JSON number or list as std::string would throw, so a url of another type goes
  // through pyStr.
  return url->is_string() ? QString::fromStdString(url->get<std::string>()) : pycompat::pyStr(*url);
}

QString workshopPage(const QString& code) {
  return http::Endpoints::url(http::Service::SteamCommunity,
                              QStringLiteral("sharedfiles/filedetails/?id=")) +
         code;
}

QString backquoted(const QString& text) {
  return QLatin1Char('`') + text + QLatin1Char('`');
}

}  // namespace

QString clipboardText(Mods mods, const db_utils::ModDatabase& db) {
  QString text = QStringLiteral("[Mod list length: %1]\n").arg(mods.size());
  // The pointers are used without a null test, here and in planPage, so each one must hold a mod.
  for (const auto& mod : mods) {
    const QString link =
        databaseLink(db, mod->code).value_or(QStringLiteral("https:// no link (local mod)"));
    text += mod->name + QStringLiteral(" [") + link + QStringLiteral("]\n");
  }
  return text;
}

PagePlan planPage(Mods mods, const db_utils::ModDatabase& db) {
  PagePlan plan;
  for (const auto& mod : mods) {
    QString link = databaseLink(db, mod->code).value_or(QString());
    // This has to come before the test below: a Workshop mod without a database url still gets a
    // link and is not counted as unlinked.
    if (link.isEmpty() && mod->steam) link = workshopPage(mod->code);
    if (link.isEmpty()) {
      ++plan.unlinked;
    } else if (const std::optional<long long> id = pycompat::parseInt(mod->code)) {
      // A linked mod whose code is not a number adds no id, but it keeps its row and its link.
      plan.ids << QString::number(*id);
    }
    // The row shares ownership of the mod, so the plan stays usable after the list has dropped it,
    // for instance while the details request runs.
    plan.rows.push_back({mod, link});
  }
  return plan;
}

QString defaultPreview() {
  return QStringLiteral(
      "https://community.cloudflare.steamstatic.com/public/images/sharedfiles/"
      "steam_workshop_default_image.png");
}

QHash<QString, QString> previewPictures(const nlohmann::ordered_json& answer) {
  QHash<QString, QString> pictures;
  if (!answer.is_object()) return pictures;
  const auto response = answer.find("response");
  if (response == answer.end() || !response->is_object()) return pictures;
  const auto details = response->find("publishedfiledetails");
  if (details == response->end() || !details->is_array()) return pictures;
  for (const auto& entry : *details) {
    if (!entry.is_object()) continue;
    const auto id = entry.find("publishedfileid");
    if (id == entry.end() || id->is_null()) continue;
    const auto preview = entry.find("preview_url");
    // An id given as a number becomes text, since pageText looks pictures up by the mod's code, a
    // string. If an id comes twice, the later entry replaces the earlier one.
    pictures.insert(
        id->is_string() ? QString::fromStdString(id->get<std::string>()) : pycompat::pyStr(*id),
        preview != entry.end() && preview->is_string()
            ? QString::fromStdString(preview->get<std::string>())
            : defaultPreview());
  }
  return pictures;
}

QString pageText(const PagePlan& plan, const PageHeader& header,
                 const std::optional<QHash<QString, QString>>& pictures) {
  QString page =
      QStringLiteral("![](") + kBanner + QStringLiteral(")Created with Kolvanix Mod Manager ") +
      backquoted(QStringLiteral("v.") + header.kolvanixVersion) + QStringLiteral(" (database: ") +
      backquoted(header.dbVersion) + QStringLiteral(")") + CR;
  page += QStringLiteral("Mod list was created for game version: ") +
          backquoted(header.gameVersion) + CR;
  page += QStringLiteral(
              "!!! info Local mods that were not found in the database are marked as yellow "
              "labels with packageId in brackets [unknown mods in the list: %1]")
              .arg(plan.unlinked) +
          CR;
  page += QString(3, CR) + QStringLiteral("!!! note Mod list length: %1").arg(plan.rows.size()) +
          CR + CR;
  int n = 0;
  for (const PageRow& row : plan.rows) {
    // Rows without a link are counted too, so the number is the place in the list: linked,
    // unlinked, linked gives "1.", "!!! warning 2." and "3.".
    ++n;
    const Mod& mod = *row.mod;
    if (row.link.isEmpty()) {
      page += QStringLiteral("!!! warning %1. ").arg(n) + mod.name +
              QStringLiteral(" {packageId: ") + mod.packageId + QStringLiteral("}") + CR;
      continue;
    }
    page += QString::number(n) + QStringLiteral(". ");
    // Tests whether a map was given, not whether it holds anything: an empty map puts the default
    // picture on each linked line, while no map leaves pictures out.
    if (pictures)
      page += QStringLiteral("![](") + pictures->value(mod.code, defaultPreview()) + kPictureSize +
              QStringLiteral(") ");
    page += QStringLiteral("[") + mod.name + QStringLiteral("](") + row.link +
            QStringLiteral(" packageId: ") + mod.packageId + QStringLiteral(")") + CR;
  }
  return page;
}

QString tooLongText(int length) {
  // The 200000 is fixed text here, so it must be changed together with kPageLimit.
  return QStringLiteral(
             "Service text limit (200000 chars) is exceeded.\n You current mod list is too long ") +
         QString::number(length) + QStringLiteral(" chars.");
}

}  // namespace sharing
