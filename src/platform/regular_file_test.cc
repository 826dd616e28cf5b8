/*
 * Checks OpenRegularNoFollow, with create-for-write, against each kind of thing that can stand at
 * the path. Each open runs under EndsByItself, so an open that blocks shows up as a missing value
 * rather than a hung test.
 */
#include "platform/regular_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "ends_by_itself.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Whatever stands at the path, the open never waits and keeps only a regular file of its own; a
// link's target is never written.
TEST(OpenRegularNoFollow, KeepsOnlyARegularFileOfItsOwn) {
  TempDir dir;
  const fs::path path = dir / "file", target = dir / "target";
  struct Case {
    const char* name;
    std::function<void()> make;
    bool opened;
  } cases[] = {
      {"absent", [] {}, true},
      {"regular file", [&] { WriteFile(path, "old"); }, true},
      {"link to a file", [&] { fs::create_symlink(target, path); }, false},
      {"dangling link", [&] { fs::create_symlink(dir / "nowhere", path); }, false},
      {"FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, false},
      {"folder", [&] { fs::create_directory(path); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no path and no "nowhere", and the target freshly holds "target".
    fs::remove_all(path);
    fs::remove_all(dir / "nowhere");
    WriteFile(target, "target");
    c.make();
    std::optional<int> opened = EndsByItself([&] {
      int fd = OpenRegularNoFollow(path, O_WRONLY | O_CREAT);
      if (fd < 0) return 0;
      bool written = ftruncate(fd, 0) == 0 && write(fd, "new", 3) == 3;
      close(fd);
      // 1 means opened and written, 2 means opened but the write failed, and 0 means refused.
      return written ? 1 : 2;
    });
    ASSERT_TRUE(opened.has_value()) << "the open waited";
    EXPECT_EQ(*opened, c.opened ? 1 : 0);
    if (c.opened) {
      EXPECT_EQ(ReadFile(path), "new");
    }
    EXPECT_EQ(ReadFile(target), "target");
    // In the dangling-link case, O_CREAT through the link would create "nowhere"; O_NOFOLLOW
    // refuses the open instead.
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
  }
}

}  // namespace
