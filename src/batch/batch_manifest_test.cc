/*
 * Checks the manifest reader. ParseBatchLine turns one JSON line into a BatchItem, or into an item
 * whose error names the line. ReadManifest reads a whole stream and skips blank lines. It marks a
 * repeated id and keeps only the items of a shard that earlier results do not already cover.
 * ParseShard is checked against the texts it refuses.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "batch/batch_manifest.h"

namespace {

TEST(BatchManifest, EachLineIsAnItemOrSaysWhyNot) {
  struct Case {
    const char* line;
    const char* error;  // "" for a good item
  } cases[] = {
      {R"({"id": "a", "kind": "word", "candidate": "a.docx", "criteria": "c.ini"})", ""},
      {R"({"id": 7, "kind": "windows", "criteria": "c.ini"})", ""},
      {R"({"id": "a", "kind": "word", "candidate": "a.docx"})", "line 3: \"criteria\" is missing"},
      {R"({"kind": "word", "candidate": "a.docx", "criteria": "c.ini"})", "line 3: \"id\" (a string or an integer) is missing"},
      {R"({"id": "a", "kind": "ppt", "candidate": "a", "criteria": "c.ini"})", "line 3: unknown kind \"ppt\" (word, excel or windows)"},
      {R"({"id": "a", "kind": "windows", "candidate": "x", "criteria": "c.ini"})", "line 3: a windows task has no \"candidate\""},
      {R"({"id": "a", "kind": "word", "criteria": "c.ini"})", "line 3: \"candidate\" is missing"},
      {R"({"id": "a", "kind": 3, "criteria": "c.ini"})", "line 3: \"kind\" must be a string"},
      {R"({"id": "a", "kind": "word",)", "line 3: not a JSON object"},
      {R"([1, 2])", "line 3: not a JSON object"},
  };
  for (const Case& c : cases) {
    BatchItem item = ParseBatchLine(c.line, 3);
    EXPECT_EQ(item.error, c.error) << c.line;
    EXPECT_EQ(item.line, 3);
  }
  BatchItem raw = ParseBatchLine("{\"id\": \"r\", \"kind\": \"word\", \"candidate\": \"a\xff.docx\", \"criteria\": \"c.ini\"}", 1);
  EXPECT_EQ(raw.error, "");
  EXPECT_EQ(raw.candidate, "a\xff.docx");  // bytes that are not UTF-8 reach the path unchanged
}

TEST(BatchManifest, ShardsResumeAndRepeatedIds) {
  std::string manifest =
      "{\"id\": \"a\", \"kind\": \"windows\", \"criteria\": \"1.ini\"}\r\n"
      "\n"
      "{\"id\": \"b\", \"kind\": \"windows\", \"criteria\": \"2.ini\"}\n"
      "  \t\n"
      "{\"id\": \"a\", \"kind\": \"windows\", \"criteria\": \"3.ini\"}\n"
      "not json\n";
  // Names each item by its id as JSON text, or by "L" and its line when it has none, so one string
  // shows which items came through and in what order.
  auto ids = [](const std::vector<BatchItem>& items) {
    std::string out;
    for (const BatchItem& item : items) out += (item.id_json.empty() ? "L" + std::to_string(item.line) : item.id_json) + " ";
    return out;
  };
  std::istringstream whole(manifest);
  std::vector<BatchItem> all = ReadManifest(whole, Shard{}, ResultsSoFar{});
  EXPECT_EQ(ids(all), "\"a\" \"b\" L5 L6 ");
  EXPECT_EQ(all[2].error, "line 5: the id \"a\" came before");
  std::string error;
  std::istringstream second(manifest);
  EXPECT_EQ(ids(ReadManifest(second, *ParseShard("2/2", &error), ResultsSoFar{})), "\"b\" L6 ");
  ResultsSoFar so_far;
  so_far.ids = {"\"a\""};
  so_far.lines = {6};
  std::istringstream resumed(manifest);
  EXPECT_EQ(ids(ReadManifest(resumed, Shard{}, so_far)), "\"b\" L5 ");
  // Each refused text must appear in the error, so the message shows which shard argument was
  // wrong.
  for (const char* bad : {"0/2", "3/2", "1/0", "a/b", "1/", "/2", "1/2x", "2"}) {
    EXPECT_FALSE(ParseShard(bad, &error)) << bad;
    EXPECT_NE(error.find(bad), std::string::npos);
  }
}

}  // namespace
