// The lock files LibreOffice writes beside a document it edits (".~lock.<name>#"). An editor that
// was ended without closing the document leaves its lock behind, and the next opening of the
// document then stops at the "Document in Use" question.
#pragma once

#include <string>

// ".~lock.<name>#" in the folder of `document` (a path on disk).
std::string OfficeLockPath(const std::string& document);

// What a lock file says about its writer: "author,user,host,time,profile URL;" with "\" escaping.
struct OfficeLockOwner {
  std::string user, host, profile_url;
};
// False when the file cannot be read or is not a lock file; `owner` (may be null) gets the fields.
bool ReadOfficeLock(const std::string& lock_path, OfficeLockOwner* owner);

// Removes the lock of `document` when no editor holds it: the lock was written on this machine by
// an office whose profile no office running now had open before the lock was written. A lock of
// another machine, one that cannot be read, and one an office may still hold are kept. Returns
// true when a lock was removed.
bool RemoveStaleOfficeLock(const std::string& document);
