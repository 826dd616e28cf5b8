/*
 * Parses an OLE compound file through a ReadAt callback. open() reads the 512-byte header,
 * collects the FAT's sector numbers from the header and the DIFAT chain, loads the whole FAT and
 * decodes the directory into entries_. stream() then follows a stream's chain through the FAT or,
 * for streams below the mini cutoff, through the mini FAT over the root entry's mini stream, which
 * it loads on first need. Every walk goes through chain(), which reads whole sectors and stops at
 * the end marker, an index outside its table, a short read or the byte limit. stream() needs
 * open() to have returned true, since it reads entries_[0].
 */
#include "platform/compound_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

// Caps that keep a hostile header from making the walk slow or large.
constexpr uint32_t kMaxSectors = 1u << 22;  // 2 GiB of 512-byte sectors, 16 GiB of 4 KiB ones
constexpr size_t kMaxDirectoryEntries = 1u << 16;
constexpr size_t kMaxMiniStream = 64u << 20;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;

const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

}  // namespace

uint16_t LittleEndian16(std::string_view s, size_t at) {
  return at + 2 <= s.size() ? static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                                                     static_cast<unsigned char>(s[at + 1]) << 8)
                            : 0;
}

uint32_t LittleEndian32(std::string_view s, size_t at) {
  return at + 4 <= s.size()
             ? static_cast<uint32_t>(LittleEndian16(s, at)) | static_cast<uint32_t>(LittleEndian16(s, at + 2)) << 16
             : 0;
}

bool CompoundFile::open() {
  header_ = read_(0, 512);
  if (header_.size() < 512 || std::memcmp(header_.data(), kSignature, 8) != 0) return false;
  int shift = LittleEndian16(header_, 0x1E);
  if (shift != 9 && shift != 12) return false;
  sector_size_ = 1u << shift;
  if (LittleEndian16(header_, 0x20) != 6) return false;  // 64-byte mini sectors
  mini_cutoff_ = LittleEndian32(header_, 0x38);
  // The FAT's sectors: 109 in the header, the rest in the DIFAT chain.
  std::vector<uint32_t> fat_sectors;
  // Caps the count at the FAT sectors needed to cover kMaxSectors entries, plus one: with 512-byte
  // sectors of 128 entries each, 4194304 / 128 + 1 = 32769.
  uint32_t fat_count = std::min(LittleEndian32(header_, 0x2C), kMaxSectors / (sector_size_ / 4) + 1);
  for (int i = 0; i < 109 && fat_sectors.size() < fat_count; ++i)
    fat_sectors.push_back(LittleEndian32(header_, 0x4C + 4 * i));
  uint32_t difat = LittleEndian32(header_, 0x44);
  // Each DIFAT sector lists sector_size_/4 - 1 FAT sectors and ends with the next DIFAT sector's
  // number; a number at or past kMaxSectors, such as the end marker, ends the walk, and n bounds a
  // chain that loops.
  for (uint32_t n = 0; difat < kMaxSectors && fat_sectors.size() < fat_count && n < fat_count; ++n) {
    std::string s = sector(difat);
    if (s.size() < sector_size_) return false;
    for (uint32_t i = 0; i + 1 < sector_size_ / 4 && fat_sectors.size() < fat_count; ++i)
      fat_sectors.push_back(LittleEndian32(s, 4 * i));
    difat = LittleEndian32(s, sector_size_ - 4);
  }
  for (uint32_t fs : fat_sectors) {
    if (fs >= kMaxSectors) break;
    std::string s = sector(fs);
    for (uint32_t i = 0; i < s.size() / 4; ++i) fat_.push_back(LittleEndian32(s, 4 * i));
  }
  std::string dir = chain(fat_, LittleEndian32(header_, 0x30), kMaxDirectoryEntries * 128, false);
  for (size_t at = 0; at + 128 <= dir.size(); at += 128) {
    Entry e;
    // The length is in bytes; capping it at 64 keeps the name inside the entry's first 64 bytes,
    // and a zero unit ends it sooner.
    size_t name_bytes = std::min<size_t>(LittleEndian16(dir, at + 0x40), 64);
    for (size_t i = 0; i + 1 < name_bytes; i += 2) {
      char16_t c = LittleEndian16(dir, at + i);
      if (c == 0) break;
      e.name += c;
    }
    e.type = static_cast<unsigned char>(dir[at + 0x42]);
    e.start = LittleEndian32(dir, at + 0x74);
    e.size = LittleEndian32(dir, at + 0x78);
    // The high half of the size is read only for 4096-byte sectors; with 512-byte sectors it is
    // ignored.
    if (sector_size_ == 4096) e.size |= static_cast<uint64_t>(LittleEndian32(dir, at + 0x7C)) << 32;
    entries_.push_back(std::move(e));
  }
  // The first entry must be the root (type 5), because stream() takes the mini stream from it.
  return !entries_.empty() && entries_[0].type == 5;
}

