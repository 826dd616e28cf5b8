/* The least a grading process can do: open the package and inflate the parts a grader reads, with
 * nothing parsed. whole_process_bench.py holds `quizhost-grade grade` on the demo answers against it
 * to show what process start-up and everything else cost.
 *
 * usage: open_inflate FILE PART...      prints the bytes inflated (a part the package lacks is skipped,
 *                                       as the models skip it); exit 1 when the package cannot be opened */
#include <stdio.h>
#include <stdlib.h>

#include <zip.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: open_inflate FILE PART...\n");
    return 2;
  }
  int error = 0;
  zip_t* archive = zip_open(argv[1], ZIP_RDONLY, &error);
  if (!archive) return 1;
  long long total = 0;
  for (int i = 2; i < argc; ++i) {
    zip_stat_t st;
    zip_file_t* file = zip_stat(archive, argv[i], 0, &st) == 0 ? zip_fopen(archive, argv[i], 0) : NULL;
    if (!file) continue;
    char* data = malloc(st.size + 1);
    zip_int64_t got = data ? zip_fread(file, data, st.size) : -1;
    if (got > 0) total += got;
    free(data);
    zip_fclose(file);
  }
  zip_discard(archive);
  printf("%lld\n", total);
  return 0;
}
