// Writing a whole buffer to a file descriptor (Linux): the one loop the platform's writers share.
#pragma once

#include <cstddef>

// Writes all `size` bytes of `data` to `fd`, again after an interrupted or short write; false when
// a write fails or writes nothing.
bool WriteAllToFd(int fd, const char* data, std::size_t size);
