#include "platform/curl_library.h"

#include "platform/shared_library.h"

const CurlLibrary* Curl() {
  // A function-local static: opened once even when threads ask at the same time, and the global
  // initialisation runs before any handle exists.
  static const CurlLibrary* const loaded = []() -> const CurlLibrary* {
    SharedLibrary library("libcurl.so.4");
    static CurlLibrary curl;
    CURLcode (*global_init)(long flags) = nullptr;
    library.bind(global_init, "curl_global_init");
    library.bind(curl.easy_init, "curl_easy_init");
    library.bind(curl.easy_cleanup, "curl_easy_cleanup");
    library.bind(curl.easy_setopt, "curl_easy_setopt");
    library.bind(curl.easy_getinfo, "curl_easy_getinfo");
    library.bind(curl.easy_perform, "curl_easy_perform");
    library.bind(curl.easy_escape, "curl_easy_escape");
    library.bind(curl.free, "curl_free");
    library.bind(curl.slist_append, "curl_slist_append");
    library.bind(curl.slist_free_all, "curl_slist_free_all");
    if (!library.complete() || global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &curl;
  }();
  return loaded;
}
