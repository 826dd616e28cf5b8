// The private X server of the window tests, started by several tests at once.
#include "support/virtual_display.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <set>
#include <vector>

#include "platform/process.h"

namespace {

bool Answers(const std::string& display) {
  return RunProcess({"xdpyinfo", "-display", display}, "", 20000) == 0;
}

// Starts in one process begin at the same display number, so they race for it every time.
TEST(VirtualDisplay, ConcurrentStartsEachGetAServerOfTheirOwn) {
  std::vector<std::future<std::unique_ptr<VirtualDisplay>>> starts;
  for (int i = 0; i < 3; ++i)
    starts.push_back(std::async(std::launch::async, [] { return std::make_unique<VirtualDisplay>(); }));
  std::vector<std::unique_ptr<VirtualDisplay>> displays;
  std::set<std::string> names;
  for (auto& start : starts) {
    displays.push_back(start.get());
    ASSERT_FALSE(displays.back()->name().empty()) << "Xvfb did not start";
    names.insert(displays.back()->name());
  }
  EXPECT_EQ(names.size(), displays.size()) << "two tests were given one display";
  // Ending one server leaves the others' displays answering.
  displays.front().reset();
  for (size_t i = 1; i < displays.size(); ++i) EXPECT_TRUE(Answers(displays[i]->name())) << displays[i]->name();
}

}  // namespace
