// GradeWordDocument on a realistic candidate document (a title, ten paragraphs, a 5 x 4 table and a
// picture; tests/fixtures/word/candidate.docx, made by python-docx) with a criteria file that uses
// every check, side by side with a python-docx script that opens the same file and reads the same
// paragraph and cell properties (bench/word_grader_python_docx.py, run by /usr/bin/python3). The
// grader's counters give the peak heap of one run against the size of the document's XML parts.
// BM_StyleSheetOutline holds the two readings of a style sheet's outline side by side on the demo
// answer's sheet (Word's whole gallery, 349 KB): the plain one, 64 bytes a step, and the walk tag by
// tag that every other sheet takes.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include <pugixml.hpp>

#include "common/text.h"
#include "graders/word/grade_word.h"
#include "docx/style_sheet_scan.h"
#include "docx/word_automation.h"
#include "ooxml/package.h"
#include "platform/code_page.h"
#include "platform/process.h"

namespace {

std::atomic<long long> g_live{0}, g_peak{0};

// Heap accounting for the peak-memory counter: every block carries its size in front.
void* CountedAllocate(std::size_t n) {
  void* p = std::malloc(n + 16);
  if (!p) return nullptr;
  *static_cast<std::size_t*>(p) = n;
  long long live = g_live += static_cast<long long>(n);
  long long peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(p) + 16;
}
void CountedFree(void* p) {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  g_live -= static_cast<long long>(*reinterpret_cast<std::size_t*>(base));
  std::free(base);
}

}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  void* p = CountedAllocate(n);
  if (!p) throw std::bad_alloc();
  return p;
}
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }

namespace {

const std::string kSource = QUIZHOST_SOURCE_DIR;
const std::string kCandidate = kSource + "/tests/fixtures/word/candidate.docx";

const char kCriteria[] =
    "[score]\nall_score=100\n[msg]\npath=m.ini\n"
    "[table]\ncolumn=4\nrow=5\nb_color=0\nb_width=4\nscore_column=1\nscore_row=1\nscore_color=1\nscore_width=1\n"
    "[row]\ncheck=1\n1_text=项目0\n1_bold=0\n1_size=11.000000\n1_score=2\n"
    "[column]\ncheck=2\n2_alignment=0\n2_score=2\n"
    "[cell]\ncheck=2-3,3-4,5-1\n"
    "[rc2-3]\ntext=12\nsize=11.000000\nname=Cambria\ncolor=ff000000\nbold=0\nitalic=0\nalignment=0\n"
    "texture=0\ntexture_bgp=0\ntexture_fgp=0\nwidth=108.000000\nheight=9999999.000000\nscore_text=1\n"
    "[rc3-4]\ntext=23\nscore_text=1\n[rc5-1]\ntext=40\nscore_text=1\n"
    "[paragraph]\ntitle=1\nnum=12\nscore_num=2\np1=计算机基础\np2=第1节\np3=第2节\np4=插图\n"
    "[p1]\nsize=18.000000\nkerning=0.000000\nspacing=0.000000\nfontname=黑体\nemboss=0\ncolor=ff000000\n"
    "leftindent=0.000000\nrightindent=0.000000\nalignment=1\nspaceafter=10.000000\nspacebefore=0.000000\n"
    "linespace=13.800000\nfirstlineindent=0.000000\nwcount=18\nscaling=100\nunderline=0\ntexture=0\n"
    "texture_bgp=0\ntexture_fgp=0\nbold=-1\nitalic=0\ntoken=计算机\ntokennumber=1\npicture=1\nitemindex=1\n"
    "pheight=72.000000\npwidth=144.000000\npbrightless=0.500000\n"
    "score_size=1\nscore_kerning=1\nscore_spacing=1\nscore_fontname=1\nscore_emboss=1\nscore_color=1\n"
    "score_leftindent=1\nscore_rightindent=1\nscore_alignment=1\nscore_spaceafter=1\nscore_linespace=1\n"
    "score_firstlineindent=1\nscore_wcount=1\nscore_scaling=1\nscore_underline=1\nscore_texture=1\n"
    "score_texture_bgp=1\nscore_texture_fgp=1\nscore_bold=1\nscore_italic=1\nscore_tokennumber=1\n"
    "score_itenindex=1\nscore_pheight=1\n";

struct WebRoot {
  std::string root, criteria;
  WebRoot() {
    root = (std::filesystem::temp_directory_path() / ("quizhost-bench-" + std::to_string(getpid()))).string() + "/";
    std::filesystem::create_directories(root + "score/word");
    std::filesystem::create_directories(root + "score/info");
    std::ofstream(root + "score/info/m.ini") << "[msg]\nsize=size\npicture=picture\n";
    criteria = root + "score/word/candidate.ini";
    std::ofstream(criteria, std::ios::binary) << Utf8ToGbk(kCriteria);
  }
  ~WebRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

long long XmlBytes(const std::string& path) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!z) return 0;
  long long total = 0;
  for (const char* part : {"word/document.xml", "word/styles.xml", "word/theme/theme1.xml", "word/settings.xml"}) {
    zip_stat_t st;
    if (zip_stat(z, part, 0, &st) == 0) total += static_cast<long long>(st.size);
  }
  zip_discard(z);
  return total;
}

