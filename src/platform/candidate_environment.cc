/*
 * Builds environment entries for candidate programs from two settings, locale and input method,
 * each falling back to a built-in default when empty. The locale is exported only after newlocale
 * can load it; the input method value "none" suppresses its three variables.
 */
#include "platform/candidate_environment.h"

#include <locale.h>

#include "platform/ini_store.h"
#include "platform/log.h"

namespace {

constexpr const char* kDefaultLocale = "zh_CN.UTF-8";
constexpr const char* kDefaultInputMethod = "fcitx";

bool LocaleAvailable(const std::string& name) {
  // With a null base, newlocale only tests whether the C library can load the name; the handle is
  // freed at once.
  locale_t locale = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  freelocale(locale);
  return true;
}

}  // namespace

std::vector<std::string> CandidateEnvironment(const IniFile& config) {
  std::vector<std::string> env;
  std::string locale = config.readText("platform", "locale");
  if (locale.empty()) locale = kDefaultLocale;
  // The substring runs up to the first '.' or '@', so "C.UTF-8" gives "C"; a name with neither is
  // kept whole.
  if (LocaleAvailable(locale)) {
    env.push_back("LANG=" + locale);
    env.push_back("LC_ALL=" + locale);
    // LANGUAGE outranks both for translated texts: the language part alone ("zh_CN").
    env.push_back("LANGUAGE=" + locale.substr(0, locale.find_first_of(".@")));
  } else {
    LogLine("the locale " + locale + " is not installed; the candidate's programs keep the user's language");
  }
  std::string method = config.readText("platform", "input_method");
  if (method.empty()) method = kDefaultInputMethod;
  // Only the exact text "none" is special; any other value is exported as written.
  if (method != "none") {
    env.push_back("GTK_IM_MODULE=" + method);
    env.push_back("QT_IM_MODULE=" + method);
    env.push_back("XMODIFIERS=@im=" + method);
  }
  return env;
}
