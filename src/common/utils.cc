/*
 * Splits text at a separator using a GBK-aware search, keeping tokens by position or as a set of
 * distinct tokens; one template walks the trimmed text and passes each token to a store callback.
 */
#include "common/utils.h"

#include "common/text.h"

namespace {

template <typename Store>
void Split(std::string_view text, std::string_view separator, Store store) {
  std::string_view rest = TrimBlanks(text);
  if (rest.empty()) return;
  int index = 0;
  while (!rest.empty()) {
    size_t at = separator.empty() ? std::string_view::npos : GbkFind(rest, separator);
    // A separator at the start stops the splitting: "a,,b" gives "a" and ",b".
    if (at == std::string_view::npos || at == 0) break;
    store(index++, rest.substr(0, at));
    rest = rest.substr(at + separator.size());
  }
  // The remainder is stored even when it is empty: "a," gives "a" and "".
  store(index, rest);
}

}  // namespace

std::map<int, std::string> SplitToIndexMap(std::string_view text, std::string_view separator) {
  std::map<int, std::string> tokens;
  Split(text, separator, [&](int index, std::string_view token) { tokens[index] = std::string(token); });
  return tokens;
}

std::map<std::string, int> SplitToSet(std::string_view text, std::string_view separator) {
  std::map<std::string, int> tokens;
  Split(text, separator, [&](int, std::string_view token) { tokens[std::string(token)] = 1; });
  return tokens;
}