const CompoundFile::Entry* CompoundFile::find(std::u16string_view name) const {
  auto upper = [](char16_t c) { return c >= 'a' && c <= 'z' ? static_cast<char16_t>(c - 32) : c; };
  for (const Entry& e : entries_) {
    if (e.type != 2 || e.name.size() != name.size()) continue;
    if (std::equal(name.begin(), name.end(), e.name.begin(), [&](char16_t a, char16_t b) { return upper(a) == upper(b); }))
      return &e;
  }
  return nullptr;
}

std::string CompoundFile::stream(const Entry& e, size_t limit) {
  size_t want = static_cast<size_t>(std::min<uint64_t>(e.size, limit));
  if (e.size >= mini_cutoff_) return chain(fat_, e.start, want, false);
  // Small streams live in the mini stream, which is the root entry's stream.
  if (mini_fat_.empty()) {
    std::string mf = chain(fat_, LittleEndian32(header_, 0x3C), kMaxSectors, false);
    for (size_t i = 0; i + 4 <= mf.size(); i += 4) mini_fat_.push_back(LittleEndian32(mf, i));
    // A mini chain that points past the capped mini stream stops there.
    mini_stream_ = chain(fat_, entries_[0].start, static_cast<size_t>(std::min<uint64_t>(entries_[0].size, kMaxMiniStream)), false);
  }
  return chain(mini_fat_, e.start, want, true);
}

// The header fills sector slot 0, so sector n starts one sector further on: sector 0 is at byte
// 512 with 512-byte sectors and at byte 4096 with 4096-byte ones.
std::string CompoundFile::sector(uint32_t n) { return read_((static_cast<uint64_t>(n) + 1) * sector_size_, sector_size_); }

std::string CompoundFile::chain(const std::vector<uint32_t>& table, uint32_t start, size_t limit, bool mini) {
  // A chain that comes back to one of its sectors is damage: nothing of it is used.
  std::string out;
  size_t unit = mini ? 64 : sector_size_;
  // Each table index can be visited once, so a chain is never longer than its table.
  std::vector<bool> seen(table.size());
  uint32_t at = start;
  while (at != kEndOfChain && at < table.size() && out.size() < limit) {
    if (seen[at]) return std::string();
    seen[at] = true;
    if (mini) {
      size_t offset = static_cast<size_t>(at) * unit;
      if (offset + unit > mini_stream_.size()) break;
      out.append(mini_stream_, offset, unit);
    } else {
      std::string s = sector(at);
      if (s.size() < unit) break;
      out += s;
    }
    at = table[at];
  }
  // Whole sectors overshoot: a limit of 1000 with 512-byte sectors reads two sectors, 1024 bytes,
  // cut back to 1000.
  if (out.size() > limit) out.resize(limit);
  return out;
}

CompoundFile::ReadAt ReadFromFile(const std::string& path) {
  // Shared, so every copy of the returned function uses the one stream, which stays open while any
  // copy lives.
  auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
  return [in](uint64_t offset, size_t size) {
    // A stream that failed without reaching end of file reads nothing; the end-of-file state a
    // short read leaves is cleared below so the next seek works.
    if (!*in && !in->eof()) return std::string();
    std::string out(size, '\0');
    in->clear();
    in->seekg(static_cast<std::streamoff>(offset));
    in->read(out.data(), static_cast<std::streamsize>(size));
    out.resize(static_cast<size_t>(std::max<std::streamsize>(0, in->gcount())));
    return out;
  };
}

CompoundFile::ReadAt ReadFromBytes(std::string_view data) {
  // Only the view is captured, so the bytes must outlive every use of the returned function;
  // substr clamps a size that runs past the end.
  return [data](uint64_t offset, size_t size) {
    if (offset >= data.size()) return std::string();
    return std::string(data.substr(static_cast<size_t>(offset), size));
  };
}
