#include "ooxml/deflated_entry.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "ooxml/crc32.h"
#include "platform/read_whole.h"

namespace {

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The compressed bytes are read in pieces of this size; the output goes straight into the result.
constexpr std::size_t kInputPiece = 64 * 1024;

}  // namespace

EntryRead ReadDeflatedEntry(zip_t* archive, zip_uint64_t index, std::uint64_t size, std::uint32_t crc,
                            std::size_t limit, std::string* out) {
  std::unique_ptr<zip_file_t, ZipFileCloser> raw(zip_fopen_index(archive, index, ZIP_FL_COMPRESSED));
  if (!raw) return EntryRead::kDamaged;
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return EntryRead::kDamaged;  // raw Deflate, no header
  std::unique_ptr<z_stream, int (*)(z_stream*)> end_stream(&stream, inflateEnd);
  // Not filled with zeros first: a part's compressed bytes are mostly a small part of the piece.
  auto input = std::make_unique_for_overwrite<unsigned char[]>(kInputPiece);
  bool input_ended = false;
  bool stream_ended = false;
  // Gives up to `room` inflated bytes at `buffer`: 0 once the Deflate stream has ended, -1 when the
  // data is malformed or ends before the stream does.
  auto inflate_into = [&](char* buffer, std::size_t room) -> long long {
    if (stream_ended) return 0;
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = static_cast<uInt>(std::min<std::size_t>(room, UINT_MAX));
    const uInt wanted = stream.avail_out;
    while (stream.avail_out > 0) {
      if (stream.avail_in == 0 && !input_ended) {
        zip_int64_t n = zip_fread(raw.get(), input.get(), kInputPiece);
        if (n < 0) return -1;
        input_ended = n == 0;
        stream.next_in = input.get();
        stream.avail_in = static_cast<uInt>(n);
      }
      int status = inflate(&stream, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        stream_ended = true;
        break;
      }
      // No progress with all the input used: the data ends before its stream does.
      if (status == Z_BUF_ERROR && input_ended && stream.avail_in == 0) return -1;
      if (status != Z_OK && status != Z_BUF_ERROR) return -1;
    }
    return static_cast<long long>(wanted - stream.avail_out);
  };
  bool complete = true;
  if (!ReadWhole(size, limit, out, &complete, inflate_into)) return EntryRead::kDamaged;
  if (!complete) return EntryRead::kTooLarge;
  if (Crc32(0, reinterpret_cast<const unsigned char*>(out->data()), out->size()) != crc) {
    out->clear();
    return EntryRead::kDamaged;
  }
  return EntryRead::kRead;
}
