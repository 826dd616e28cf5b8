#include "common/markup_budget.h"

#include <cstring>

#include "common/automation_error.h"

MarkupCount CountMarkup(std::string_view xml) {
  MarkupCount count;
  const char* const end = xml.data() + xml.size();
  // '<' found with memchr, which reads many bytes at a time; '=' counted without branches.
  for (const char* p = xml.data(); p < end;) {
    const void* found = std::memchr(p, '<', static_cast<std::size_t>(end - p));
    const char* stop = found ? static_cast<const char*>(found) : end;
    std::size_t equals = 0;
    for (const char* q = p; q < stop; ++q) equals += *q == '=';
    count.attributes += equals;
    if (!found) break;
    char next = stop + 1 < end ? stop[1] : '/';
    if (next != '/' && next != '?' && next != '!') ++count.elements;
    p = stop + 1;
  }
  return count;
}

void CheckMarkupBudget(std::string_view xml, std::size_t max_elements, std::size_t max_attributes) {
  // Every element and attribute counted takes at least one byte of its own, so a part no longer
  // than both budgets is within them without being counted.
  if (xml.size() <= max_elements && xml.size() <= max_attributes) return;
  MarkupCount count = CountMarkup(xml);
  if (count.elements > max_elements) ThrowTooComplex("XML elements in one part", max_elements);
  if (count.attributes > max_attributes) ThrowTooComplex("XML attributes in one part", max_attributes);
}
