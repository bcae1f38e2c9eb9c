#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "support/http_server.h"

// Hand-written Workshop pages and Web API answers: only what the records read.
namespace workshoppages {

// 2021-06-05 13:33:20 UTC: a 2021 date in every time zone.
inline constexpr qint64 kPageTime2021 = 1622900000;

// A complete item page: title, version tags, statistics with a date of the page's own
// year, the time stamp, one required item and one required expansion.
inline const QString kItemPage = QStringLiteral(R"(<!DOCTYPE html>
<html><head><title>Steam Workshop::Big Mod</title></head>
<body>
<div id="webui_config" data-config="{&quot;EUNIVERSE&quot;:1,&quot;PAGE_TIMESTAMP&quot;:1622900000}"></div>
<div class="workshopItemDetailsHeader">
  <div class="workshopItemTitle">  Big Mod </div>
</div>
<div class="rightDetailsBlock">
  <a href="https://steamcommunity.com/workshop/browse/?requiredtags[]=Mod">Mod</a>,
  <a href="https://steamcommunity.com/workshop/browse/?requiredtags[]=1.3">1.3</a>,
  <a href="https://steamcommunity.com/workshop/browse/?requiredtags[]=1.4"> 1.4 </a>
</div>
<div class="detailsStatsContainerRight">
  <div class="detailsStatRight">2.406 MB</div>
  <div class="detailsStatRight">3 Jan, 2020 @ 1:00am</div>
  <div class="detailsStatRight">5 Jun @ 10:02am</div>
</div>
<div class="requiredItemsContainer" id="RequiredItems">
  <a href="https://steamcommunity.com/workshop/filedetails/?id=2009463077" target="_blank">
    <div class="requiredItem">
      Harmony
    </div>
  </a>
  <div class="requiredDLCItem">
    <span class="requiredDLCName"><a href="https://store.steampowered.com/app/1149640">Royalty</a></span>
  </div>
</div>
</body></html>
)");

// Pieces of an item page, for the cases that vary one of them.
struct ItemPage {
  std::optional<QString> title = QStringLiteral("Big Mod");
  std::optional<QStringList> tags = QStringList{"Mod", "1.3", "1.4"};
  QStringList stats = {"2.406 MB", "5 Jun @ 10:02am"};
  // The `data-config` attribute of the time-stamp element; absent: no such element.
  std::optional<QString> config =
      QStringLiteral("{\"PAGE_TIMESTAMP\":%1}").arg(kPageTime2021).toHtmlEscaped();
  QString more = {};  // further markup in the body
};

inline QString itemPage(const ItemPage& page) {
  QString html = QStringLiteral("<html><body>\n");
  if (page.config)
    html +=
        QStringLiteral("<div id=\"webui_config\" data-config=\"%1\"></div>\n").arg(*page.config);
  if (page.title)
    html += QStringLiteral("<div class=\"workshopItemTitle\">%1</div>\n").arg(*page.title);
  if (page.tags) {
    html += QStringLiteral("<div class=\"rightDetailsBlock\">");
    for (const QString& tag : *page.tags) html += QStringLiteral("<a href=\"#\">%1</a>, ").arg(tag);
    html += QStringLiteral("</div>\n");
  }
  for (const QString& stat : page.stats)
    html += QStringLiteral("<div class=\"detailsStatRight\">%1</div>\n").arg(stat);
  html += page.more + QStringLiteral("\n</body></html>\n");
  return html;
}

// A collection page: one block per (display-name markup, address) pair.
inline QString collectionPage(const std::vector<std::pair<QString, QString>>& items) {
  QString html = QStringLiteral(
      "<html><body>\n<div class=\"workshopItemTitle\">Best Collection</div>\n"
      "<div class=\"collectionChildren\">\n");
  for (const auto& [title, address] : items) {
    html += QStringLiteral(
                "<div class=\"collectionItem\" id=\"sharedfile_x\">\n"
                "  <div class=\"collectionItemDetails\">\n"
                "    <a href=\"%1\"><div class=\"workshopItemTitle\">%2</div></a>\n"
                "  </div>\n"
                "</div>\n")
                .arg(address, title);
  }
  html += QStringLiteral("</div>\n</body></html>\n");
  return html;
}

// A published-file-details answer for one item; `item` is the JSON of its entry.
inline QByteArray apiAnswer(const QByteArray& item) {
  return R"({"response":{"result":1,"resultcount":1,"publishedfiledetails":[)" + item + "]}}";
}

inline QByteArray apiItem(const QByteArray& title, qint64 timeUpdated,
                          const QByteArray& tags = R"([{"tag":"Mod"},{"tag":"1.4"}])") {
  return R"({"publishedfileid":"1","result":1,"title":")" + title + R"(","time_updated":)" +
         QByteArray::number(timeUpdated) + R"(,"tags":)" + tags + "}";
}

// What the Web API answers for an item it does not know.
inline const QByteArray kUnknownItem = apiAnswer(R"({"publishedfileid":"1","result":9})");

inline const QByteArray kApiPath = "/ISteamRemoteStorage/GetPublishedFileDetails/v0001/";
inline const QByteArray kItemPath = "/sharedfiles/filedetails/";

inline QString itemUrl(const testsupport::HttpServer& server, const QString& id) {
  return server.url(QStringLiteral("sharedfiles/filedetails/?id=") + id);
}

}  // namespace workshoppages
