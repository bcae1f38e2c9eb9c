#pragma once

#include <QString>
#include <QUrl>

#include "utils/web/http.h"

// Web addresses the window opens. The program's own pages open in the default
// browser, which their "https:" selects; the Workshop page opens in the window.
namespace webAddresses {

inline const QString wikiFaq = QStringLiteral("https://github.com/kolvanix/kolvanix/wiki/FAQ");
inline const QString wiki = QStringLiteral("https://github.com/kolvanix/kolvanix/wiki");
inline const QString donation = QStringLiteral("https://github.com/sponsors/kolvanix");
// The sort notice's links.
inline const QString wikiAutosorting =
    QStringLiteral("https://github.com/kolvanix/kolvanix/wiki/Autosorting");
inline const QString wikiSortingRules = QStringLiteral(
    "https://github.com/kolvanix/kolvanix/wiki/How-to-create-good-sorting-rules-and-troubleshoot-"
    "issues");
// The rule-editing notice's second link.
inline const QString wikiRuleCreation = QStringLiteral(
    "https://github.com/kolvanix/kolvanix/wiki/"
    "How-To-Create-Load-Order-Rules-(read-this-before-any-rules-creation!)");
inline const QString discord = QStringLiteral("https://discord.gg/kolvanix");
// The texture dialog's links: the Workshop's mods that load DDS textures, which the help
// text names, and the BC7 encoder's source with its licences.
inline const QString ddsTextureMods = QStringLiteral(
    "https://steamcommunity.com/workshop/browse/?appid=294100&searchtext=DDS+textures");
inline const QString bc7encSource = QStringLiteral("https://github.com/richgel999/bc7enc");

// The SteamCMD set-up video that the incomplete set-up notice links to.
inline const QString steamCmdTutorial = QStringLiteral("https://www.youtube.com/@kolvanix/videos");

// The Steam community site: its root (scheme, host and "/") and its host name, which
// the browser's address line and the download list's page test check.
inline QString communityRoot() {
  return http::Endpoints::base(http::Service::SteamCommunity);
}
inline QString communityHost() {
  return QUrl(communityRoot()).host();
}

// The game's Workshop browse page: the embedded browser's start and home page.
inline QUrl workshopHome() {
  return QUrl(
      http::Endpoints::url(http::Service::SteamCommunity, QStringLiteral("app/294100/workshop/")));
}

// The Workshop page of the item `id`, the text joined on as it is.
inline QString workshopItemPage(const QString& id) {
  return http::Endpoints::url(http::Service::SteamCommunity,
                              QStringLiteral("sharedfiles/filedetails/?id=") + id);
}

}  // namespace webAddresses
