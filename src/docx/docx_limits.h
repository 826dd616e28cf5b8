// Element budgets of the document model, all in one place. A document that Word writes for an exam
// (tens to a few thousand paragraphs, a handful of tables and styles) stays far below every one of
// them; they keep a small, highly compressed file from costing minutes and gigabytes. A document
// beyond any budget is refused with the "too complex" AutomationError while it is read, before the
// work grows with it.
#pragma once

#include <cstddef>

// Every XML part, counted on its bytes before its tree is built (the tree costs about 64 bytes an
// element and 40 an attribute, however small the text).
inline constexpr std::size_t kDocxMaxPartElements = 1'000'000;
inline constexpr std::size_t kDocxMaxPartAttributes = 2'000'000;
// The main story: paragraphs (cell ends and row ends included), formatted runs (paragraph marks
// included), rows of one table, and table cells (every cell holds a paragraph, so this budget lies
// below the paragraphs').
inline constexpr std::size_t kDocxMaxParagraphs = 200'000;
inline constexpr std::size_t kDocxMaxRuns = 500'000;
inline constexpr std::size_t kDocxMaxTableRows = 32'767;
inline constexpr std::size_t kDocxMaxCells = 100'000;
// The style sheet: style definitions, and the length of a basedOn chain (a cycle is cut where it
// repeats; a chain longer than this is refused).
inline constexpr std::size_t kDocxMaxStyles = 10'000;
inline constexpr std::size_t kDocxMaxStyleChain = 64;
