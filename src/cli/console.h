// Standard output and error of the tool's commands, written through C's stdio with << as on a C++
// stream. The tool keeps no C++ standard streams: setting them up (their locale and its facets)
// costs every process about a quarter of a millisecond before any work, whichever command it runs.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

class Console {
 public:
  explicit Console(std::FILE* file) : file_(file) {}

  Console& operator<<(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), file_);
    return *this;
  }
  Console& operator<<(const char* text) { return *this << std::string_view(text); }
  Console& operator<<(const std::string& text) { return *this << std::string_view(text); }
  Console& operator<<(char c) {
    std::fputc(c, file_);
    return *this;
  }
  // Integers (and bool, as 0 or 1) in decimal, as a stream writes them.
  template <typename T>
    requires std::is_integral_v<T>
  Console& operator<<(T n) {
    return *this << std::to_string(n);
  }
  // Floating-point values are written through the tool's own formats (FormatFloat, StrPrintf).
  Console& operator<<(double) = delete;
  Console& operator<<(float) = delete;

 private:
  std::FILE* file_;
};

inline Console StandardOutput() { return Console(stdout); }
inline Console StandardError() { return Console(stderr); }
