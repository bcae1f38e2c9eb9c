/*
 * Fetches pages and archives over HTTP for the rest of the program. get_html() adds fixed
 * browser-like headers and repeats failed requests; get_soup() builds on it and parses the page,
 * or parses text it is given. get_file() uses the HTTP client directly, so a failed request there
 * is neither printed nor repeated by this code.
 */
#include "utils/web/soup_web.h"

#include "utils/text/charset.h"

#include <cstdio>
#include <mutex>

namespace soup {

namespace {

void printFailedRequest(const QString& url) {
  static std::mutex mutex;  // whole lines when workers fail together
  const QByteArray line = (QStringLiteral("Ошибка открытия URL: ") + url + '\n').toUtf8();
  std::lock_guard lock(mutex);
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
  std::fflush(stdout);
}

}  // namespace

http::Headers fixedHeaders() {
  return {{"Accept-Language", "en-US"},
          {"User-Agent",
           "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
           "Chrome/92.0.4515.107 Safari/537.36"}};
}

// Returns an answer whatever its status; only a failed request is repeated. With runOnce one
// failure gives an empty result, otherwise the last failure is thrown on: with maxAttempts 3,
// three lines are printed before the throw.
std::optional<http::Response> get_html(const QString& url, bool runOnce, bool stream) {
  const http::HttpClient client;
  // Bounded: an unreachable address must not hold a worker (or the window) forever.
  const int attempts = runOnce ? 1 : std::max(1, client.options().maxAttempts);
  for (int attempt = 1;; ++attempt) {
    try {
      return client.get(url, fixedHeaders(), stream);
    } catch (const http::RequestError&) {
      printFailedRequest(url);
      if (runOnce) return std::nullopt;
      if (attempt >= attempts) throw;
    }
  }
}

DocumentPtr get_soup(const QString& url, const QString& html, std::mutex* lock, bool runOnce) {
  QString text = html;
  // Text passed in by the caller counts as a successful answer, so it goes straight to the parser.
  long status = 200;
  if (html.isEmpty()) {
    std::optional<http::Response> response = get_html(url, runOnce);
    if (!response) throw http::RequestError(url, QStringLiteral("no answer"));
    status = response->status();
    text = decodeUtf8DroppingInvalid(response->content());
  }
  // Taken only after the download, so a slow server doesn't hold up others waiting for the lock;
  // it is held until the parsing is done.
  std::unique_lock<std::mutex> guard;
  if (lock) guard = std::unique_lock(*lock);
  return status == 200 ? parseHtml(text) : nullptr;
}

// Gives nothing for a status other than 200 or an address with another ending; the endings are
// matched case-sensitively.
std::optional<Archive> get_file(const QString& url) {
  http::Response response = http::HttpClient().get(url, {}, true);
  if (response.status() != 200) return std::nullopt;
  const QByteArray& body = response.content();
  if (url.endsWith(QLatin1String(".zip"))) return Archive::open(body, Archive::Kind::Zip);
  if (url.endsWith(QLatin1String(".tar.gz"))) return Archive::open(body, Archive::Kind::TarGz);
  return std::nullopt;
}

}  // namespace soup
