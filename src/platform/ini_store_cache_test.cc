// The profile reader parses a file once while it is unchanged; these cases make sure a change is
// always seen, even one that keeps the file's size, inode and modification time.
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/ini_store.h"
#include "test_support.h"

// The test's clock: the reader's cache compares file times with CLOCK_REALTIME, and a test moves
// that clock ahead instead of waiting for a file's times to age. Defined in this program, this
// clock_gettime is the one the reader calls; every other clock passes through unchanged.
namespace {
std::atomic<long> clock_ahead_s{0};
}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* now) noexcept {
  int rc = static_cast<int>(syscall(SYS_clock_gettime, clock, now));
  if (rc == 0 && clock == CLOCK_REALTIME) now->tv_sec += clock_ahead_s.load();
  return rc;
}

namespace {

// Moves the test's clock `seconds` ahead while it lives.
class ClockAhead {
 public:
  explicit ClockAhead(long seconds) { clock_ahead_s += seconds; }
  ~ClockAhead() { clock_ahead_s = 0; }
};

void Overwrite(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;  // same inode
}

TEST(ProfileReadCache, SeesAnInPlaceRewriteOfTheSameSize) {
  TempDir dir;
  std::string path = dir / "c.ini";
  Overwrite(path, "[a]\nk=1\n");
  EXPECT_EQ(ProfileReadInt(path, "a", "k", -1), 1);
  Overwrite(path, "[a]\nk=2\n");
  EXPECT_EQ(ProfileReadInt(path, "a", "k", -1), 2);
}

TEST(ProfileReadCache, SeesAChangeBehindAnOldModificationTime) {
  TempDir dir;
  std::string path = dir / "c.ini";
  Overwrite(path, "[a]\nk=1\n");
  utimbuf old{time(nullptr) - 3600, time(nullptr) - 3600};
  utime(path.c_str(), &old);
  ClockAhead later(3);  // the status-change time has aged too, so the index is trusted without reading
  EXPECT_EQ(ProfileReadInt(path, "a", "k", -1), 1);
  EXPECT_EQ(ProfileReadInt(path, "A", "K", -1), 1);
  // Rewritten in place with the same size and the old modification time put back: only the status
  // change time tells, and it must.
  Overwrite(path, "[a]\nk=3\n");
  utime(path.c_str(), &old);
  EXPECT_EQ(ProfileReadInt(path, "a", "k", -1), 3);
  // Another file is another index.
  Overwrite(dir / "d.ini", "[a]\nk=4\n");
  EXPECT_EQ(ProfileReadInt(dir / "d.ini", "a", "k", -1), 4);
  EXPECT_EQ(ProfileReadInt(path, "a", "k", -1), 3);
}

TEST(ProfileReadCache, KeepsTheFirstSectionAndKeyRules) {
  TempDir dir;
  std::string path = dir / "c.ini";
  Overwrite(path, "k=0\n[A]\nk = 1\nk=2\n;j=9\n[b]\nj=5\n[a]\nk=3\nm=4\n");
  char buffer[16];
  EXPECT_EQ(ProfileReadInt(path, "a", "k", -1), 1);
  EXPECT_EQ(ProfileReadInt(path, "a", "m", -1), -1);  // only the first [a] counts
  EXPECT_EQ(ProfileReadInt(path, "a", "j", -1), -1);
  EXPECT_EQ(ProfileReadInt(path, "b", "j", -1), 5);
  ProfileReadString(path, "b", "j", "", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "5");
}

}  // namespace
