/*
 * Fetches pages and archives over HTTP and turns the bytes into parsed documents or opened
 * archives. get_soup() works on text handed in by the caller or, when that is empty, on what
 * get_html() downloads and decodeUtf8DroppingInvalid() decodes. Network failures surface as
 * http::RequestError, except that get_html() with runOnce returns nothing instead.
 */
#include "utils/soup_web.h"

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

std::optional<http::Response> get_html(const QString& url, bool runOnce, bool stream) {
  const http::HttpClient client;
  // Bounded: an unreachable address must not hold a worker (or the window) forever.
  const int attempts = runOnce ? 1 : std::max(1, client.options().maxAttempts);
  // Only RequestError leads to another attempt; an answer ends the loop whatever its status, so
  // callers check that themselves. With maxAttempts 3, three failures print three lines and the
  // third is rethrown.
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
  // Text handed in by the caller counts as a successful answer.
  long status = 200;
  if (html.isEmpty()) {
    std::optional<http::Response> response = get_html(url, runOnce);
    // Only a runOnce request comes back empty; here it becomes an exception, so a null document is
    // left to mean a status other than 200.
    if (!response) throw http::RequestError(url, QStringLiteral("no answer"));
    status = response->status();
    text = decodeUtf8DroppingInvalid(response->content());
  }
  std::unique_lock<std::mutex> guard;
  // Taken after the download, so threads sharing the mutex fetch in parallel and take turns only
  // at parsing. It is held until the return value has been built.
  if (lock) guard = std::unique_lock(*lock);
  return status == 200 ? parseHtml(text) : nullptr;
}

QString decodeUtf8DroppingInvalid(const QByteArray& bytes) {
  QString text;
  text.reserve(bytes.size());
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  const int size = bytes.size();
  int i = 0;
  while (i < size) {
    const unsigned char lead = data[i];
    if (lead < 0x80) {
      text += QChar(lead);
      ++i;
      continue;
    }
    // Well-formed sequences: length and the allowed range of the second byte.
    int length = 0;
    // The narrowed ranges shut out overlong forms (E0 80, F0 80), surrogates (ED A0) and values
    // above U+10FFFF (F4 90). C0, C1 and F5 upwards match no branch and keep length 0.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
      length = 2;
    else if (lead == 0xE0)
      length = 3, low = 0xA0;
    else if (lead == 0xED)
      length = 3, high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF)
      length = 3;
    else if (lead == 0xF0)
      length = 4, low = 0x90;
    else if (lead == 0xF4)
      length = 4, high = 0x8F;
    else if (lead >= 0xF1 && lead <= 0xF3)
      length = 4;
    if (length == 0) {
      ++i;  // never a lead byte
      continue;
    }
    // Keeps the payload bits of the lead byte. For E2 82 AC the mask is 0x0F, giving 0x2, then
    // 0x82, then 0x20AC, the euro sign.
    char32_t codePoint = lead & (0xFF >> (length + 1));
    int taken = 1;
    for (; taken < length && i + taken < size; ++taken) {
      const unsigned char next = data[i + taken];
      const bool inRange = taken == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
      if (!inRange) break;
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // False for a sequence that is broken or cut off by the end of the data: E2 82 41 adds
    // nothing, skips two bytes and then reads 41 as "A".
    if (taken == length) {
      if (codePoint > 0xFFFF)
        text += QChar(QChar::highSurrogate(codePoint)),
            text += QChar(QChar::lowSurrogate(codePoint));
      else
        text += QChar(static_cast<char16_t>(codePoint));
    }
    // A broken sequence drops only its well-formed beginning; the byte that broke it
    // is read again as a start.
    i += taken;
  }
  return text;
}

std::optional<Archive> get_file(const QString& url) {
  http::Response response = http::HttpClient().get(url, {}, true);
  if (response.status() != 200) return std::nullopt;
  const QByteArray& body = response.content();
  // The URL's ending picks the format, case-sensitively; an address with another ending, or with a
  // query after it, gives nothing even though the download succeeded.
  if (url.endsWith(QLatin1String(".zip"))) return Archive::open(body, Archive::Kind::Zip);
  if (url.endsWith(QLatin1String(".tar.gz"))) return Archive::open(body, Archive::Kind::TarGz);
  return std::nullopt;
}

}  // namespace soup
