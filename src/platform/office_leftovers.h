// What a kept-alive office leaves outside its process: a private folder (profile, conversions, its
// temporary files) and the named pipes it listens on, which LibreOffice always makes in /tmp. The
// folder is named after the process that owns it and records the pipes, so that whatever is left
// by an owner that was killed or crashed can be told apart from what a live one still uses.
#pragma once

#include <string>

// Makes <temporary folder>/quizhost-office-<this process>-XXXXXX. Empty with *error on failure.
std::string MakeOfficeFolder(std::string* error);

// Records in `folder` the path of every pipe that the office `office_pid` listens on, and the path
// of `accept_pipe` (the name given to --accept) before the office has made it.
void RecordOfficePipe(const std::string& folder, const std::string& accept_pipe);
void RecordOfficePipes(const std::string& folder, int office_pid);

// Removes the pipes recorded in `folder` (sockets of this user only) and forgets them; call it when
// no office of that folder runs any more.
void RemoveRecordedOfficePipes(const std::string& folder);

// Removes the recorded pipes and then the folder with everything in it.
void RemoveOfficeFolder(const std::string& folder);

// Removes the office folders (and their pipes) in the temporary folder whose owning process is gone.
// A folder of a live process, this one included, is never touched. Returns how many were removed.
int RemoveOfficeLeftovers();
