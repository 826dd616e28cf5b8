#include "common/markup_budget.h"

#include "common/automation_error.h"

MarkupCount CountMarkup(std::string_view xml) {
  MarkupCount count;
  for (std::size_t i = 0; i < xml.size(); ++i) {
    char c = xml[i];
    if (c == '<') {
      char next = i + 1 < xml.size() ? xml[i + 1] : '/';
      if (next != '/' && next != '?' && next != '!') ++count.elements;
    } else if (c == '=') {
      ++count.attributes;
    }
  }
  return count;
}

void CheckMarkupBudget(std::string_view xml, std::size_t max_elements, std::size_t max_attributes) {
  MarkupCount count = CountMarkup(xml);
  if (count.elements > max_elements) ThrowTooComplex("XML elements in one part", max_elements);
  if (count.attributes > max_attributes) ThrowTooComplex("XML attributes in one part", max_attributes);
}
