#include "ooxml/crc32.h"

#include <zlib.h>

#include <climits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUIZHOST_CRC32_FOLDING 1
#include <cpuid.h>
#include <emmintrin.h>
#include <smmintrin.h>
#include <wmmintrin.h>
#endif

namespace {

#ifdef QUIZHOST_CRC32_FOLDING

// Asked of the processor itself when first needed: the compiler's own feature test links a
// constructor that reads every feature leaf at the start of every process.
bool CanFold() {
  static const bool can = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
  }();
  return can;
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// `x` carried forward over the distance of `k` and added to the block there.
__attribute__((target("pclmul,sse4.1"))) inline __m128i FoldInto(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// The folding method of Intel's "Fast CRC Computation for Generic Polynomials Using PCLMULQDQ
// Instruction" (Gopal et al., 2009) for the bit-reflected polynomial 0xEDB88320: four 128-bit
// lanes are folded forward over 64 bytes per round, then into one lane, then reduced to 32 bits
// (Barrett). The constants are x^k mod P for the fold distances, and P with its Barrett quotient.
// `size` is a multiple of 16 and at least 64; `crc` is the register as it stands (inverted).
__attribute__((target("pclmul,sse4.1"))) std::uint32_t Fold(const unsigned char* data, std::size_t size,
                                                              std::uint32_t crc) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);  // fold by 512 bits
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);  // fold by 128 bits
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);                // 64 bits to 32
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);  // P and its Barrett quotient
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  __m128i x1 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(data + 16), x3 = Load(data + 32), x4 = Load(data + 48);
  data += 64;
  size -= 64;
  for (; size >= 64; data += 64, size -= 64) {
    x1 = FoldInto(x1, k1k2, Load(data));
    x2 = FoldInto(x2, k1k2, Load(data + 16));
    x3 = FoldInto(x3, k1k2, Load(data + 32));
    x4 = FoldInto(x4, k1k2, Load(data + 48));
  }
  x1 = FoldInto(x1, k3k4, x2);
  x1 = FoldInto(x1, k3k4, x3);
  x1 = FoldInto(x1, k3k4, x4);
  for (; size >= 16; data += 16, size -= 16) x1 = FoldInto(x1, k3k4, Load(data));

  // 128 bits to 64, to 32, then the Barrett reduction.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

#endif

}  // namespace

std::uint32_t Crc32(std::uint32_t crc, const unsigned char* data, std::size_t size) {
#ifdef QUIZHOST_CRC32_FOLDING
  if (size >= 64 && CanFold()) {
    const std::size_t blocks = size & ~std::size_t{15};
    crc = ~Fold(data, blocks, ~crc);
    data += blocks;
    size -= blocks;
  }
#endif
  // The rest (and everything where folding is not available) by zlib, in pieces its length type holds.
  while (size > 0) {
    const uInt piece = size > UINT_MAX ? UINT_MAX : static_cast<uInt>(size);
    crc = static_cast<std::uint32_t>(crc32(crc, data, piece));
    data += piece;
    size -= piece;
  }
  return crc;
}
