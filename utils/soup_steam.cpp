/*
 * Asks two web services for data: details of published files, returned as parsed JSON, and the
 * current time in minutes, returned as a number or nothing.
 */
#include "utils/soup_steam.h"

#include "utils/http.h"
#include "utils/pycompat.h"
#include "utils/soup_web.h"

namespace soup {

namespace {

// Throws nlohmann's parse error when the bytes are not JSON; ordered_json keeps the keys in the
// order received.
nlohmann::ordered_json parseJson(const QByteArray& bytes) {
  return nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd());
}

}  // namespace

nlohmann::ordered_json get_steam_api_response(const QStringList& codes, int count) {
  http::FormFields form{{QStringLiteral("itemcount"), QString::number(count)}};
  // Codes "11" and "22" become publishedfileids[0]=11 and publishedfileids[1]=22; `count` is sent
  // as given, not derived from the list.
  for (int index = 0; index < codes.size(); ++index)
    form.emplace_back(QStringLiteral("publishedfileids[%1]").arg(index), codes[index]);
  http::Response response = http::HttpClient().postForm(
      http::Endpoints::url(http::Service::SteamWebApi,
                           "ISteamRemoteStorage/GetPublishedFileDetails/v0001/"),
      form);
  return parseJson(response.content());
}

std::optional<long long> currentTimeInMinutes() {
  const QString url =
      http::Endpoints::url(http::Service::WebTime, "time/minutes-since-unix-epoch.php");
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::optional<http::Response> response;
    try {
      response = get_html(url);
    } catch (const http::RequestError&) {
      return std::nullopt;  // unreachable even after get_html's own repetitions
    }
    // A wrong status or a text that is no number costs one of the ten attempts and is asked again
    // without a pause.
    if (response->status() != 200) continue;
    if (const std::optional<long long> minutes = pycompat::parseInt(response->text()))
      return minutes;
  }
  return std::nullopt;
}

}  // namespace soup
