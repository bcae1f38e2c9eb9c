#pragma once

#include <QString>
#include <mutex>
#include <optional>

#include "utils/files/archive.h"
#include "utils/markup/soup.h"
#include "utils/web/http.h"

// Reading the web: pages with the program's fixed request headers, and archives.
namespace soup {

// "Accept-Language" and a desktop browser's "User-Agent": pages come in English.
http::Headers fixedHeaders();

// GET `url` with the fixed headers, whatever the answer's status. A request that gets
// no answer prints "Ошибка открытия URL: <url>" on standard output; with `runOnce` the
// result is then empty, otherwise the request is repeated at once, up to the client's
// attempt bound, after which the last http::RequestError is thrown. `stream` leaves the
// body to be read in blocks.
std::optional<http::Response> get_html(const QString& url, bool runOnce = false,
                                       bool stream = false);

// The HTML-mode tree of the page text `html`, or, when that is empty, of the page at
// `url` fetched by get_html (its body read as UTF-8 with invalid bytes left out); null
// when the fetched page's status is not 200. With `runOnce` a fetch that got no answer
// throws http::RequestError. `lock`, when given, is held while the text is parsed.
DocumentPtr get_soup(const QString& url = {}, const QString& html = {}, std::mutex* lock = nullptr,
                     bool runOnce = false);

// The archive at `url`, read whole into memory: ZIP when the address ends in ".zip",
// gzip-compressed tar when it ends in ".tar.gz" (exact case); empty when the status is
// not 200 or the ending is neither. A failed request throws http::RequestError, a
// damaged archive ArchiveError.
std::optional<Archive> get_file(const QString& url);

}  // namespace soup
