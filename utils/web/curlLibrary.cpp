#include "utils/web/curlLibrary.h"

#include <QLibrary>
#include <QString>
#include <stdexcept>
#include <string>
#include <utility>

namespace http {

namespace {

template <typename Function>
void bind(QLibrary& library, Function& function, const char* name) {
  function = reinterpret_cast<Function>(library.resolve(name));
  if (!function) throw std::runtime_error(std::string("libcurl has no ") + name);
}

CurlLibrary load() {
  // Named by its version on Linux and macOS, by its build on Windows.
  static QLibrary library;
  QString failure;
  for (const auto& [name, version] :
       {std::pair{"curl", 4}, std::pair{"libcurl", -1}, std::pair{"libcurl-4", -1}}) {
    library.setFileNameAndVersion(QString::fromLatin1(name), version);
    if (library.load()) break;
    if (failure.isEmpty()) failure = library.errorString();
  }
  if (!library.isLoaded())
    throw std::runtime_error("libcurl could not be loaded: " + failure.toStdString());

  CurlLibrary functions;
  bind(library, functions.easy_init, "curl_easy_init");
  bind(library, functions.easy_cleanup, "curl_easy_cleanup");
  bind(library, functions.easy_setopt, "curl_easy_setopt");
  bind(library, functions.easy_getinfo, "curl_easy_getinfo");
  bind(library, functions.easy_strerror, "curl_easy_strerror");
  bind(library, functions.multi_init, "curl_multi_init");
  bind(library, functions.multi_cleanup, "curl_multi_cleanup");
  bind(library, functions.multi_add_handle, "curl_multi_add_handle");
  bind(library, functions.multi_remove_handle, "curl_multi_remove_handle");
  bind(library, functions.multi_perform, "curl_multi_perform");
  bind(library, functions.multi_poll, "curl_multi_poll");
  bind(library, functions.multi_info_read, "curl_multi_info_read");
  bind(library, functions.multi_strerror, "curl_multi_strerror");
  bind(library, functions.share_init, "curl_share_init");
  bind(library, functions.share_setopt, "curl_share_setopt");
  bind(library, functions.share_cleanup, "curl_share_cleanup");
  bind(library, functions.slist_append, "curl_slist_append");
  bind(library, functions.slist_free_all, "curl_slist_free_all");
  decltype(&::curl_global_init) globalInit = nullptr;
  bind(library, globalInit, "curl_global_init");
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    throw std::runtime_error("libcurl failed to set itself up");
  return functions;
}

}  // namespace

const CurlLibrary& curl() {
  static const CurlLibrary library = load();
  return library;
}

}  // namespace http
