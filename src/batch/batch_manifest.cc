/*
 * Reads the batch manifest one line at a time into BatchItems, keeping only the lines of one shard
 * and dropping those a results file already answers. Before nlohmann parses a line, CarryRawBytes
 * wraps each byte that is not valid UTF-8 as a private-use character. StringField then unwraps it
 * with RestoreRawBytes, so file names in another code page reach the paths unchanged.
 * ReadResultsSoFar collects the ids and id-less line numbers of complete result lines, and
 * ReadManifest skips those items.
 */
#include "batch/batch_manifest.h"

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "common/text.h"
#include "platform/file_name_text.h"

using Json = nlohmann::json;

namespace {

// A byte that is not part of valid UTF-8 travels through the JSON parser as a private-use
// character U+10FF00 + byte (4 bytes F4 8F BC..BF xx) and is put back afterwards. A character of
// that range that stands in the line itself travels as its four bytes, each carried alone.
constexpr unsigned kByteCarrier = 0x10FF00;

// The third byte BC..BF, after F4 8F, matches the UTF-8 lead of U+10FF00..U+10FFFF; the fourth
// byte is not checked.
bool IsCarrier(const std::string& s, size_t i) {
  return i + 3 < s.size() && static_cast<unsigned char>(s[i]) == 0xF4 &&
         static_cast<unsigned char>(s[i + 1]) == 0x8F && (static_cast<unsigned char>(s[i + 2]) & 0xFC) == 0xBC;
}

// Length of the well-formed UTF-8 character at s[i], 0 when there is none.
size_t Utf8Length(const std::string& s, size_t i) {
  char32_t ignored;
  return DecodeUtf8(s, i, &ignored);
}

// For example, byte 0xE9 becomes U+10FFE9, encoded as F4 8F BF A9.
std::string Carry(unsigned char byte) {
  std::string carried;
  AppendUtf8(kByteCarrier + byte, &carried);
  return carried;
}

std::string CarryRawBytes(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t n = Utf8Length(s, i);
    // A real character of the carrier range is carried one byte at a time, so restoring gives back
    // its four bytes and not a single byte.
    if (n == 4 && IsCarrier(s, i)) {
      for (size_t end = i + 4; i < end;) out += Carry(static_cast<unsigned char>(s[i++]));
      continue;
    }
    if (n > 0) {
      out.append(s, i, n);
      i += n;
      continue;
    }
    // A stray or truncated byte is carried alone, and the scan resumes at the next byte.
    out += Carry(static_cast<unsigned char>(s[i++]));
  }
  return out;
}

std::string RestoreRawBytes(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (IsCarrier(s, i)) {
      // The low six bits of the third byte, then of the fourth, give the offset; for BF A9 that is
      // (0x3F<<6)|0x29 = 0xFE9, and masking gives 0xE9.
      unsigned low = ((static_cast<unsigned char>(s[i + 2]) & 0x3F) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3F);
      out += static_cast<char>(low & 0xFF);
      i += 4;
    } else {
      out += s[i++];
    }
  }
  return out;
}

// The string value of `key`; absent is "", any other type is an error.
bool StringField(const Json& object, const char* key, std::string* value, std::string* error) {
  auto it = object.find(key);
  // A null value counts as absent and leaves `value` as it was.
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) {
    *error = std::string("\"") + key + "\" must be a string";
    return false;
  }
  *value = RestoreRawBytes(it->get<std::string>());
  return true;
}

}  // namespace

