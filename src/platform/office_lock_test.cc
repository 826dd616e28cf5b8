#include "platform/office_lock.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/wait.h"
#include "test_support.h"

namespace {

std::string ThisHost() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// A lock line as LibreOffice writes it: author, system user, host, time, profile URL.
std::string LockLine(const std::string& host, const std::string& profile_url) {
  return "Candidate,quizhost," + host + ",17.12.2026 03:50," + profile_url + ";";
}

TEST(OfficeLock, ReadsTheWritersFields) {
  TempDir dir;
  EXPECT_EQ(OfficeLockPath(dir / "练习.docx"), dir / ".~lock.练习.docx#");
  EXPECT_EQ(OfficeLockPath("1.docx"), ".~lock.1.docx#");
  struct Case {
    std::string text;
    bool readable;
    OfficeLockOwner owner;
  } cases[] = {
      {LockLine("desk", "file:///home/a/.config/libreoffice/4"), true, {"quizhost", "desk", "file:///home/a/.config/libreoffice/4"}},
      // Commas and semicolons inside a field are escaped.
      {"Li\\, Ming,li\\;x,host-1,01.01.2026 10:00,file:///p;", true, {"li;x", "host-1", "file:///p"}},
      {"", false, {}},
      {"just some text\n", false, {}},
      {"a,b,c;", false, {}},
  };
  for (const Case& c : cases) {
    WriteFile(dir / "lock", c.text);
    OfficeLockOwner owner;
    ASSERT_EQ(ReadOfficeLock(dir / "lock", &owner), c.readable) << c.text;
    if (!c.readable) continue;
    EXPECT_EQ(owner.user, c.owner.user);
    EXPECT_EQ(owner.host, c.owner.host);
    EXPECT_EQ(owner.profile_url, c.owner.profile_url);
  }
  EXPECT_FALSE(ReadOfficeLock(dir / "none", nullptr));
}

// Which locks go: only one of this machine whose office is gone, or whose profile's running office
// started after the lock was written (so it cannot hold the document).
TEST(OfficeLock, RemovesOnlyStaleLocks) {
  TempDir dir;
  const std::string document = dir / "1.docx";
  WriteFile(document, "document");
  const std::string lock = OfficeLockPath(document);
  const std::string profile_url = "file://" + dir.path() + "/%E9%85%8D%E7%BD%AE%20profile";
  EXPECT_FALSE(RemoveStaleOfficeLock(document)) << "no lock at all";

  struct Case {
    const char* what;
    std::string text;
    bool removed;
  } cases[] = {
      {"written here, no office runs", LockLine(ThisHost(), profile_url), true},
      {"written on another machine", LockLine(ThisHost() + "-elsewhere", profile_url), false},
      {"not a lock file", "garbage", false},
  };
  for (const Case& c : cases) {
    WriteFile(lock, c.text);
    EXPECT_EQ(RemoveStaleOfficeLock(document), c.removed) << c.what;
    EXPECT_EQ(std::filesystem::exists(lock), !c.removed) << c.what;
  }

  // An office of that profile, named as LibreOffice's is, running since before the lock.
  const std::string office = dir / "soffice.bin";
  WriteFile(office, "#!/bin/sh\nsleep 60\n");
  chmod(office.c_str(), 0755);
  pid_t pid = SpawnProcess({office, "-env:UserInstallation=" + profile_url, "--nologo"});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitUntil([&] {
    for (const ProcessInfo& p : ListProcesses())
      if (p.pid == pid && ProcessHasName(p, "soffice.bin")) return true;
    return false;
  }));
  WriteFile(lock, LockLine(ThisHost(), profile_url));
  struct utimbuf later {time(nullptr) + 60, time(nullptr) + 60};
  ASSERT_EQ(utime(lock.c_str(), &later), 0);
  EXPECT_FALSE(RemoveStaleOfficeLock(document)) << "the running office may hold the document";
  EXPECT_TRUE(std::filesystem::exists(lock));
  // The same lock dated an hour earlier: left by an office before this one.
  struct utimbuf earlier {time(nullptr) - 3600, time(nullptr) - 3600};
  ASSERT_EQ(utime(lock.c_str(), &earlier), 0);
  EXPECT_TRUE(RemoveStaleOfficeLock(document));
  EXPECT_FALSE(std::filesystem::exists(lock));
  KillProcess(pid);
  EXPECT_EQ(ReadFile(document), "document");
}

}  // namespace
