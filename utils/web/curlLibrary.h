#pragma once

#include <curl/curl.h>

#include <QString>

// libcurl, loaded at its first request instead of at every start: with the TLS,
// Kerberos and directory libraries it brings, it takes longer to load than the
// program's window takes to appear. The functions keep libcurl's names, less the
// "curl_" in front.
namespace http::curl {

struct Api {
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_perform) multi_perform = nullptr;
  decltype(&::curl_multi_poll) multi_poll = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&::curl_multi_strerror) multi_strerror = nullptr;
  decltype(&::curl_share_init) share_init = nullptr;
  decltype(&::curl_share_setopt) share_setopt = nullptr;
  decltype(&::curl_share_cleanup) share_cleanup = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// A library opened and set up for use, or why it could not be (then `error` is set
// and the functions are null).
struct Library {
  Api api;
  QString error;
};

// Opens libcurl by file name and major version ("libcurl", 4: libcurl.so.4 on Linux,
// libcurl.dll on Windows) and initialises it. Kept open for the life of the process.
Library load(const QString& fileName, int version);

// The program's libcurl, loaded by the first call from any thread.
const Library& library();

}  // namespace http::curl
