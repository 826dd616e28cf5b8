/*
 * Puts the configured drives into GTK's bookmarks file for the run and takes them out again.
 * DriveBookmarkLines builds one line per drive, AddBookmarks appends those the file lacks and
 * returns them, and RemoveBookmarks later removes one copy of each returned line. Both read and
 * write through ReadLines and WriteLines, which split on "\n", keep each line's bytes and replace
 * the file by a rename.
 */
#include "shell/drive_bookmarks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "platform/http_client.h"
#include "platform/ini_store.h"
#include "platform/log.h"
#include "platform/windows_path.h"
#include "platform/file_name_text.h"
#include "shell/working_folders.h"

namespace {

// Checks only the byte shape: the lead byte gives the length, and each following byte must be
// 10xxxxxx. For "\xC5\xCC" the lead asks for two bytes but 0xCC is no continuation, so the result
// is false.
bool IsUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    }
    i += n;
  }
  return true;
}

// The file as lines without their "\n"; false (with a log line) when it exists but cannot be read.
bool ReadLines(const std::string& file, std::vector<std::string>* lines) {
  lines->clear();
  struct stat info;
  // A missing file reads as no lines. Any other stat failure falls through to the open, which
  // reports it.
  if (stat(file.c_str(), &info) != 0 && errno == ENOENT) return true;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    LogLine("bookmarks: cannot read " + file + ": " + std::strerror(errno));
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  size_t start = 0;
  // A final "\n" adds no empty line: "a\n\nb" gives "a", "", "b". WriteLines ends every line with
  // "\n", so a file without a final newline gains one.
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    lines->push_back(all.substr(start, end - start));
    start = end + 1;
  }
  for (size_t i = 0; i < lines->size(); ++i) {
    // Such lines are only logged and are written back byte for byte.
    if (!IsUtf8((*lines)[i])) {
      LogLine("bookmarks: line " + std::to_string(i + 1) + " of " + file + " is not UTF-8; kept as it is");
    }
  }
  return true;
}

// Replaces `file` by `lines` through a temporary file and a rename, keeping the file's mode.
bool WriteLines(const std::string& file, const std::vector<std::string>& lines) {
  std::error_code error;
  // Errors are ignored here; a folder that cannot be made shows up as a failed write of the
  // temporary file.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
  mode_t mode = 0644;
  struct stat info;
  if (stat(file.c_str(), &info) == 0) {
    // A read-only bookmarks file (owner's write bit clear) is the user's choice; the rename below
    // would get round it.
    if ((info.st_mode & S_IWUSR) == 0) {
      LogLine("bookmarks: " + file + " is read-only; drives not bookmarked");
      return false;
    }
    // Keeps every permission bit, the special ones included; a new file gets 0644.
    mode = info.st_mode & 07777;
  }
  // The temporary file lies beside the bookmarks file, so the rename stays on one file system and
  // replaces the file in one step.
  std::string temporary = file + ".quizhost-" + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
    out.flush();
    if (!out) {
      LogLine("bookmarks: cannot write " + temporary + ": " + std::strerror(errno));
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  // Set before the rename, so the file never appears with the temporary's default mode.
  chmod(temporary.c_str(), mode);
  if (std::rename(temporary.c_str(), file.c_str()) != 0) {
    LogLine("bookmarks: cannot replace " + file + ": " + std::strerror(errno));
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace

std::string GtkBookmarksFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute XDG_CONFIG_HOME counts. An empty or relative one falls back to HOME, and to
  // /tmp when HOME is unset or empty.
  if (config != nullptr && *config == '/') return std::string(config) + "/gtk-3.0/bookmarks";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && *home ? home : "/tmp") + "/.config/gtk-3.0/bookmarks";
}

std::vector<std::string> DriveBookmarkLines(const IniFile& config) {
  // A set, so a drive named both in [drives] and by the candidate folder gets one line, and the
  // lines come in letter order.
  std::set<char> drives;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const char key[2] = {letter, '\0'};
    if (!config.readText("drives", key).empty()) drives.insert(letter);
  }
  std::string candidate = CandidateFolder(config);
  // A path such as "E:\exam" adds drive e.
  if (candidate.size() >= 2 && candidate[1] == ':' && std::isalpha(static_cast<unsigned char>(candidate[0]))) {
    drives.insert(static_cast<char>(std::tolower(static_cast<unsigned char>(candidate[0]))));
  }
  std::vector<std::string> lines;
  for (char letter : drives) {
    std::string folder = OnDiskPath(DriveFolder(letter));
    char label[3] = {static_cast<char>(std::toupper(static_cast<unsigned char>(letter))), ':', '\0'};
    if (!std::filesystem::is_directory(folder)) {
      LogLine(std::string("bookmarks: folder of drive ") + label + " (" + folder + ") does not exist; not bookmarked");
      continue;
    }
    lines.push_back("file://" + PercentEncode(folder, "/") + " " + label);
  }
  return lines;
}

std::vector<std::string> AddBookmarks(const std::string& file, const std::vector<std::string>& lines) {
  std::vector<std::string> existing;
  if (!ReadLines(file, &existing)) return {};
  std::vector<std::string> added;
  for (const std::string& line : lines) {
    bool present = false;
    // Compared only against the file's lines. A line already present, even the user's own, is
    // neither added nor returned, so RemoveBookmarks leaves it.
    for (const std::string& old : existing) present = present || old == line;
    if (!present) added.push_back(line);
  }
  // Nothing new, a read failure and a write failure all return empty.
  if (added.empty()) return {};
  existing.insert(existing.end(), added.begin(), added.end());
  if (!WriteLines(file, existing)) return {};
  return added;
}

void RemoveBookmarks(const std::string& file, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::vector<std::string> existing;
  if (!ReadLines(file, &existing)) return;
  bool changed = false;
  for (const std::string& line : lines) {
    for (auto it = existing.begin(); it != existing.end(); ++it) {
      if (*it == line) {
        // Stops at the first match, removing one copy per line; the break also keeps the erased
        // iterator from being used again.
        existing.erase(it);
        changed = true;
        break;
      }
    }
  }
  // An unchanged file is not rewritten, and a read-only one is refused inside WriteLines.
  if (changed) WriteLines(file, existing);
}
