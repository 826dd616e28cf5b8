// Read-only access to an OLE compound file ([MS-CFB]), the container of the binary Office formats
// and of encrypted Office Open XML packages: its stream entries and the bytes of a stream. Every
// chain walk is bounded, so a damaged or hostile file ends the walk instead of looping.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CompoundFile {
 public:
  struct Entry {
    std::u16string name;
    int type = 0;  // 1 storage, 2 stream, 5 root
    uint32_t start = 0;
    uint64_t size = 0;
  };
  // Reads `size` bytes at `offset`; fewer at the end of the file.
  using ReadAt = std::function<std::string(uint64_t offset, size_t size)>;

  explicit CompoundFile(ReadAt read) : read_(std::move(read)) {}
  // Reads the header, the allocation table and the directory; false when the bytes are not a
  // compound file or its directory cannot be read.
  bool open();
  // The stream entry called `name` (compared without case for ASCII), or nullptr.
  const Entry* find(std::u16string_view name) const;
  // The first `limit` bytes of a stream.
  std::string stream(const Entry& e, size_t limit);

 private:
  std::string sector(uint32_t n);
  std::string chain(const std::vector<uint32_t>& table, uint32_t start, size_t limit, bool mini);

  ReadAt read_;
  std::string header_;
  uint32_t sector_size_ = 512;
  uint32_t mini_cutoff_ = 4096;
  std::vector<uint32_t> fat_, mini_fat_;
  std::string mini_stream_;
  std::vector<Entry> entries_;
};

// Little-endian integers of a byte string; 0 past its end.
uint16_t LittleEndian16(std::string_view s, size_t at);
uint32_t LittleEndian32(std::string_view s, size_t at);

// A ReadAt over a file (kept open by the returned function) or over bytes in memory.
CompoundFile::ReadAt ReadFromFile(const std::string& path);
CompoundFile::ReadAt ReadFromBytes(std::string_view data);
