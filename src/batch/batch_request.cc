/*
 * Carries one batch item from the coordinator to a worker and back. RequestLine packs an item's
 * kind and hex-encoded paths into a JSON line. AnswerRequest undoes the hex and grades with the
 * grader the kind picks. It returns GradeResultJson's line, or an {"error": ...} line.
 * ServeBatchRequests passes each input line to AnswerRequest and flushes each answer at once, one
 * output line per request.
 */
#include "batch/batch_request.h"

#include <nlohmann/json.hpp>

#include "common/automation_error.h"
#include "graders/criteria.h"
#include "graders/excel/grade_excel.h"
#include "graders/grade_result_json.h"
#include "graders/windows/grade_windows.h"
#include "graders/word/grade_word.h"
#include "platform/office_converter.h"

using OrderedJson = nlohmann::ordered_json;

namespace {

// Writes two lowercase digits per byte, high half first: byte 0xa7 becomes "a7". Reading the bytes
// as unsigned char keeps those above 127 from shifting as negatives.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Accepts only the lowercase digits that Hex writes; an uppercase digit gives -1, and the request
// is refused.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of a hex text; false for anything else.
bool Unhex(const std::string& hex, std::string* bytes) {
  // Unhex appends to *bytes rather than replacing it, so the target should start empty; each field
  // in AnswerRequest is a fresh local.
  if (hex.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    *bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

}  // namespace

std::string RequestLine(const BatchItem& item) {
  return OrderedJson{{"kind", item.kind},
                     {"candidate", Hex(item.candidate)},
                     {"criteria", Hex(item.criteria)},
                     {"webroot", Hex(item.webroot)}}
      .dump();
}

std::string ErrorAnswer(const std::string& message) {
  // The replace handler puts a replacement character in place of invalid UTF-8, for example in an
  // exception text that quotes a path. Without it, dump would throw.
  return OrderedJson{{"error", message}}.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string AnswerRequest(const std::string& request) {
  // Parsing with exceptions off gives a discarded value for bad JSON instead of throwing.
  OrderedJson r = OrderedJson::parse(request, nullptr, false);
  if (r.is_discarded() || !r.is_object()) return ErrorAnswer("bad request");
  std::string kind, candidate, criteria, webroot;
  auto field = [&](const char* key, std::string* bytes) {
    auto it = r.find(key);
    return it != r.end() && it->is_string() && Unhex(it->get<std::string>(), bytes);
  };
  if (!r.contains("kind") || !r["kind"].is_string() || !field("candidate", &candidate) ||
      !field("criteria", &criteria) || !field("webroot", &webroot))
    return ErrorAnswer("bad request");
  kind = r["kind"].get<std::string>();
  std::string web_root = WebRootForCriteria(webroot, criteria);
  GradeResult result;
  int status = 0;
  // An AutomationError or any std::exception from a grader becomes an error answer, so the worker
  // goes on to the next request line.
  try {
    if (kind == "word") status = GradeWordDocument(candidate, criteria, result, web_root);
    else if (kind == "excel") status = GradeExcelTask(candidate, criteria, result, web_root);
    else if (kind == "windows") status = GradeWindowsTask(criteria, result, web_root);
    else return ErrorAnswer("bad request");
  } catch (const AutomationError& e) {
    return ErrorAnswer(std::string("automation error: ") + e.what());
  } catch (const std::exception& e) {
    return ErrorAnswer(std::string("grading failed: ") + e.what());
  }
  return GradeResultJson(status, result);
}

int ServeBatchRequests(std::istream& in, std::ostream& out, const std::string& office_folder) {
  if (!office_folder.empty()) ProcessOfficeConverter().shareOffice(office_folder);
  std::string request;
  while (std::getline(in, request)) {
    if (!request.empty() && request.back() == '\r') request.pop_back();
    // The coordinator sends a worker its next item only after this answer arrives, so an answer
    // left in a buffer would stall that worker's share of the batch.
    out << AnswerRequest(request) << "\n" << std::flush;
  }
  return 0;
}
