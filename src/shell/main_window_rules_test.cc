/*
 * Checks the main window rules against a global.ini written into a temporary installation folder,
 * which QUIZHOST_INSTALL_DIR points IniFile at. The cases cover the addresses built from [server],
 * the defaults when the file is absent, the right-button unlock read afresh at each call, the
 * login-endpoint redirect and the javascript: prefix test.
 */
#include "shell/main_window_rules.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/ini_store.h"
#include "test_support.h"

namespace {

class MainWindowRulesTest : public ::testing::Test {
 protected:
  void Write(const std::string& text) { WriteFile(dir_ / "conf/global.ini", text); }

  TempDir dir_;
  // Declared after dir_ because members are built in order, so the folder exists before the
  // variable names it.
  ScopedEnv install_dir_{"QUIZHOST_INSTALL_DIR", dir_.path()};
};

TEST_F(MainWindowRulesTest, AddressesFromTheConfiguration) {
  Write("[server]\nport=10050\nindex=exam/index\ncheck_url=check\n");
  IniFile config;
  MainWindowSettings s = ReadMainWindowSettings(config);
  EXPECT_EQ(s.port, 10050);
  EXPECT_EQ(s.base_address, "http://127.0.0.1:10050/");
  EXPECT_EQ(s.command_path, "check");
  EXPECT_EQ(StartAddress(s), "http://127.0.0.1:10050/exam/index/height/700");

  // An absent port is the one the port selection tried first without writing it; index is cut to
  // 31 bytes.
  Write("[server]\nindex=" + std::string(40, 'i') + "\n");
  IniFile cut;
  s = ReadMainWindowSettings(cut);
  EXPECT_EQ(s.port, 10000);
  EXPECT_EQ(s.index, std::string(31, 'i'));
  EXPECT_EQ(StartAddress(s), "http://127.0.0.1:10000/" + std::string(31, 'i') + "/height/700");
}

TEST_F(MainWindowRulesTest, MissingConfigurationLeavesDefaults) {
  IniFile config;
  ASSERT_EQ(config.status(), kConfigMissing);
  MainWindowSettings s = ReadMainWindowSettings(config);
  EXPECT_EQ(s.port, 10000);
  EXPECT_EQ(s.index, "");
  EXPECT_EQ(s.command_path, "");
  EXPECT_FALSE(RightButtonAllowed(config));
  // With no file, errorurl reads as empty, so the login endpoint redirects to the bare base
  // address.
  EXPECT_EQ(NavigateErrorTarget(LoginEndpoint(), s.base_address, config), s.base_address);
}

TEST_F(MainWindowRulesTest, RightButtonOnlyWithTheUnlockValueReadEveryTime) {
  struct Case {
    const char* hook;
    bool allowed;
  } cases[] = {
      {"", false},                           // no [hook] section
      {"[hook]\nrbt=570284613\n", true},     // the unlock value of the build
      {"[HOOK]\nRBT=570284613\n", true},     // names without case
      {"[hook]\nrbt=570284612\n", false},
      {"[hook]\nrbt=0\n", false},
      {"[hook]\nrbt=\n", false},
      {"[hook]\nrbt=-999998\n", false},      // the absent marker itself
      {"[hook]\nrbt=570284613abc\n", true},  // the leading number counts, as the profile reader does
  };
  Write("");
  // The same IniFile sees every rewrite of the file, which shows that RightButtonAllowed reads the
  // key at each call.
  IniFile config;  // made once: the rule must read the file at each call
  for (const Case& c : cases) {
    // Each case writes a whole file that replaces the previous one, with [hook] coming after
    // [server].
    Write("[server]\nport=10000\n" + std::string(c.hook));
    EXPECT_EQ(RightButtonAllowed(config), c.allowed) << c.hook;
  }
}

TEST_F(MainWindowRulesTest, OnlyTheLoginEndpointIsRedirected) {
  Write("[server]\nerrorurl=exam/offline\n");
  IniFile config;
  const std::string base = "http://127.0.0.1:10000/";
  // Only the fixed path suffix is checked; the part before it comes from the build.
  EXPECT_EQ(LoginEndpoint().substr(LoginEndpoint().size() - 20), "/mkauth/loginapi.php");
  EXPECT_EQ(NavigateErrorTarget(LoginEndpoint(), base, config), base + "exam/offline");
  // A query string or an extra trailing slash fails the exact comparison, and so does an empty
  // address.
  for (const std::string& other : {LoginEndpoint() + "?x=1", LoginEndpoint() + "/", std::string("http://127.0.0.1:10000/x"),
                                   std::string("")}) {
    EXPECT_EQ(NavigateErrorTarget(other, base, config), "") << other;
  }
}

TEST(ScriptAddressTest, OnlyJavascriptAddressesComeFromThePageScript) {
  struct Case {
    std::string address;
    bool accepted;
  } cases[] = {
      {"javascript:void('fn=1|word|1.doc');", true},
      {"JavaScript:Void('FN=x');", true},
      {"javascript:", true},
      {"javascript", false},
      {"http://127.0.0.1:10000/check/exam/1", false},
      {" javascript:void(0)", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsScriptAddress(c.address), c.accepted) << c.address;
}

}  // namespace