void BM_GradeWordDocument(benchmark::State& state) {
  pugi::set_memory_management_functions(CountedAllocate, CountedFree);  // XML trees count too
  WebRoot web;
  long long peak = 0;
  int score = 0;
  for (auto _ : state) {
    GradeResult result;
    long long before = g_live.load();
    g_peak = before;
    GradeWordDocument(kCandidate, web.criteria, result, web.root);
    peak = std::max(peak, g_peak.load() - before);
    score = result.score;
    benchmark::DoNotOptimize(result.feedback);
  }
  long long xml = XmlBytes(kCandidate);
  state.counters["score"] = score;
  state.counters["xml_bytes"] = static_cast<double>(xml);
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
  state.counters["peak_per_xml_byte"] = xml ? static_cast<double>(peak) / static_cast<double>(xml) : 0;
}
BENCHMARK(BM_GradeWordDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

// The model alone: open the document and read what the python-docx script reads.
void BM_ReadDocumentModel(benchmark::State& state) {
  for (auto _ : state) {
    auto word = StartWordAutomation(kCandidate);
    word->openAsNewDocument(kCandidate);
    word->selectWholeStory();
    for (int k = 1; k <= word->paragraphCount(); ++k) {
      benchmark::DoNotOptimize(word->paragraphText(k));
      benchmark::DoNotOptimize(word->paragraphFont(k));
      benchmark::DoNotOptimize(word->paragraphFormat(k));
    }
    for (int i = 1; i <= word->tableRowCount(1); ++i)
      for (int j = 1; j <= word->rowCellCount(1, i); ++j) {
        benchmark::DoNotOptimize(word->cellText(1, i, j));
        benchmark::DoNotOptimize(word->cellFont(1, i, j));
        benchmark::DoNotOptimize(word->cellWidth(1, i, j));
      }
    word->quit();
  }
}
BENCHMARK(BM_ReadDocumentModel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PythonDocxScript(benchmark::State& state) {
  std::vector<std::string> argv = {"/usr/bin/python3", kSource + "/bench/word_grader_python_docx.py", kCandidate};
  for (auto _ : state) {
    if (RunProcess(argv, "", 60000) != 0) {
      state.SkipWithError("the python-docx script failed (is python3-docx installed?)");
      break;
    }
  }
}
BENCHMARK(BM_PythonDocxScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_StyleSheetOutline(benchmark::State& state) {
  const std::string xml =
      OpcPackage::OpenFile(kSource + "/tests/fixtures/demo/answers/1.docx").readPart("word/styles.xml");
  auto outline = state.range(0) ? OutlinePlainStyleSheet : OutlineStyleSheetByTags;
  StyleSheetOutline result;
  for (auto _ : state) {
    if (!outline(xml, &result)) {
      state.SkipWithError("the sheet was not outlined");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetLabel(state.range(0) ? "plain" : "tag by tag");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(xml.size()));
}
BENCHMARK(BM_StyleSheetOutline)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
