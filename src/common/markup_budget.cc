#include "common/markup_budget.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/automation_error.h"

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

// The high bit of every byte of `word` that equals `c`, and no other bit (exact: no carry crosses a
// byte).
std::uint64_t BytesEqual(std::uint64_t word, unsigned char c) {
  std::uint64_t x = word ^ (kOnes * c);
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// How many bytes of a BytesEqual mask are set: each becomes 1 in its byte, and the multiplication
// sums the bytes into the top one (without relying on a population-count instruction).
std::size_t CountSet(std::uint64_t mask) { return static_cast<std::size_t>(((mask >> 7) * kOnes) >> 56); }

std::uint64_t Load(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

}  // namespace

MarkupCount CountMarkup(std::string_view xml) {
  MarkupCount count;
  const char* p = xml.data();
  const char* const end = p + xml.size();
#if defined(__SSE2__)
  // Sixteen bytes at a time, as below with one compare per byte value: every x86-64 processor has
  // SSE2, and this pass reads every byte of the largest parts before they are parsed. A match is -1
  // in its byte; subtracting the matches from per-byte counters 255 steps at most, then summing the
  // counters, keeps the loop free of bit counting.
  const __m128i less = _mm_set1_epi8('<'), equals = _mm_set1_epi8('='), slash = _mm_set1_epi8('/'),
                question = _mm_set1_epi8('?'), bang = _mm_set1_epi8('!'), zero = _mm_setzero_si128();
  auto sum_bytes = [&](__m128i counters) {
    __m128i sums = _mm_sad_epu8(counters, zero);  // two sums of eight bytes each
    return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  };
  while (end - p >= 17) {
    __m128i tags = zero, signs = zero;
    for (int step = 0; step < 255 && end - p >= 17; ++step, p += 16) {
      __m128i word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
      __m128i not_element = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(next, slash), _mm_cmpeq_epi8(next, question)),
                                         _mm_cmpeq_epi8(next, bang));
      tags = _mm_sub_epi8(tags, _mm_andnot_si128(not_element, _mm_cmpeq_epi8(word, less)));
      signs = _mm_sub_epi8(signs, _mm_cmpeq_epi8(word, equals));
    }
    count.elements += sum_bytes(tags);
    count.attributes += sum_bytes(signs);
  }
#endif
  // Eight bytes at a time: the '=' and the '<' among them, less each '<' whose next byte (read from
  // the word that starts one byte later, in the same byte places) ends it as an end tag, a
  // declaration or a comment. The byte order does not matter: both words are read alike.
  for (; end - p >= 9; p += 8) {
    std::uint64_t word = Load(p), next = Load(p + 1);
    std::uint64_t not_element = BytesEqual(next, '/') | BytesEqual(next, '?') | BytesEqual(next, '!');
    count.attributes += CountSet(BytesEqual(word, '='));
    count.elements += CountSet(BytesEqual(word, '<') & ~not_element);
  }
  for (; p < end; ++p) {
    if (*p == '=') ++count.attributes;
    if (*p != '<') continue;
    char next = p + 1 < end ? p[1] : '/';  // a '<' that ends the text starts nothing
    if (next != '/' && next != '?' && next != '!') ++count.elements;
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
