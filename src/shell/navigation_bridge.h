// Turns the browser's navigations into native work. Every address the browser is about to load comes
// here; an open-file request ("javascript:void('fn=" + argument + "');", any case) opens an operation
// file, and an address below base_address + command_path runs the grading command named by its next
// path element. The navigation itself always goes on.
#pragma once

#include <functional>
#include <string>

class IniFile;

struct NavigationActions {
  std::function<void(const std::string& argument)> open_file;  // OpenOperationFile
  std::function<void(const std::string& command)> exam_command;  // ExamCommand
};

void NavigationBridge(const std::string& url, const std::string& base_address, const std::string& command_path,
                      const NavigationActions& actions);

// With the real operations: OpenOperationFile, and ExamCommand with `config` and `port`.
void NavigationBridge(const std::string& url, const std::string& base_address, const std::string& command_path,
                      const IniFile& config, int port);
