// A ZIP entry stored with Deflate, inflated here from its compressed bytes and checked against the
// CRC-32 its archive records, as libzip would check it, with a faster checksum.
#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>

enum class EntryRead { kRead, kDamaged, kTooLarge };

// Reads entry `index` of `archive`, whose central directory gives `size` (only sizes the buffer:
// the output is not trusted to match it) and `crc`, into `out`, at most `limit` bytes. kDamaged
// when the compressed data is malformed, ends early or does not match the checksum (`out` is then
// cleared); kTooLarge when it inflates to more than `limit` bytes.
EntryRead ReadDeflatedEntry(zip_t* archive, zip_uint64_t index, std::uint64_t size, std::uint32_t crc,
                            std::size_t limit, std::string* out);
