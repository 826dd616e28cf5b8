#include "platform/candidate_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/ini_store.h"
#include "platform/office_lock.h"
#include "platform/opener.h"
#include "platform/process.h"
#include "test_support.h"

namespace {

using Env = std::vector<std::string>;

TEST(CandidateEnvironment, LocaleAndInputMethodFromTheSettings) {
  TempDir dir;
  struct Case {
    std::string settings;  // lines of [platform]
    Env expected;
  } cases[] = {
      {"locale=C.UTF-8\n",
       {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "LANGUAGE=C", "GTK_IM_MODULE=fcitx", "QT_IM_MODULE=fcitx",
        "XMODIFIERS=@im=fcitx"}},
      // A locale the machine does not have is left out: the program keeps the user's language.
      {"locale=xx_NOWHERE.UTF-8\ninput_method=ibus\n",
       {"GTK_IM_MODULE=ibus", "QT_IM_MODULE=ibus", "XMODIFIERS=@im=ibus"}},
      {"locale=C.UTF-8\ninput_method=none\n", {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "LANGUAGE=C"}},
  };
  for (const Case& c : cases) {
    WriteFile(dir / "global.ini", "[platform]\n" + c.settings);
    EXPECT_EQ(CandidateEnvironment(IniFile(dir / "global.ini")), c.expected) << c.settings;
  }
}

// The opener runs in the candidate's environment, and a lock its editor left behind earlier on this
// machine (no office runs with that profile) is gone before it starts.
TEST(CandidateEnvironment, OpenerGetsItAndFindsNoStaleLock) {
  TempDir dir;
  const std::string document = dir / "说明.docx";
  WriteFile(document, "document");
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  const std::string lock = OfficeLockPath(document);
  WriteFile(lock, ",quizhost," + std::string(host) + ",17.12.2026 03:50,file://" + dir.path() + "/gone-profile;");
  const std::string opener = dir / "opener.sh";
  WriteFile(opener, "#!/bin/sh\n{ env; ls -a \"$(dirname \"$1\")\"; } > \"$1.seen\"\n");
  chmod(opener.c_str(), 0755);
  WriteFile(dir / "global.ini", "[platform]\nopener=" + opener + "\nlocale=C.UTF-8\ninput_method=ibus\n");

  pid_t pid = StartOpener(document, IniFile(dir / "global.ini"));
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitProcess(pid, 30000));
  std::string seen = "\n" + ReadFile(document + ".seen");
  for (const char* line : {"\nLANG=C.UTF-8\n", "\nLC_ALL=C.UTF-8\n", "\nGTK_IM_MODULE=ibus\n", "\nXMODIFIERS=@im=ibus\n"})
    EXPECT_NE(seen.find(line), std::string::npos) << line;
  EXPECT_EQ(seen.find(".~lock."), std::string::npos) << seen;
  EXPECT_EQ(ReadFile(document), "document");
}

}  // namespace
