#include "platform/ini_store.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>

#include "ends_by_itself.h"
#include "test_support.h"

namespace {

std::string Read(const std::string& path, const char* section, const char* key, int size = kIniValueBuffer) {
  std::string buffer(static_cast<size_t>(size), 'X');
  int n = ProfileReadString(path, section, key, "<absent>", buffer.data(), size);
  EXPECT_EQ(static_cast<size_t>(n), std::string(buffer.c_str()).size());
  return buffer.c_str();
}

TEST(Profile, ReadsWithPrivateProfileSemantics) {
  TempDir dir;
  std::string path = dir / "a.ini";
  WriteFile(path,
            "; comment\r\n"
            "orphan=before any section\r\n"
            "[Server]\r\n"
            "  Port  =  10080  \r\n"
            "port=20000\r\n"
            "quoted=\"  spaced  \"\r\n"
            "single='x'\r\n"
            "half=\"x\r\n"
            "no equals sign\r\n"
            ";index=commented\r\n"
            "empty=\r\n"
            "[ msg ]\n"
            "text=a=b\n"
            "[server]\n"
            "late=second section of the same name is ignored\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"server", "port", "10080"},            // names without case, first key wins, blanks trimmed
      {"SERVER", "PORT", "10080"},
      {"server", "quoted", "  spaced  "},     // one pair of quotes removed, inner blanks kept
      {"server", "single", "x"},
      {"server", "half", "\"x"},
      {"server", "index", "<absent>"},        // comment lines are not keys
      {"server", "no equals sign", "<absent>"},
      {"server", "empty", ""},
      {"msg", "text", "a=b"},                 // the first "=" splits
      {"server", "late", "<absent>"},         // the first section of a name wins
      {"", "orphan", "<absent>"},
      {"nosuch", "port", "<absent>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(path, c.section, c.key), c.expected) << c.section << "/" << c.key;
  EXPECT_EQ(Read(dir / "missing.ini", "server", "port"), "<absent>");
}

TEST(Profile, CutsValuesToTheBuffer) {
  TempDir dir;
  std::string path = dir / "a.ini";
  WriteFile(path, "[s]\nk=" + std::string(300, 'v') + "\n");
  EXPECT_EQ(Read(path, "s", "k").size(), 259u);
  EXPECT_EQ(Read(path, "s", "k", kIniIndexBuffer).size(), 31u);
}

TEST(Profile, ReadsIntegersLikeThePlatform) {
  TempDir dir;
  std::string path = dir / "a.ini";
  WriteFile(path, "[s]\nplain=42\nsigned=-17\nplus=+8\ntail=12abc\ntext=abc\nblank=\nspaced= 7 \n");
  struct Case {
    const char* key;
    int expected;
  } cases[] = {{"plain", 42}, {"signed", -17}, {"plus", 8}, {"tail", 12}, {"text", 0},
               {"blank", INI_ABSENT}, {"spaced", 7}, {"absent", INI_ABSENT}};
  for (const Case& c : cases) EXPECT_EQ(ProfileReadInt(path, "s", c.key, INI_ABSENT), c.expected) << c.key;
}

TEST(Profile, WriteChangesOnlyTheValueBytes) {
  TempDir dir;
  std::string path = dir / "a.ini";
  const std::string before =
      "; keep me\r\n[other]\r\nport=1\r\n\r\n[Server]\r\n  Port = \"10000\"  ; not a comment\r\nx=y\r\n\r\n[tail]\r\nz=1";
  WriteFile(path, before);
  ASSERT_TRUE(ProfileWriteString(path, "server", "port", "10080"));
  std::string expected = before;
  expected.replace(expected.find("\"10000\"  ; not a comment"), std::string("\"10000\"  ; not a comment").size(), "10080");
  EXPECT_EQ(ReadFile(path), expected);
}

TEST(Profile, WriteCreatesFileSectionAndKey) {
  TempDir dir;
  std::string path = dir / "new.ini";
  ASSERT_TRUE(ProfileWriteString(path, "server", "port", "1"));
  EXPECT_EQ(ReadFile(path), "[server]\nport=1\n");
  ASSERT_TRUE(ProfileWriteString(path, "server", "php_port", "2"));
  ASSERT_TRUE(ProfileWriteString(path, "version", "version", "1.2"));
  EXPECT_EQ(ReadFile(path), "[server]\nport=1\nphp_port=2\n[version]\nversion=1.2\n");

  // A new key goes after the section's last entry, before the blank lines; CRLF files stay CRLF.
  std::string crlf = dir / "crlf.ini";
  WriteFile(crlf, "[a]\r\nk=1\r\n\r\n[b]\r\nm=2");
  ASSERT_TRUE(ProfileWriteString(crlf, "A", "n", "3"));
  ASSERT_TRUE(ProfileWriteString(crlf, "b", "o", "4"));
  EXPECT_EQ(ReadFile(crlf), "[a]\r\nk=1\r\nn=3\r\n\r\n[b]\r\nm=2\r\no=4\r\n");
}

// Writes as an unprivileged user into a folder that user cannot write (root could write anywhere).
bool WriteAsNobody(const std::string& path) {
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
    _exit(ProfileWriteString(path, "s", "k", "new") ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(Profile, FailedWriteLeavesTheOldFile) {
  TempDir dir;
  std::string path = dir / "a.ini";
  WriteFile(path, "[s]\nk=old\n");
  chmod(dir.path().c_str(), 0555);
  chmod(path.c_str(), 0644);
  EXPECT_FALSE(WriteAsNobody(path));
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(ReadFile(path), "[s]\nk=old\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary left
}

TEST(Profile, WriteNeverTruncatesAnOversizedFile) {
  TempDir dir;
  std::string path = dir / "big.ini";
  std::string big = "[s]\nk=1\n" + std::string(17u << 20, ';');
  WriteFile(path, big);
  EXPECT_FALSE(ProfileWriteString(path, "s", "k", "2"));
  EXPECT_EQ(ReadFile(path).size(), big.size());
  EXPECT_EQ(ProfileReadInt(path, "s", "k", -5), 1);  // reads still see the beginning
}

TEST(Profile, BinaryAndFolderPathsGiveDefaults) {
  TempDir dir;
  std::string path = dir / "bin.ini";
  WriteFile(path, std::string("\0\xff[s\0]\nk=\x01\x02\n\0", 12));
  EXPECT_EQ(ProfileReadInt(path, "s", "k", 7), 7);
  EXPECT_EQ(ProfileReadInt(dir.path(), "s", "k", 7), 7);
}

// A FIFO where an INI file should be reads as absent at once and is never written through.
TEST(Profile, FifoReadsAsAbsentWithoutWaiting) {
  TempDir dir;
  std::string path = dir / "pipe.ini";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::optional<int> outcome = EndsByItself([&] {
    char buffer[8];
    bool absent = ProfileReadInt(path, "s", "k", 7) == 7 &&
                  ProfileReadString(path, "s", "k", "d", buffer, sizeof buffer) == 1 && buffer[0] == 'd';
    return absent && !ProfileWriteString(path, "s", "k", "1") ? 0 : 1;
  });
  EXPECT_EQ(outcome, std::optional<int>(0));
}

// Two processes writing different keys of one file at once: every key is kept, and a reader that
// watches meanwhile always finds the key that was there from the start (it never sees a torn file).
TEST(Profile, ConcurrentWritersKeepEveryKey) {
  TempDir dir;
  std::string path = dir / "shared.ini";
  WriteFile(path, "[s]\nbase=1\n");
  constexpr int kKeys = 400;
  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      bool ok = true;
      for (int i = 0; i < kKeys; ++i)
        ok = ProfileWriteString(path, "s", (std::string(1, static_cast<char>('a' + w)) + std::to_string(i)).c_str(),
                                std::to_string(i)) && ok;
      _exit(ok ? 0 : 1);
    }
  }
  int torn_reads = 0;
  for (int running = 2; running > 0;) {
    if (ProfileReadInt(path, "s", "base", -1) != 1) ++torn_reads;
    running = 0;
    for (pid_t pid : writers) running += waitpid(pid, nullptr, WNOHANG) == 0 ? 1 : 0;
  }
  // The loop above reaped the writers; their exit codes are checked through what they wrote.
  EXPECT_EQ(torn_reads, 0);
  int kept = 0;
  for (char prefix : {'a', 'b'})
    for (int i = 0; i < kKeys; ++i)
      kept += ProfileReadInt(path, "s", (std::string(1, prefix) + std::to_string(i)).c_str(), -1) == i ? 1 : 0;
  EXPECT_EQ(kept, 2 * kKeys);
}

class ConfigurationTest : public testing::Test {
 protected:
  TempDir install;
  ScopedEnv env{"QUIZHOST_INSTALL_DIR", install.path()};
  std::string ini = install / "conf/global.ini";
  std::string dist = install / "conf/global.ini-dist";
};

TEST_F(ConfigurationTest, FindsGlobalIni) {
  WriteFile(ini, "[server]\nport=10080\n");
  WriteFile(dist, "[server]\nport=1\n");
  IniFile config;
  EXPECT_EQ(config.status(), kConfigFound);
  EXPECT_EQ(config.path(), ini);
  EXPECT_EQ(config.folder(), install.path());
  int port = 0;
  EXPECT_EQ(config.readInt("server", "port", &port), 1);
  EXPECT_EQ(port, 10080);
}

TEST_F(ConfigurationTest, FallsBackToDistAndWritesThere) {
  WriteFile(dist, "[server]\nport=1\n");
  IniFile config;
  EXPECT_EQ(config.status(), kConfigDistFallback);
  EXPECT_EQ(config.writeInt("server", "port", 10080), 1);
  EXPECT_EQ(ProfileReadInt(dist, "server", "port", 0), 10080);
  EXPECT_FALSE(std::filesystem::exists(ini));
  EXPECT_EQ(config.writeVersion("2.0"), 1);
  EXPECT_EQ(config.readText("version", "version"), "2.0");
}

TEST_F(ConfigurationTest, MissingConfigurationSkipsReadsAndWrites) {
  IniFile config;
  EXPECT_EQ(config.status(), kConfigMissing);
  EXPECT_EQ(config.path(), dist);
  char buffer[8] = "keep";
  EXPECT_EQ(config.readString("server", "index", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "keep");
  int value = 123;
  EXPECT_EQ(config.readInt("server", "port", &value), 0);
  EXPECT_EQ(value, 123);
  EXPECT_EQ(config.writeInt("server", "port", 1), 0);
  EXPECT_EQ(config.writeVersion("1"), 0);
  EXPECT_FALSE(std::filesystem::exists(dist));
}

TEST_F(ConfigurationTest, ExplicitPathAndEmptyPath) {
  WriteFile(ini, "[a]\nb=c\n");
  IniFile criteria(install / "q.ini");
  EXPECT_FALSE(criteria.exists());
  EXPECT_EQ(criteria.folder(), "");
  EXPECT_EQ(criteria.status(), kConfigFound);
  IniFile fallback{std::string()};
  EXPECT_EQ(fallback.path(), ini);
  EXPECT_EQ(fallback.readText("a", "b"), "c");
  int absent = 0;
  fallback.readInt("a", "nope", &absent);
  EXPECT_EQ(absent, INI_ABSENT);
  EXPECT_EQ(fallback.readIntOr("a", "nope", -1712), -1712);
}

TEST_F(ConfigurationTest, EveryReadGoesToDisk) {
  WriteFile(ini, "[server]\nport=1\n");
  IniFile config;
  EXPECT_EQ(config.readIntOr("server", "port", 0), 1);
  WriteFile(ini, "[server]\nport=2\n");
  EXPECT_EQ(config.readIntOr("server", "port", 0), 2);
}

}  // namespace

namespace {

// A snapshot answers every lookup as the profile reader answers it from the same bytes, and keeps
// answering so after the file has changed or gone.
TEST(IniSnapshotTest, AnswersAsTheProfileReaderFromOneRead) {
  TempDir dir;
  std::string path = dir / "c.ini";
  const std::string bytes =
      "k=0\r\n[A]\r\nk = \"1 2\" \r\nk=2\r\n;j=9\r\nn=-12x\r\ne=\r\n[b]\r\nj='5'\r\n[a]\r\nk=3\r\nm=4\r\n"
      "[\xD6\xD0]\r\n\xD6\xD0=z\r\nlong=0123456789\r\n"
      // Names longer than a machine word, and a GBK character whose second byte is a capital.
      "[Long_Section_Name]\r\nParagraph12_Font_Size=5\r\nabcdefgh\x81\x41x=6\r\n";
  WriteFile(path, bytes);
  int reads = 0;
  IniSnapshot snapshot = IniSnapshot::Read(path, [&](const std::string& p, std::string* data) {
    ++reads;
    return ReadIniFileBytes(p, data);
  });
  const std::pair<const char*, const char*> keys[] = {
      {"a", "k"}, {"A", "K"}, {"a", "m"}, {"a", "j"}, {"a", "n"}, {"a", "e"}, {"b", "j"}, {"B", "J"},
      {"", "k"},  {"c", "k"}, {"\xD6\xD0", "\xD6\xD0"}, {"\xD6\xD0", "long"}, {"\xF6\xF0", "\xD6\xD0"}};
  for (const auto& [section, key] : keys) {
    char buffer[8];
    ProfileReadString(path, section, key, "", buffer, sizeof buffer);
    EXPECT_EQ(snapshot.view(section, key, sizeof buffer), std::string(buffer)) << section << "/" << key;
    EXPECT_EQ(snapshot.readIntOr(section, key, -7), ProfileReadInt(path, section, key, -7)) << section << "/" << key;
  }
  // The profile reader answers from the same index, so these are checked against known values.
  const struct {
    const char *section, *key, *value;
  } folded[] = {{"long_section_NAME", "paragraph12_font_SIZE", "5"},
                {"LONG_SECTION_NAME", "ABCDEFGH\x81\x41X", "6"},
                {"long_section_name", "abcdefgh\x81\x61x", ""}};
  for (const auto& f : folded) EXPECT_EQ(snapshot.readText(f.section, f.key), f.value) << f.section << "/" << f.key;
  WriteFile(path, "[a]\nk=changed\n");
  EXPECT_EQ(snapshot.readText("a", "k"), "1 2");
  std::filesystem::remove(path);
  EXPECT_EQ(snapshot.readText("A", "m"), "");
  EXPECT_EQ(snapshot.readText("b", "j"), "5");
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(snapshot.exists());
  EXPECT_FALSE(IniSnapshot::Read(dir / "absent.ini", ReadIniFileBytes).exists());
  EXPECT_EQ(IniSnapshot::Read(dir / "absent.ini", ReadIniFileBytes).readIntOr("a", "k", -3), -3);
}

// Many sections and a section of many keys, with repeats in other letter cases: every key is found
// with its first value and no absent one is.
TEST(IniSnapshotTest, LargeFilesKeepTheFirstValueOfEveryKey) {
  std::string bytes = "[big]\n";
  for (int k = 0; k < 5000; ++k) bytes += "Key" + std::to_string(k) + "=" + std::to_string(k) + "\n";
  for (int k = 0; k < 5000; k += 7) bytes += "KEY" + std::to_string(k) + "=late\n";
  for (int s = 0; s < 2000; ++s) bytes += "[s" + std::to_string(s) + "]\nv=" + std::to_string(s) + "\n";
  bytes += "[BIG]\nkey1=other\nextra=1\n";
  // Sections of 1 to 12 lines, each key written twice in other letter cases, the later line wrong.
  for (int n = 1; n <= 12; ++n) {
    bytes += "[t" + std::to_string(n) + "]\n";
    for (int k = 0; k < n; ++k) bytes += "K" + std::to_string(k) + "=" + std::to_string(k) + "\n";
    for (int k = 0; k < n; ++k) bytes += "k" + std::to_string(k) + "=late\n";
  }
  IniSnapshot snapshot = IniSnapshot::FromBytes("big.ini", bytes);
  for (int n = 1; n <= 12; ++n) {
    IniSnapshot::Section t = snapshot.section("T" + std::to_string(n));
    for (int k = 0; k < n; ++k) EXPECT_EQ(t.readIntOr("k" + std::to_string(k), -1), k) << n << "/" << k;
    EXPECT_EQ(t.readIntOr("k" + std::to_string(n), -1), -1) << n;
    EXPECT_EQ(t.readIntOr("v", -1), -1) << n;
  }
  for (int k = 0; k < 5000; ++k) ASSERT_EQ(snapshot.readIntOr("big", "key" + std::to_string(k), -1), k) << k;
  for (int s = 0; s < 2000; ++s) ASSERT_EQ(snapshot.readIntOr("S" + std::to_string(s), "V", -1), s) << s;
  EXPECT_EQ(snapshot.readIntOr("big", "key5000", -1), -1);
  EXPECT_EQ(snapshot.readIntOr("big", "extra", -1), -1);
  EXPECT_EQ(snapshot.readIntOr("s2000", "v", -1), -1);
}

// A section's key lines in file order with their values as lookups give them, repeats included,
// and none of another section, a repeated section or a comment.
TEST(IniSnapshotTest, ListsTheKeyLinesOfOneSection) {
  // Small sections are read from their bytes when asked, large ones kept as lines: a long comment
  // makes [p1] large.
  const std::string long_comment = ";" + std::string(300, 'c') + "\n";
  using Lines = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* section;
    Lines lines;
  } cases[] = {{"p1", {{"size", "12"}, {"Bold", "-1"}, {"size", "14"}}}, {"P2", {{"x", "1"}}}, {"empty", {}},
               {"absent", {}}};
  for (const std::string& padding : {std::string(), long_comment}) {
    IniSnapshot snapshot = IniSnapshot::FromBytes(
        "k.ini", "top=0\n[p1]\nsize=12\n;bold=1\nBold=\"-1\"\n" + padding +
                     "noequals\n size = 14 \n[p2]\nx=1\n[P1]\nlate=1\n[empty]\n");
    for (const auto& c : cases) {
      Lines seen;
      snapshot.section(c.section).forEachEntry(
          [&](std::string_view key, std::string_view value) { seen.emplace_back(key, value); });
      EXPECT_EQ(seen, c.lines) << c.section << " padded " << padding.size();
    }
    EXPECT_EQ(snapshot.readText("P1", "BOLD"), "-1") << padding.size();
    EXPECT_EQ(snapshot.readText("p1", "late"), "") << padding.size();
    EXPECT_EQ(snapshot.readText("p1", "noequals"), "") << padding.size();
  }
  IniSnapshot snapshot = IniSnapshot::FromBytes(
      "k.ini", "top=0\n[p1]\nsize=12\n;bold=1\nBold=\"-1\"\nnoequals\n size = 14 \n[p2]\nx=1\n[P1]\nlate=1\n[empty]\n");
  // How lines end and begin: a last line without its line end, blanks before a name or a comment,
  // lines of blanks only, a key of no name.
  const struct {
    const char* bytes;
    Lines lines;
  } edges[] = {{"[p1]\nk=v", {{"k", "v"}}},
               {"[p1]\r\n \t;c=1\r\n\t k \t= v w \r\n \r\n\r\n=x\r\nj\r\n", {{"k", "v w"}, {"", "x"}}},
               {"  [p1]  \nk=\n", {{"k", ""}}},
               {"[p1]\nk", {}},
               {"[p1", {}},
               {"[p0]\nk=1\n[p1]", {}}};
  for (const auto& e : edges) {
    Lines seen;
    IniSnapshot::FromBytes("e.ini", e.bytes).section("p1").forEachEntry(
        [&](std::string_view key, std::string_view value) { seen.emplace_back(key, value); });
    EXPECT_EQ(seen, e.lines) << e.bytes;
  }
  EXPECT_EQ(IniSnapshot::FromBytes("e.ini", "[p1").section("p1").readIntOr("k", -1), -1);
  EXPECT_EQ(IniSnapshot::FromBytes("e.ini", "[p1]\n k = 7").readIntOr("P1", "K", -1), 7);
  // Sections in file order, a repeated one (in any case) once, each with its own lines.
  std::vector<std::pair<std::string, int>> sections;
  snapshot.forEachSection([&](std::string_view name, const IniSnapshot::Section& section) {
    int lines = 0;
    section.forEachEntry([&](std::string_view, std::string_view) { ++lines; });
    sections.emplace_back(name, lines);
  });
  EXPECT_EQ(sections, (std::vector<std::pair<std::string, int>>{{"p1", 3}, {"p2", 1}, {"empty", 0}}));
  IniSnapshot().forEachSection([&](std::string_view, const IniSnapshot::Section&) { ADD_FAILURE(); });
  std::vector<std::string> none;
  IniSnapshot().section("p1").forEachEntry([&](std::string_view key, std::string_view) { none.emplace_back(key); });
  EXPECT_TRUE(none.empty());
}

}  // namespace
