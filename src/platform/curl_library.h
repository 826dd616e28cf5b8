// libcurl, opened on first use instead of linked: a program that never speaks HTTP (grading from the
// command line), or a start that has not spoken it yet (the shell before its first page), neither
// loads it nor the libraries it pulls in (TLS, LDAP, SSH and more: tens of milliseconds of symbol
// binding at every start).
#pragma once

#include <curl/curl.h>

#include <memory>

struct CurlLibrary {
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  CURLcode (*easy_perform)(CURL*);
  char* (*easy_escape)(CURL*, const char*, int);
  void (*free)(void*);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// libcurl.so.4's functions, the library opened and initialised once, from any thread; null when the
// library or one of the functions is missing.
const CurlLibrary* Curl();

// An easy handle that cleans itself up.
struct CurlHandleDeleter {
  const CurlLibrary* curl;
  void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;

struct CurlListDeleter {
  const CurlLibrary* curl;
  void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;