BatchItem ParseBatchLine(const std::string& text, int line) {
  BatchItem item;
  item.line = line;
  // Exceptions are off, so a parse failure comes back as a discarded value.
  Json object = Json::parse(CarryRawBytes(text), nullptr, false);
  if (object.is_discarded() || !object.is_object()) {
    item.error = "line " + std::to_string(line) + ": not a JSON object";
    return item;
  }
  auto id = object.find("id");
  // The id is kept as JSON text, so the string "1" and the integer 1 stay distinct ids.
  if (id != object.end() && (id->is_string() || id->is_number_integer()))
    item.id_json = id->dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string error;
  bool ok = StringField(object, "kind", &item.kind, &error) &&
            StringField(object, "candidate", &item.candidate, &error) &&
            StringField(object, "criteria", &item.criteria, &error) &&
            StringField(object, "webroot", &item.webroot, &error);
  // This branch is empty because StringField has already filled `error`.
  if (!ok) {
  } else if (item.id_json.empty()) {
    error = "\"id\" (a string or an integer) is missing";
  } else if (item.kind != "word" && item.kind != "excel" && item.kind != "windows") {
    error = "unknown kind \"" + item.kind + "\" (word, excel or windows)";
  } else if (item.criteria.empty()) {
    error = "\"criteria\" is missing";
  } else if (item.kind == "windows" ? !item.candidate.empty() : item.candidate.empty()) {
    error = item.kind == "windows" ? "a windows task has no \"candidate\"" : "\"candidate\" is missing";
  }
  if (!error.empty()) item.error = "line " + std::to_string(line) + ": " + error;
  // Paths are converted even on error lines.
  item.candidate = PathFromUtf8Text(item.candidate);
  item.criteria = PathFromUtf8Text(item.criteria);
  item.webroot = PathFromUtf8Text(item.webroot);
  return item;
}

std::optional<Shard> ParseShard(const std::string& text, std::string* error) {
  size_t slash = text.find('/');
  Shard shard;
  char* end = nullptr;
  // The slash must be neither the first nor the last character.
  bool ok = slash != std::string::npos && slash > 0 && slash + 1 < text.size();
  if (ok) {
    long i = std::strtol(text.c_str(), &end, 10);
    // The first number must end exactly at the slash; "2/5" gives index 2 and count 5.
    ok = end == text.c_str() + slash;
    long n = std::strtol(text.c_str() + slash + 1, &end, 10);
    ok = ok && *end == '\0' && n >= 1 && n <= 1000000 && i >= 1 && i <= n;
    shard.index = static_cast<int>(i);
    shard.count = static_cast<int>(n);
  }
  if (!ok) {
    *error = "--shard wants I/N with 1 <= I <= N, not \"" + text + "\"";
    return std::nullopt;
  }
  return shard;
}

ResultsSoFar ReadResultsSoFar(const std::string& path) {
  ResultsSoFar so_far;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  long long offset = 0;
  while (std::getline(in, line)) {
    // getline hits eof only on a final line without a newline; that line is left out, so
    // complete_size stops before it.
    if (in.eof()) break;  // no line end: cut off
    // The +1 counts the newline byte that getline removed.
    offset += static_cast<long long>(line.size()) + 1;
    so_far.complete_size = offset;
    Json object = Json::parse(CarryRawBytes(line), nullptr, false);
    if (object.is_discarded() || !object.is_object()) continue;
    auto id = object.find("id");
    if (id != object.end() && (id->is_string() || id->is_number_integer()))
      so_far.ids.insert(id->dump(-1, ' ', false, Json::error_handler_t::replace));
    else if (auto n = object.find("line"); n != object.end() && n->is_number_integer())
      so_far.lines.insert(n->get<int>());
  }
  return so_far;
}

std::vector<BatchItem> ReadManifest(std::istream& in, const Shard& shard, const ResultsSoFar& so_far) {
  std::vector<BatchItem> items;
  std::set<std::string> seen;
  std::string text;
  int line = 0, k = 0;
  while (std::getline(in, text)) {
    ++line;
    // Drops the carriage return of CRLF line ends.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    // k counts only non-blank lines, so blank lines never move items between shards; shard 2/3
    // takes k = 2, 5, 8.
    if (!InShard(shard, ++k)) continue;
    BatchItem item = ParseBatchLine(text, line);
    // A repeated id becomes an error only on an otherwise valid line, and clearing the id makes
    // resuming match that line by its number.
    if (!item.id_json.empty() && !seen.insert(item.id_json).second && item.error.empty()) {
      item.error = "line " + std::to_string(line) + ": the id " + item.id_json + " came before";
      item.id_json.clear();
    }
    if (item.id_json.empty() ? so_far.lines.count(line) : so_far.ids.count(item.id_json)) continue;
    items.push_back(std::move(item));
  }
  return items;
}
