// A system library opened on first use instead of linked, so that a program that never needs it never
// loads it (nor what it pulls in): the HTTP client and the shell-link reader open theirs this way.
#pragma once

#include <type_traits>

// Opens the library `name` (a soname such as "libcurl.so.4") for the process's life and binds its
// functions by name; complete() tells whether the library and every function bound were found.
class SharedLibrary {
 public:
  explicit SharedLibrary(const char* name);

  template <typename Function>
  void bind(Function& function, const char* symbol) {
    static_assert(std::is_pointer_v<Function>);
    void* address = find(symbol);
    complete_ = complete_ && address != nullptr;
    function = reinterpret_cast<Function>(address);
  }
  bool complete() const { return complete_; }

 private:
  void* find(const char* symbol) const;

  void* handle_;
  bool complete_;
};
