// The CRC-32 of ZIP entries (the polynomial and conventions of zlib's crc32), for checking an entry
// inflated here against the checksum its archive records.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC-32 of `size` bytes at `data`, continued from `crc` (0 to start), as zlib's crc32 gives it.
// Where the processor multiplies without carries (PCLMULQDQ), whole blocks of 16 bytes are folded
// 64 bytes at a time: a tenth of a cycle a byte where the table method takes more than one.
std::uint32_t Crc32(std::uint32_t crc, const unsigned char* data, std::size_t size);
