/*
 * Queries public services for Workshop item details, the game's current version and the time. The
 * three version functions share one signature and report any trouble by throwing;
 * get_version_online() runs them in turn and turns a throw into "no data", so one broken source
 * doesn't affect the others. Requests go through get_html() or get_soup(), except the item
 * details, which are posted directly and whose failures reach the caller.
 */
#include "utils/web/soup_steam.h"

#include <QRegularExpression>

#include "utils/json/jsonLimits.h"
#include "utils/markup/soup.h"
#include "utils/text/pycompat.h"
#include "utils/web/http.h"
#include "utils/web/soup_web.h"

namespace soup {

namespace {

const QString kNoData = QStringLiteral("no data");

// Throws both for nesting that the check refuses and for malformed JSON; the check comes first so
// that the parser doesn't see such a body.
nlohmann::ordered_json parseJson(const QByteArray& bytes) {
  db_utils::checkJsonNesting(bytes);
  return nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd());
}

// Throws when the value is not a string, which the version functions rely on to reject an
// unexpected answer.
QString jsonText(const nlohmann::ordered_json& value) {
  return QString::fromStdString(value.get<std::string>());
}

// Body of a source asked once; no answer is a failure of the source.
QByteArray fetchOnce(const QString& url) {
  // Asked to run once, get_html() reports a failed request as an empty result; it becomes an
  // exception again here. The status is not tested, so an error page is left to fail in the
  // parsing.
  std::optional<http::Response> response = get_html(url, true);
  if (!response) throw http::RequestError(url, QStringLiteral("no answer"));
  return response->content();
}

QString versionFromGog() {
  const nlohmann::ordered_json builds = parseJson(fetchOnce(http::Endpoints::url(
      http::Service::GogContent, "products/1094900565/os/windows/builds?generation=2")));
  // Takes the first build listed and keeps its name up to the first space: "1.4.3901 rev1" gives
  // "1.4.3901". A missing key or an empty list throws from at().
  return jsonText(builds.at("items").at(0).at("version_name")).split(' ').first();
}

QString versionFromWiki() {
  // The empty html argument makes get_soup() fetch the page, and no lock is passed because the
  // document is used by this call alone. A status other than 200 gives null.
  const DocumentPtr page =
      get_soup(http::Endpoints::url(http::Service::RimWorldWiki, "wiki/Version/Current_version"),
               {}, nullptr, true);
  if (!page) throw std::runtime_error("wiki page not read");
  Query link;
  link.name = QStringLiteral("a");
  link.attrs.push_back(
      {QStringLiteral("title"),
       QRegularExpression(QStringLiteral("version"), QRegularExpression::CaseInsensitiveOption)});
  const ElementPtr found = page->find(link);
  if (!found) throw std::runtime_error("no version link on the wiki page");
  return found->text(true);
}

// Gives the greatest version named in the titles of items with feed_type 1, wherever they stand in
// the list. Without such an item the result is "no data"; one whose title has no version fails the
// whole source.
QString versionFromSteamNews() {
  static const QRegularExpression kVersion(QStringLiteral("\\d.\\d.\\d\\d\\d\\d"),
                                           QRegularExpression::UseUnicodePropertiesOption);
  const nlohmann::ordered_json news = parseJson(
      fetchOnce(http::Endpoints::url(http::Service::SteamNews,
                                     "ISteamNews/GetNewsForApp/v0002/"
                                     "?appid=294100&count=20&maxlength=300&format=json")));
  const nlohmann::ordered_json& items = news.at("appnews").at("newsitems");
  if (!items.is_array()) throw std::runtime_error("news items are not a list");
  std::optional<QString> greatest;
  for (const nlohmann::ordered_json& item : items) {
    if (!item.is_object()) continue;
    const auto feedType = item.find("feed_type");
    // Other kinds of news are skipped before their title is read, so they need not name a version.
    if (feedType == item.end() || !feedType->is_number() || *feedType != 1) continue;
    const QRegularExpressionMatch match = kVersion.match(jsonText(item.at("title")));
    if (!match.hasMatch()) throw std::runtime_error("a patch note without a version");
    const QString version = match.captured();
    // Comparing as text works because the pattern fixes the width of each number: "1.4.3901" sorts
    // before "1.5.4104" just as the numbers do.
    if (!greatest || pycompat::codePointLess(*greatest, version)) greatest = version;
  }
  return greatest.value_or(kNoData);
}

}  // namespace

nlohmann::ordered_json get_steam_api_response(const QStringList& codes, int count) {
  http::FormFields form{{QStringLiteral("itemcount"), QString::number(count)}};
  // The index is part of the field name: codes 111 and 222 are sent as publishedfileids[0]=111 and
  // publishedfileids[1]=222. Callers with several codes have to pass a matching `count`
  // themselves.
  for (int index = 0; index < codes.size(); ++index)
    form.emplace_back(QStringLiteral("publishedfileids[%1]").arg(index), codes[index]);
  http::Response response = http::HttpClient().postForm(
      http::Endpoints::url(http::Service::SteamWebApi,
                           "ISteamRemoteStorage/GetPublishedFileDetails/v0001/"),
      form);
  return parseJson(response.content());
}

VersionSources get_version_online() {
  const std::pair<QString, QString (*)()> sources[] = {
      {QStringLiteral("GOG"), &versionFromGog},
      {QStringLiteral("Wiki"), &versionFromWiki},
      {QStringLiteral("Steam"), &versionFromSteamNews},
  };
  VersionSources versions;
  for (const auto& [name, ask] : sources) {
    // Set beforehand, so it stays in place when ask() throws and the source still gets its entry.
    QString version = kNoData;
    try {
      version = ask();
    } catch (...) {
      // Any failure of one source only leaves that source without data.
    }
    versions.emplace_back(name, version);
  }
  return versions;
}

std::optional<long long> currentTimeInMinutes() {
  const QString url =
      http::Endpoints::url(http::Service::WebTime, "time/minutes-since-unix-epoch.php");
  // Counts answers, not failed connections: a status other than 200 or a text that is no number
  // uses up one of the ten tries, and the next request follows without a pause.
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::optional<http::Response> response;
    try {
      response = get_html(url);
    } catch (const http::RequestError&) {
      return std::nullopt;  // unreachable even after get_html's own repetitions
    }
    if (response->status() != 200) continue;
    if (const std::optional<long long> minutes = pycompat::parseInt(response->text()))
      return minutes;
  }
  return std::nullopt;
}

}  // namespace soup
