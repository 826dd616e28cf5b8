/*
 * Implements the helpers that quizhost-grade sub-commands share: it splits arguments into options
 * and positional values, picks the web root that feedback texts are resolved against, and reports
 * a grading result. ParseToolOptions fills a ToolOptions, which WebRootForCriteria and the callers
 * then read. Feedback arrives in GBK and is converted to UTF-8 before output; the JSON form passes
 * it through JsonQuote.
 */
#include "tool_support.h"

#include <cstdio>
#include <iostream>

#include "common/text.h"
#include "graders/criteria.h"

bool ParseToolOptions(const Args& args, ToolOptions* out) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") {
      out->json = true;
    } else if (a == "--webroot") {
      // A trailing "--webroot" with no folder after it is rejected, not ignored.
      if (i + 1 >= args.size()) {
        std::cerr << "quizhost-grade: --webroot needs a folder\n";
        return false;
      }
      out->webroot = args[++i];
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      std::cerr << "quizhost-grade: unknown option " << a << "\n";
      return false;
    } else {
      out->positional.push_back(a);
    }
  }
  return true;
}

std::string WebRootForCriteria(const ToolOptions& options, const std::string& criteria) {
  if (!options.webroot.empty()) {
    std::string root = options.webroot;
    if (root.back() != '/') root += '/';
    return root;
  }
  // <X>/score/<type>/<name>.ini
  size_t name = criteria.rfind('/');
  if (name != std::string::npos && name > 0) {
    size_t type = criteria.rfind('/', name - 1);
    // For "/srv/q/score/math/a.ini", name is 17 and type is 12; characters 6 to 11 are "/score",
    // so the result is "/srv/q/".
    if (type != std::string::npos && type >= 6 && criteria.compare(type - 6, 6, "/score") == 0)
      return criteria.substr(0, type - 5);
    // A relative path such as "score/math/a.ini" has no slash before the type folder, so the
    // current folder is the root.
    if (type == std::string::npos && criteria.compare(0, 6, "score/") == 0) return "./";
  }
  return GetWebRootFolder();
}

std::string JsonQuote(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string GradeResultJson(int status, int full_mark, int score, const std::string& feedback_gbk) {
  // A full mark of 0 is never done, even when the score is also 0.
  bool done = full_mark != 0 && score == full_mark;
  return "{\"status\": " + std::to_string(status) + ", \"full_mark\": " + std::to_string(full_mark) +
         ", \"score\": " + std::to_string(score) + ", \"done\": " + (done ? "true" : "false") +
         ", \"feedback\": " + JsonQuote(GbkToUtf8(feedback_gbk)) + "}";
}

void PrintGradeResult(bool json, int status, int full_mark, int score, const std::string& feedback_gbk) {
  bool done = full_mark != 0 && score == full_mark;
  std::string feedback = GbkToUtf8(feedback_gbk);
  if (json) {
    std::cout << GradeResultJson(status, full_mark, score, feedback_gbk) << "\n";
    return;
  }
  std::cout << "status: " << status << "\nfull mark: " << full_mark << "\nscore: " << score
            << "\ndone: " << (done ? "yes" : "no") << "\nfeedback: " << feedback << "\n";
}

int ToolFail(const std::string& message) {
  std::cerr << "quizhost-grade: " << message << "\n";
  return 2;
}
