/*
 * Tests for the module that prepares a LibreOffice user profile for the candidate's editor. The
 * tests cover how the editor's settings are merged into registrymodifications.xcu, which settings
 * are chosen, how the merged file is written back, and how the installed version is read. They
 * also cover how the profile folder is found, both for the current user and for a running office
 * whose environment is read from /proc. The last test runs a real soffice, when one is installed,
 * to confirm that the office keeps what was written.
 */
#include "platform/office_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/process.h"
#include "support/wait.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Counts occurrences of `needle`. The search restarts one character after each hit, so overlapping
// hits are all counted: "aa" in "aaa" gives 2.
int CountOf(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Lines as LibreOffice writes them: one item per line between the root element's tags.
const char kWrittenByOffice[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"ShowTipOfTheDay\" oor:op=\"fuse\">"
    "<value>true</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"ShowTipOfTheDayX\" oor:op=\"fuse\">"
    "<value>kept</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Setup/L10N\"><prop oor:name=\"ooLocale\" oor:op=\"fuse\"><value>zh-CN</value>"
    "</prop></item>\n"
    "</oor:items>\n";

// The needle includes the closing quote of the name, so it matches only ShowTipOfTheDay and not
// the item named ShowTipOfTheDayX. The office file sets that item to true, and the merged file
// must hold a single copy of it, set to false.
TEST(OfficeProfile, MergeReplacesOurItemsAndKeepsEveryOtherLine) {
  std::vector<OfficeSetting> settings = CandidateEditorSettings("7.4", 1234567890);
  std::string merged = MergeOfficeSettings(kWrittenByOffice, settings);
  EXPECT_EQ(CountOf(merged, "oor:name=\"ShowTipOfTheDay\""), 1) << merged;
  EXPECT_NE(merged.find("<prop oor:name=\"ShowTipOfTheDay\" oor:op=\"fuse\"><value>false</value>"), std::string::npos);
  // A property whose name only starts like ours, and every other item, stay as they were.
  EXPECT_NE(merged.find("<value>kept</value>"), std::string::npos) << merged;
  EXPECT_NE(merged.find("<value>zh-CN</value>"), std::string::npos) << merged;
  for (const OfficeSetting& s : settings) {
    EXPECT_EQ(CountOf(merged, "<prop oor:name=\"" + s.name + "\" oor:op=\"fuse\"><value>" + s.value + "</value>"), 1)
        << s.name;
  }
  // "</oor:items>\n" is 13 characters long, so this checks that the closing tag ends the merged
  // text with nothing after it.
  EXPECT_EQ(merged.rfind("</oor:items>\n"), merged.size() - 13);
  EXPECT_EQ(merged.find("<?xml"), 0u);
  // Merging twice changes nothing more.
  EXPECT_EQ(MergeOfficeSettings(merged, settings), merged);
}

// The three fields of the setting fill oor:path, oor:name and the value. Each of them carries a
// character that XML escapes, and an empty input must still produce the declaration and the root
// element.
TEST(OfficeProfile, MergeIntoNothingMakesAWholeFileAndEscapesValues) {
  std::string merged = MergeOfficeSettings("", {{"/a<b", "n&m", "x\"y<z>"}});
  EXPECT_EQ(merged.find("<?xml"), 0u);
  EXPECT_NE(merged.find("<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\""), std::string::npos);
  EXPECT_NE(merged.find("<item oor:path=\"/a&lt;b\"><prop oor:name=\"n&amp;m\" oor:op=\"fuse\">"
                        "<value>x&quot;y&lt;z&gt;</value></prop></item>\n</oor:items>\n"),
            std::string::npos)
      << merged;
}

// The first argument to CandidateEditorSettings is the office version. An empty version leaves out
// the ooSetupLastVersion item.
TEST(OfficeProfile, CandidateSettingsNameTheVersionOnlyWhenKnown) {
  auto has = [](const std::vector<OfficeSetting>& settings, const std::string& name) {
    for (const OfficeSetting& s : settings)
      if (s.name == name) return true;
    return false;
  };
  EXPECT_TRUE(has(CandidateEditorSettings("7.4", 1), "ooSetupLastVersion"));
  EXPECT_FALSE(has(CandidateEditorSettings("", 1), "ooSetupLastVersion"));
  // The second argument is written, in decimal, as the value of LastTimeDonateShown.
  for (const OfficeSetting& s : CandidateEditorSettings("", 42))
    if (s.name == "LastTimeDonateShown") {
      EXPECT_EQ(s.value, "42");
    }
}

TEST(OfficeProfile, WriteKeepsTheFilesModeAndFailsWithoutAProfile) {
  TempDir dir;
  std::string error;
  // A profile folder that has no user/registrymodifications.xcu makes the write fail. The error
  // must name that full path.
  EXPECT_FALSE(WriteOfficeSettings(dir.path() + "/absent", CandidateEditorSettings("7.4", 1), &error));
  EXPECT_NE(error.find(dir.path() + "/absent/user/registrymodifications.xcu"), std::string::npos) << error;

  fs::create_directories(dir.path() + "/p/user");
  const std::string xcu = dir.path() + "/p/user/registrymodifications.xcu";
  WriteFile(xcu, kWrittenByOffice);
  // The file gets mode 0600 before the write. Afterwards only the permission bits (st_mode & 0777)
  // are compared, and they must still be 0600.
  ASSERT_EQ(chmod(xcu.c_str(), 0600), 0);
  ASSERT_TRUE(WriteOfficeSettings(dir.path() + "/p", CandidateEditorSettings("7.4", 1), &error)) << error;
  EXPECT_EQ(ReadFile(xcu), MergeOfficeSettings(kWrittenByOffice, CandidateEditorSettings("7.4", 1)));
  struct stat st {};
  ASSERT_EQ(stat(xcu.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(OfficeProfile, VersionIsTheProductsNotTheSchemasEmptyDeclaration) {
  TempDir dir;
  fs::create_directories(dir.path() + "/program");
  fs::create_directories(dir.path() + "/share/registry");
  // The program folder and share/registry are created as siblings. The first ooSetupVersion
  // declaration has an empty value and another property sits in between. The expected answer is
  // the value that is surrounded by blanks and newlines.
  WriteFile(dir.path() + "/share/registry/main.xcd",
            "<prop oor:name=\"ooSetupVersion\" oor:type=\"xs:string\" oor:nillable=\"false\">\n<value/>\n</prop>\n"
            "<prop oor:name=\"Other\">\n<value>wrong</value>\n</prop>\n"
            "<prop oor:name=\"ooSetupVersion\">\n        <value>24.8</value>\n      </prop>\n");
  EXPECT_EQ(OfficeVersion(dir.path() + "/program"), "24.8");
  // A folder with nothing beside it gives an empty version, not an error.
  EXPECT_EQ(OfficeVersion(dir.path() + "/nowhere"), "");
}

TEST(OfficeProfile, ProfileOfAnOfficeComesFromItsArgumentsElseTheUsersConfigFolder) {
  // With XDG_CONFIG_HOME set, both the default profile and the profile of an office started
  // without -env:UserInstallation are libreoffice/4 under it.
  ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(DefaultOfficeProfile(), "/cfg/libreoffice/4");
  ProcessInfo office;
  office.argv = {"soffice.bin", "--norestore"};
  EXPECT_EQ(OfficeProfileOf(office), "/cfg/libreoffice/4");
  // The profile comes from the file URL in -env:UserInstallation. Its percent-escapes are decoded
  // and the trailing slash is dropped.
  office.argv = {"soffice.bin", "-env:UserInstallation=file:///tmp/%E7%BB%83%20x/", "--headless"};
  EXPECT_EQ(OfficeProfileOf(office), "/tmp/练 x");
  // An empty XDG_CONFIG_HOME counts as unset, so the fallback is HOME followed by /.config.
  ScopedEnv no_config("XDG_CONFIG_HOME", "");
  ScopedEnv home("HOME", "/h");
  EXPECT_EQ(DefaultOfficeProfile(), "/h/.config/libreoffice/4");
}

// An office of another home (another engineer's, another user's) is not on this home's profile.
TEST(OfficeProfile, ProfileOfAnOfficeWithoutArgumentsIsThatOfItsOwnHome) {
  // This process gets its own HOME and an empty XDG_CONFIG_HOME. Each case then starts a child
  // whose environment differs, and the profile must follow the child's values, not this process's.
  ScopedEnv home("HOME", "/this-home");
  ScopedEnv config("XDG_CONFIG_HOME", "");
  struct Case {
    std::vector<std::string> env;
    std::string profile;
  } cases[] = {
      {{"HOME=/other-home", "XDG_CONFIG_HOME="}, "/other-home/.config/libreoffice/4"},
      {{"HOME=/other-home", "XDG_CONFIG_HOME=/cfg"}, "/cfg/libreoffice/4"},
      {{"HOME=/this-home"}, "/this-home/.config/libreoffice/4"},
  };
  for (const Case& c : cases) {
    // Quiet, in the current directory, with the case's entries added to the inherited environment
    // or replacing entries already there.
    pid_t pid = SpawnProcess({"sleep", "60"}, "", true, c.env);
    ASSERT_GT(pid, 0);
    // The kernel fills in a new program's environment a moment after the exec has begun.
    std::string value;
    // Polls until HOME can be read from the child's /proc environment and is not empty. Reading it
    // straight after the spawn could see nothing.
    ASSERT_TRUE(WaitUntil([&] { return ProcessEnvironmentValue(pid, "HOME", &value) && !value.empty(); }));
    ProcessInfo office;
    office.pid = pid;
    office.argv = {"soffice.bin", "--norestore"};
    EXPECT_EQ(OfficeProfileOf(office), c.profile) << c.env.back();
    // substr(5) strips "HOME=" from the case's first entry. The value read must equal the HOME the
    // child was given.
    EXPECT_EQ(value, c.env.front().substr(5));
    KillProcess(pid);
  }
  std::string value;
  // No Linux pid is this large, so /proc has no environ file for it and the lookup fails.
  EXPECT_FALSE(ProcessEnvironmentValue(999999999, "HOME", &value));
}

// The real office reads a prepared profile and keeps what was written into it.
TEST(OfficeProfile, TheOfficeKeepsThePreparedSettings) {
  // FindProgram searches PATH, so the test is skipped when soffice is not on it.
  if (FindProgram("soffice").empty()) GTEST_SKIP() << "LibreOffice is not installed";
  TempDir dir;
  const std::string profile = dir.path() + "/profile";
  const std::vector<std::string> run = {"soffice", "-env:UserInstallation=file://" + profile, "--headless",
                                        "--norestore", "--terminate_after_init"};
  // The first headless run creates the profile and then exits. RunProcess returns -1 if the run
  // exceeds 300000 ms or cannot start.
  ASSERT_EQ(RunProcess(run, dir.path(), 300000), 0) << "the office did not make its profile";
  std::string error;
  ASSERT_TRUE(WriteOfficeSettings(profile, CandidateEditorSettings("7.4", 1234), &error)) << error;
  // The second run starts on the prepared profile and may rewrite the file. The checks that follow
  // read what the office left behind.
  ASSERT_EQ(RunProcess(run, dir.path(), 300000), 0) << "the office did not start on the prepared profile";
  std::string after = ReadFile(profile + "/user/registrymodifications.xcu");
  EXPECT_NE(after.find("<prop oor:name=\"ShowTipOfTheDay\" oor:op=\"fuse\"><value>false</value>"), std::string::npos)
      << after;
  EXPECT_NE(after.find("<prop oor:name=\"LastTimeDonateShown\" oor:op=\"fuse\"><value>1234</value>"), std::string::npos);
  EXPECT_EQ(CountOf(after, "oor:name=\"ShowTipOfTheDay\""), 1);
}

}  // namespace
