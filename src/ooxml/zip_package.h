// Read-only access to the parts of an Office Open XML package (a zip archive), with limits that keep
// a hostile file from exhausting memory: a cap on the number of entries and on the uncompressed size
// of every part that is read. Every failure throws AutomationError.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct zip;

inline constexpr std::size_t kMaxPartBytes = 64u << 20;
inline constexpr long long kMaxPackageEntries = 10000;

class ZipPackage {
 public:
  // The package in the file at `path`.
  static ZipPackage OpenFile(const std::string& path);
  // The package held in `data` (copied).
  static ZipPackage OpenBuffer(std::string_view data);

  ZipPackage(ZipPackage&& other) noexcept;
  ZipPackage& operator=(ZipPackage&& other) noexcept;
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;
  ~ZipPackage();

  bool has(const std::string& name) const;
  // The uncompressed bytes of part `name` (no leading "/"); throws when it is absent, encrypted,
  // damaged or larger than `limit`.
  std::string read(const std::string& name, std::size_t limit = kMaxPartBytes) const;

 private:
  ZipPackage() = default;
  void checkEntries();

  zip* archive_ = nullptr;
  std::string buffer_;  // backing store of OpenBuffer
};

// Whether the file at `path` starts like a zip archive.
bool LooksLikeZipFile(const std::string& path);
