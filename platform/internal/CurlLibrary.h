#pragma once
// platform/internal/ is the engine's own: only the engine's files and its tests
// (built with BORER_ENGINE_INTERNALS) may include it. Game, SDK, app and lab code
// use the public headers of platform/, which never include one of these.
#ifndef BORER_ENGINE_INTERNALS
#error "platform/internal/ belongs to the engine: include a public header of platform/ instead"
#endif
// libcurl, opened the first time a request is made rather than when the
// program starts: most runs (sim, the lab, --version) never make one, and
// libcurl brings a dozen libraries of its own (TLS, Kerberos, LDAP, ...).
// This and platform/HttpClientCurl.cpp are the only files that see libcurl's header.
#include <curl/curl.h>

#include <string>

namespace platform {

/// The libcurl entry points the web client calls, found in the loaded library.
struct CurlLibrary {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_multi_poll) multi_poll = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
};

/// libcurl loaded and set up (curl_global_init) once for the process, never
/// unloaded; null with `error` saying why (the library missing, too old to
/// have an entry point, or its set-up failing). Safe from any thread.
const CurlLibrary* LoadCurl(std::string* error);

}  // namespace platform
