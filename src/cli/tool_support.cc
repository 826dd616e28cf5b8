#include "platform/code_page.h"
#include "cli/tool_support.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "common/text.h"
#include "graders/criteria.h"
#include "graders/web_layout.h"

bool ParseToolOptions(const Args& args, ToolOptions* out, const std::vector<std::string>& value_options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") {
      out->json = true;
    } else if (a == "--webroot") {
      if (i + 1 >= args.size()) {
        std::cerr << "quizhost-grade: --webroot needs a folder\n";
        return false;
      }
      out->webroot = args[++i];
    } else if (std::find(value_options.begin(), value_options.end(), a) != value_options.end()) {
      if (i + 1 >= args.size()) {
        std::cerr << "quizhost-grade: " << a << " needs a value\n";
        return false;
      }
      out->values[a] = args[++i];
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
  std::string root = WebRootOfCriteriaFile(criteria);
  return root.empty() ? GetWebRootFolder() : root;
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

std::string GradeResultJson(int status, const GradeResult& result) {
  return "{\"status\": " + std::to_string(status) + ", \"full_mark\": " + std::to_string(result.full_mark) +
         ", \"score\": " + std::to_string(result.score) + ", \"done\": " + (result.done ? "true" : "false") +
         ", \"feedback\": " + JsonQuote(GbkToUtf8(result.feedback)) + "}";
}

void PrintGradeResult(bool json, int status, const GradeResult& result) {
  if (json) {
    std::cout << GradeResultJson(status, result) << "\n";
    return;
  }
  std::cout << "status: " << status << "\nfull mark: " << result.full_mark << "\nscore: " << result.score
            << "\ndone: " << (result.done ? "yes" : "no") << "\nfeedback: " << GbkToUtf8(result.feedback) << "\n";
}

int ToolFail(const std::string& message) {
  std::cerr << "quizhost-grade: " << message << "\n";
  return 2;
}
