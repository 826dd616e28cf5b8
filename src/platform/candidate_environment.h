// The environment of the programs the candidate works in (the editor, the file manager): the exam's
// language and the input method that types it.
#pragma once

#include <string>
#include <vector>

class IniFile;

// "NAME=value" entries to add to this process's environment for a candidate's program:
//   [platform] locale (default zh_CN.UTF-8): LANG, LC_ALL and LANGUAGE, when the machine has that
//     locale (a missing one is logged and left out, so the program keeps the user's language);
//   [platform] input_method (default fcitx; ibus; "none" for no variables): GTK_IM_MODULE,
//     QT_IM_MODULE and XMODIFIERS ("@im=<method>").
std::vector<std::string> CandidateEnvironment(const IniFile& config);
