// quizhost-grade grade excel and inspect, run as the built program.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <zip.h>

#include "common/text.h"
#include "platform/code_page.h"
#include "cli/tool_test_support.h"

extern char** environ;

namespace {

std::string ExcelFixture(const std::string& name) { return std::string(QUIZHOST_SOURCE_DIR) + "/tests/fixtures/excel/" + name; }

class ExcelTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(std::string(QUIZHOST_BINARY_DIR) + "/tools/quizhost-grade"))
        << "build the quizhost-grade target first";
  }
};

TEST_F(ExcelTool, GradesWithFeedbackTextsBesideTheCriteria) {
  TempDir root;
  WriteFile(root / "score/info/excel.ini", "[msg]\ntitle=T\n");
  WriteFile(root / "score/excel/q.ini",
            Utf8ToGbk("[msg]\npath=excel.ini\n[items]\ntitle=1\n[title]\nrow_num=1\ncol_num=1\ncontent=别的\n"
                      "[gloal]\nrow=6\n[score]\nall_score=4\ngloal_row=1\n"));
  ToolRun run = RunGradeTool({"grade", "excel", ExcelFixture("exam.xlsx"), root / "score/excel/q.ini", "--json"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"status\": 0, \"full_mark\": 4, \"score\": 1, \"done\": false, \"feedback\": \"标题行T<br>\"}\n");
}

TEST_F(ExcelTool, ErrorsExitWithTwo) {
  TempDir root;
  WriteFile(root / "q.ini", "[items]\ntitle=1\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"grade", "excel", ExcelFixture("truncated.xlsx"), root / "q.ini"},
        std::vector<std::string>{"grade", "excel", ExcelFixture("exam.xlsx"), root / "q.ini"},  // no row_num
        std::vector<std::string>{"grade", "excel", ExcelFixture("exam.xlsx")},
        std::vector<std::string>{"inspect", ExcelFixture("not_a_zip.xlsx")}}) {
    ToolRun run = RunGradeTool(args);
    EXPECT_EQ(run.exit_code, 2) << args.back();
    EXPECT_FALSE(run.err.empty());
  }
  // A missing file is a status, not an error.
  ToolRun run = RunGradeTool({"grade", "excel", ExcelFixture("absent.xlsx"), root / "q.ini"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("status: -2"), std::string::npos);
}

TEST_F(ExcelTool, InspectShowsTheCriteriaForms) {
  ToolRun run = RunGradeTool({"inspect", ExcelFixture("model.xlsx")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const char* line : {"used range: B2:L9\n", "row=8\ncol=11\n", "B2: text=销售统计表\n",
                           "    merge=-1 align=-4108 v_align=-4108\n",
                           "    font=黑体 size=16 color=0000ff bold=-1 italic=0 underline=-4142\n",
                           "top=1,2,ff0000", "colorindex=20 pattern=1\n", "C_width=26.250000\n", "type=3\n",
                           "series_2=支出\n", "series_formula_1==SERIES(数据!K2,数据!$J$3:$J$5,数据!$K$3:$K$5,1)\n",
                           "data_label=1\nhas_legend=1\ndata_table=0\ntitle=收支\n"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
}

// A one-sheet workbook written with libzip: `num_fmts` are numFmt elements, cell format k (from 1)
// uses the k-th id of `xf_formats`.
void WriteInspectedWorkbook(const std::string& path, const std::string& num_fmts, const std::vector<int>& xf_formats,
                            const std::string& sheet_data, const std::string& shared_strings = "<sst/>") {
  const std::string ns = "xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::string xfs = "<xf numFmtId='0'/>";
  for (int id : xf_formats) xfs += "<xf numFmtId='" + std::to_string(id) + "'/>";
  std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/workbook.xml", "<workbook " + ns + " xmlns:r='" + rel + "'><sheets><sheet name='S' sheetId='1' r:id='rId1'/>"
                          "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
       "<Relationship Id='rId1' Type='" + rel + "/worksheet' Target='worksheets/sheet1.xml'/>"
       "<Relationship Id='rId2' Type='" + rel + "/styles' Target='styles.xml'/>"
       "<Relationship Id='rId3' Type='" + rel + "/sharedStrings' Target='sharedStrings.xml'/></Relationships>"},
      {"xl/styles.xml", "<styleSheet " + ns + "><numFmts>" + num_fmts + "</numFmts><cellXfs>" + xfs +
                            "</cellXfs></styleSheet>"},
      {"xl/sharedStrings.xml", shared_strings},
      {"xl/worksheets/sheet1.xml", "<worksheet " + ns + "><sheetData>" + sheet_data + "</sheetData></worksheet>"}};
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, data] : parts)
    zip_file_add(zip, name.c_str(), zip_source_buffer(zip, data.data(), data.size(), 0), ZIP_FL_OVERWRITE);
  ASSERT_EQ(zip_close(zip), 0);
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(ExcelTool, InspectListsEachFormatCodeOnce) {
  TempDir dir;
  std::string rows;
  for (int r = 1; r <= 30; ++r)
    rows += "<row r='" + std::to_string(r) + "'><c r='A" + std::to_string(r) + "' s='1'><v>1.5</v></c><c r='B" +
            std::to_string(r) + "' s='2'><v>2</v></c></row>";
  WriteInspectedWorkbook(dir / "w.xlsx", "<numFmt numFmtId='164' formatCode='0.000'/>", {164, 10}, rows);
  ToolRun run = RunGradeTool({"inspect", dir / "w.xlsx"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("[numfmts]\n1=0.000\n2=0.00%\n"), std::string::npos) << run.out.substr(0, 400);
  EXPECT_EQ(Occurrences(run.out, "    numfmt=1\n"), 30u);
  EXPECT_EQ(Occurrences(run.out, "    numfmt=2\n"), 30u);
  EXPECT_EQ(Occurrences(run.out, "0.000"), 1u);
  EXPECT_NE(run.out.find("A1: text=1.500\n"), std::string::npos);
}

// Hostile workbooks: inspect refuses them or writes a bounded listing that says what it cut.
TEST_F(ExcelTool, InspectOutputIsBounded) {
  TempDir dir;
  // A shared string of 150,000 runs used by 2,000 cells.
  std::string runs = "<sst><si>";
  for (int i = 0; i < 150000; ++i) runs += "<r><t>ab</t></r>";
  runs += "</si></sst>";
  std::string rows;
  for (int r = 1; r <= 2000; ++r) rows += "<row r='" + std::to_string(r) + "'><c r='A" + std::to_string(r) + "' t='s'><v>0</v></c></row>";
  WriteInspectedWorkbook(dir / "runs.xlsx", "", {}, rows, runs);
  ToolRun run = RunGradeTool({"inspect", dir / "runs.xlsx"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_LT(run.out.size(), 5u << 20);
  EXPECT_EQ(Occurrences(run.out, "    ; text cut: 299000 more bytes not shown\n"), 2000u);

  // 20,000 cells of long texts: the listing stops at its cap and says where.
  std::string many;
  for (int r = 1; r <= 2000; ++r) {
    many += "<row r='" + std::to_string(r) + "'>";
    for (int c = 0; c < 10; ++c) many += "<c r='" + std::string(1, static_cast<char>('A' + c)) + std::to_string(r) + "' t='s'><v>0</v></c>";
    many += "</row>";
  }
  WriteInspectedWorkbook(dir / "many.xlsx", "", {}, many, "<sst><si><t>" + std::string(900, 'x') + "</t></si></sst>");
  run = RunGradeTool({"inspect", dir / "many.xlsx"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_LT(run.out.size(), 5u << 20);
  EXPECT_NE(run.out.find("; output cut after "), std::string::npos);

  // Format codes beyond Excel's limits: the workbook is refused as damaged.
  WriteFile(dir / "q.ini", "[items]\ntitle=1\n[title]\nrow_num=1\ncol_num=1\n[score]\nall_score=1\n");
  for (const std::string& code : {std::string(3'900'000, '0'), std::string(64 * 1024, '#')}) {
    WriteInspectedWorkbook(dir / "code.xlsx", "<numFmt numFmtId='164' formatCode='" + code + "'/>", {164},
                           "<row r='1'><c r='A1' s='1'><v>1</v></c></row>");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"inspect", dir / "code.xlsx"},
          std::vector<std::string>{"grade", "excel", dir / "code.xlsx", dir / "q.ini"}}) {
      run = RunGradeTool(args);
      EXPECT_EQ(run.exit_code, 2);
      EXPECT_NE(run.err.find("damaged"), std::string::npos) << run.err;
      EXPECT_TRUE(run.out.empty());
    }
  }
}

}  // namespace
