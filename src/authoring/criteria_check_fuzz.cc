// libFuzzer target: the criteria checker on arbitrary criteria files of each kind. The first byte
// picks the kind; the rest is the file. The web root does not exist, so no feedback file is read.
#include <cstdint>
#include <string>

#include "authoring/criteria_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const CriteriaKind kKinds[] = {CriteriaKind::kWord, CriteriaKind::kExcel, CriteriaKind::kWindows};
  CriteriaKind kind = kKinds[data[0] % 3];
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  CheckOptions options;
  options.web_root = "/nonexistent-quizhost-web-root/";
  std::vector<CheckFinding> findings = CheckCriteria(bytes, kind, options);
  long long lines = 1;
  for (char c : bytes) lines += c == '\n';
  int previous = 0;
  for (const CheckFinding& finding : findings) {
    // In line order, each naming a line of the file (0 for the file as a whole), never wordless.
    if (finding.line < previous || finding.line > lines || finding.code.empty() || finding.text.empty())
      __builtin_trap();
    previous = finding.line;
  }
  FeedbackKeysUsed(bytes, kind);
  CriteriaKind found;
  CriteriaKindOf("/tmp/criteria.ini", bytes, &found);
  return 0;
}
