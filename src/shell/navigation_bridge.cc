/*
 * Classifies a browser address and dispatches it. An address starting with the open-file marker
 * passes its argument to open_file, and an address starting with base_address + command_path
 * passes a command to exam_command. The two checks run one after the other, so with an empty
 * prefix a single address can fire both. The second overload binds the actions to
 * OpenOperationFile and ExamCommand.
 */
#include "shell/navigation_bridge.h"

#include <algorithm>

#include "common/text.h"
#include "exam/exam_command.h"
#include "exam/task_runner.h"

namespace {

constexpr std::string_view kOpenFileMarker = "javascript:void('fn=";
constexpr std::string_view kBankAnchor = "#bank_";

}  // namespace

void NavigationBridge(const std::string& url, const std::string& base_address, const std::string& command_path,
                      const NavigationActions& actions) {
  // Open-file request: javascript:void('fn=ARGUMENT'); in any case. The last three characters are
  // the quote, the parenthesis and the semicolon the pages write.
  std::string_view address(url);
  if (GbkEqualsNoCase(address.substr(0, kOpenFileMarker.size()), kOpenFileMarker)) {
    std::string_view rest = address.substr(kOpenFileMarker.size());
    // A rest shorter than three characters leaves an empty argument: "ab" gives "", and "abcd"
    // gives "a".
    std::string argument(rest.size() >= 3 ? rest.substr(0, rest.size() - 3) : std::string_view());
    if (actions.open_file) actions.open_file(argument);
  }

  // Command request: base address + command path + one separator + command + "/" + anything.
  std::string prefix = base_address + command_path;
  if (address.size() >= prefix.size() && address.compare(0, prefix.size(), prefix) == 0) {
    // A #bank_ anywhere in the address suppresses the command.
    if (GbkContains(address, kBankAnchor)) return;
    // Skips exactly one character after the prefix, whatever it is. With "check", both
    // /check/exam/x and /checkXexam/x give "exam", and /check//x gives "".
    std::string_view rest = address.substr(std::min(address.size(), prefix.size() + 1));
    size_t slash = rest.find('/');
    // Without a slash after the command, the command is empty, so /check/exam yields "".
    std::string command(slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash));
    if (actions.exam_command) actions.exam_command(command);
  }
}

void NavigationBridge(const std::string& url, const std::string& base_address, const std::string& command_path,
                      const IniFile& config, int port) {
  NavigationActions actions;
  actions.open_file = [](const std::string& argument) { OpenOperationFile(argument); };
  // The lambda is used only within the call below, so capturing config by reference is enough.
  actions.exam_command = [&config, port](const std::string& command) { ExamCommand(command, config, port); };
  NavigationBridge(url, base_address, command_path, actions);
}
