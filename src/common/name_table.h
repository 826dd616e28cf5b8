// A hash index of names that the caller keeps: used for the sections and keys of an INI file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Names of one kind (the sections of an INI file, or the keys of one section) in an
// open-addressing table of (hash, index) slots. The names stay with the caller, who says how two
// names compare: a probe reads the slots, which lie side by side, and asks `is_name(index)` only
// when a slot's whole hash matches.
class NameTable {
 public:
  // The index stored under the name of `hash` for which `is_name` holds, or -1.
  template <typename IsName>
  int find(std::uint64_t hash, IsName is_name) const {
    if (slots_.empty()) return -1;
    const std::uint32_t short_hash = static_cast<std::uint32_t>(hash);
    for (std::size_t i = hash & mask(); slots_[i].index >= 0; i = (i + 1) & mask())
      if (slots_[i].hash == short_hash && is_name(slots_[i].index)) return slots_[i].index;
    return -1;
  }
  // Room for `count` names without growing.
  void reserve(std::size_t count) {
    std::size_t size = 8;
    while (size < count * 2) size *= 2;
    if (size > slots_.size()) rehash(size);
  }
  // Stores `index` under its name's `hash` unless the name is there already (the first one wins).
  template <typename IsName>
  bool add(std::uint64_t hash, int index, IsName is_name) {
    if (find(hash, is_name) >= 0) return false;
    if ((used_ + 1) * 2 > slots_.size()) grow();
    std::size_t i = hash & mask();
    while (slots_[i].index >= 0) i = (i + 1) & mask();
    slots_[i] = {static_cast<std::uint32_t>(hash), index};
    ++used_;
    return true;
  }

 private:
  // The low half of the hash, which also picks the slot (tables stay far below 2^32 slots): a slot
  // of eight bytes keeps a large table's probes in fewer cache lines and pages.
  struct Slot {
    std::uint32_t hash = 0;
    std::int32_t index = -1;
  };
  std::size_t mask() const { return slots_.size() - 1; }
  void grow() { rehash(std::max<std::size_t>(8, slots_.size() * 2)); }
  void rehash(std::size_t size) {
    std::vector<Slot> old(size);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.index < 0) continue;
      std::size_t i = slot.hash & mask();
      while (slots_[i].index >= 0) i = (i + 1) & mask();
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  std::size_t used_ = 0;
};
