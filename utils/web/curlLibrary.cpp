/*
 * Opens libcurl at run time and fills a table of its functions. load opens the library, resolves
 * each name, and runs the global initialisation last; a failure at any of these steps returns an
 * error text with a table of null pointers. library() runs load once and hands every caller the
 * same result, so callers check `error` before using the table.
 */
#include "utils/web/curlLibrary.h"

#include <QLibrary>
#include <memory>

namespace http::curl {

namespace {

// Sets `function` to the library's function `name`; the first one missing is kept in `missing`.
template <typename Function>
void resolve(QLibrary& library, const char* name, Function& function, QString* missing) {
  // The cast trusts that the library's function has the signature declared in curl's header; a
  // name not found gives null.
  function = reinterpret_cast<Function>(library.resolve(name));
  if (!function && missing->isEmpty()) *missing = QString::fromLatin1(name);
}

}  // namespace

Library load(const QString& fileName, int version) {
  auto library = std::make_unique<QLibrary>(fileName, version);
  Library loaded;
  if (!library->load()) {
    loaded.error = QStringLiteral("libcurl could not be loaded: ") + library->errorString();
    return loaded;
  }
  Api& api = loaded.api;
  QString missing;
  resolve(*library, "curl_easy_init", api.easy_init, &missing);
  resolve(*library, "curl_easy_setopt", api.easy_setopt, &missing);
  resolve(*library, "curl_easy_getinfo", api.easy_getinfo, &missing);
  resolve(*library, "curl_easy_cleanup", api.easy_cleanup, &missing);
  resolve(*library, "curl_easy_strerror", api.easy_strerror, &missing);
  resolve(*library, "curl_multi_init", api.multi_init, &missing);
  resolve(*library, "curl_multi_add_handle", api.multi_add_handle, &missing);
  resolve(*library, "curl_multi_remove_handle", api.multi_remove_handle, &missing);
  resolve(*library, "curl_multi_perform", api.multi_perform, &missing);
  resolve(*library, "curl_multi_poll", api.multi_poll, &missing);
  resolve(*library, "curl_multi_info_read", api.multi_info_read, &missing);
  resolve(*library, "curl_multi_cleanup", api.multi_cleanup, &missing);
  resolve(*library, "curl_multi_strerror", api.multi_strerror, &missing);
  resolve(*library, "curl_share_init", api.share_init, &missing);
  resolve(*library, "curl_share_setopt", api.share_setopt, &missing);
  resolve(*library, "curl_share_cleanup", api.share_cleanup, &missing);
  resolve(*library, "curl_slist_append", api.slist_append, &missing);
  resolve(*library, "curl_slist_free_all", api.slist_free_all, &missing);
  // Kept out of Api because it is needed only here.
  decltype(&::curl_global_init) globalInit = nullptr;
  resolve(*library, "curl_global_init", globalInit, &missing);
  if (!missing.isEmpty()) {
    // A single missing function empties the whole table. The pointers already resolved would
    // dangle after the unload below.
    loaded = {};
    loaded.error = QStringLiteral("libcurl ") + library->fileName() + QStringLiteral(" lacks ") +
                   missing + QStringLiteral(" (too old)");
    library->unload();
    return loaded;
  }
  // Runs only once every function is known to exist, and before a caller can get hold of the
  // table.
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    loaded = {};
    loaded.error = QStringLiteral("libcurl failed to initialise");
    return loaded;
  }
  // Never unloaded: transfers and their callbacks may run until the process ends.
  library.release();
  return loaded;
}

const Library& library() {
  // A function-local static is initialised once even when threads race; the others wait. A failed
  // load is kept too, so it is not tried again.
  static const Library loaded = load(QStringLiteral("libcurl"), 4);
  return loaded;
}

}  // namespace http::curl
