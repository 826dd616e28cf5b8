// A count of the elements and attributes of an XML text, taken on its bytes before any tree is
// built: a document part of a few megabytes can hold millions of empty elements, and the tree of
// those alone would take gigabytes.
#pragma once

#include <cstddef>
#include <string_view>

struct MarkupCount {
  std::size_t elements = 0;    // start and empty-element tags
  std::size_t attributes = 0;  // an upper bound: every '=' (text may hold some too)
};

MarkupCount CountMarkup(std::string_view xml);

// Throws the "too complex" AutomationError when `xml` has more elements or attributes than allowed.
void CheckMarkupBudget(std::string_view xml, std::size_t max_elements, std::size_t max_attributes);
