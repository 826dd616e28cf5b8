#include "platform/office_leftovers.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// The pid of a process that has ended and been reaped.
int GonePid() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// A socket file bound at `path`, as an office's pipe is; closed at once, so nobody listens on it.
void MakeSocketFile(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  close(fd);
}

// Folders of owners that are gone go with their recorded pipes; a live owner's folder, a folder of
// another name and a recorded path that is no socket stay.
TEST(OfficeLeftovers, RemovesOnlyWhatOwnersThatAreGoneLeft) {
  TempDir temp;
  ScopedEnv tmpdir("TMPDIR", temp.path());
  std::string error;
  std::string live = MakeOfficeFolder(&error);
  ASSERT_FALSE(live.empty()) << error;
  EXPECT_EQ(std::filesystem::path(live).filename().string().rfind("quizhost-office-" + std::to_string(getpid()) + "-", 0), 0u);
  std::string dead = temp / ("quizhost-office-" + std::to_string(GonePid()) + "-abcdef");
  std::string other = temp / "quizhost-office-notapid";
  for (const std::string& folder : {dead, other}) std::filesystem::create_directories(folder + "/profile");
  std::string dead_pipe = temp / "dead-pipe", live_pipe = temp / "live-pipe", plain = temp / "plain-file";
  MakeSocketFile(dead_pipe);
  MakeSocketFile(live_pipe);
  WriteFile(plain, "not a socket");
  WriteFile(dead + "/pipes", dead_pipe + "\n" + plain + "\n");
  WriteFile(live + "/pipes", live_pipe + "\n");

  EXPECT_EQ(RemoveOfficeLeftovers(), 1);
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_FALSE(std::filesystem::exists(dead_pipe));
  EXPECT_TRUE(std::filesystem::exists(plain));
  for (const std::string& kept : {live, other, live_pipe}) EXPECT_TRUE(std::filesystem::exists(kept)) << kept;

  RemoveOfficeFolder(live);
  EXPECT_FALSE(std::filesystem::exists(live));
  EXPECT_FALSE(std::filesystem::exists(live_pipe));
}

}  // namespace
