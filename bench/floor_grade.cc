// The floor as a whole process: libzip and pugixml read the parts a grader needs and walk the values
// it compares (floor_readers.h), nothing resolved or kept. whole_process_bench.py runs it side by
// side with quizhost-grade.
//
// usage: floor_grade docx|xlsx FILE      prints the checksum of what it read; exit 1 when unreadable
#include <cstdio>
#include <cstring>

#include "floor_readers.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "docx") != 0 && std::strcmp(argv[1], "xlsx") != 0)) {
    std::fprintf(stderr, "usage: floor_grade docx|xlsx FILE\n");
    return 2;
  }
  long long sum = std::strcmp(argv[1], "docx") == 0 ? floor_reader::ReadDocx(argv[2]) : floor_reader::ReadXlsx(argv[2]);
  std::printf("%lld\n", sum);
  return sum < 0 ? 1 : 0;
}
