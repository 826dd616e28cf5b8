/*
 * Tests the instance socket and listener in a fresh temporary folder set as XDG_RUNTIME_DIR for
 * each test. The cases cover activation, refusal to replace a live listener, replacement of a
 * stale socket file, rejection of other words, and rejection of unusable folders.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

class SingleInstanceTest : public ::testing::Test {
 protected:
  TempDir temp_;  // mkdtemp: private to the user, as a runtime folder is
  fs::path dir_ = temp_.path();
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", temp_.path()};
};

TEST_F(SingleInstanceTest, SecondStartActivatesTheFirst) {
  // The name carries bytes above 0x7F, which go into the socket path unchanged.
  const std::string name = "Tessora \xA3\xAD" "Corvanta";
  EXPECT_FALSE(ActivateRunningInstance(name)) << "nobody listens yet";
  InstanceListener first;
  ASSERT_TRUE(first.listen(name));
  EXPECT_EQ(InstanceSocketPath(name), (dir_ / (name + ".sock")).string());

  EXPECT_TRUE(ActivateRunningInstance(name));
  EXPECT_TRUE(first.acceptActivation());
  InstanceListener second;
  EXPECT_FALSE(second.listen(name)) << "a running instance must not be replaced";
  // The probe made by second.listen is still queued on first. It sent nothing and has closed, so
  // the read ends empty.
  EXPECT_FALSE(first.acceptActivation()) << "the probe of Listen says nothing";

  first.close();
  EXPECT_FALSE(fs::exists(InstanceSocketPath(name)));
  EXPECT_FALSE(ActivateRunningInstance(name));
}

TEST_F(SingleInstanceTest, StaleSocketFileIsReplaced) {
  const std::string name = "stale";
  {
    // A socket file whose owner is gone, as after a crash.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = InstanceSocketPath(name);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing without unlinking leaves a socket file on which every connect is refused.
    close(fd);
  }
  ASSERT_TRUE(fs::exists(InstanceSocketPath(name)));
  EXPECT_FALSE(ActivateRunningInstance(name));
  InstanceListener listener;
  EXPECT_TRUE(listener.listen(name));
  EXPECT_TRUE(ActivateRunningInstance(name));
  EXPECT_TRUE(listener.acceptActivation());
}

TEST_F(SingleInstanceTest, OnlyTheActivateWordActivates) {
  InstanceListener listener;
  ASSERT_TRUE(listener.listen("words"));
  std::string path = InstanceSocketPath("words");
  // These are too short, in different case, empty, or shifted by one leading byte; each differs in
  // the first eight bytes.
  for (std::string sent : {std::string("activat"), std::string("ACTIVATE"), std::string(), std::string("xactivate")}) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (!sent.empty()) {
      ASSERT_EQ(send(fd, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
    }
    close(fd);
    // The client has already closed, so recv sees the end of the stream without waiting out the
    // poll.
    EXPECT_FALSE(listener.acceptActivation()) << sent;
  }
}

TEST_F(SingleInstanceTest, FolderOpenToOthersIsNotUsed) {
  // Group and other write bits are now set, which PrivateFolder refuses.
  fs::permissions(dir_, fs::perms::all, fs::perm_options::replace);  // 0777
  EXPECT_EQ(InstanceSocketPath("x"), "");
  InstanceListener listener;
  EXPECT_FALSE(listener.listen("x"));
  // This relative folder does not exist, so lstat fails and the path is "" before any length
  // check.
  setenv("XDG_RUNTIME_DIR", (std::string(200, 'a')).c_str(), 1);
  EXPECT_EQ(InstanceSocketPath("x"), "");
}

}  // namespace
