#include <malloc.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Keep a megabyte of slack at the top of the heap. Without it a test that allocates and frees a
  // block in a loop (libzip writing thousands of entries does) moves the heap's end with every round,
  // and on a virtual machine each of those system calls is dear: one such test took 6 s instead of 0.3.
#ifdef M_TOP_PAD  // glibc's; Windows' heap has no such setting
  mallopt(M_TOP_PAD, 1 << 20);
#endif
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
