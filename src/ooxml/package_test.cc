// The package layer on archives written byte by byte here, so that each one holds exactly the
// oddity under test: local headers that disagree with the directory, duplicate names, end records
// that claim more entries than any package holds.
#include "ooxml/package.h"

#include <zip.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/automation_error.h"
#include "test_support.h"

namespace {

// Appends the low `bytes` bytes of `value`, least significant first: Put(out, 0x1234, 2) appends
// 0x34 then 0x12.
void Put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// CRC-32 of zip (reflected, polynomial 0xEDB88320), bit by bit: the fixtures are tiny.
std::uint32_t Crc(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // xored in only after a set bit is shifted out.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The constructor lets a brace list give two to four fields, as the tests write entries.
struct Entry {
  Entry(std::string n, std::string d, std::string l = "", int t = 0)
      : name(std::move(n)), data(std::move(d)), local_name(std::move(l)), local_time(t) {}
  std::string name;
  std::string data;
  std::string local_name;  // the name in the local header; "" = the same as `name`
  int local_time = 0;      // the modification time in the local header (the directory says 0)
};

// A stored (uncompressed) zip archive. `claimed_entries`/`claimed_directory` replace the counts of
// the end record when not negative.
std::string Zip(const std::vector<Entry>& entries, long long claimed_entries = -1, long long claimed_directory = -1) {
  // `out` collects local headers and their data in order; `directory` collects the central
  // headers, appended after all of them.
  std::string out, directory;
  for (const Entry& e : entries) {
    // Each local header's offset, written into the matching directory header's last field.
    std::uint64_t offset = out.size();
    const std::string& local = e.local_name.empty() ? e.name : e.local_name;
    Put(out, 0x04034b50, 4);
    Put(out, 20, 2);  // version needed
    Put(out, 0, 2);   // flags
    Put(out, 0, 2);   // stored
    // The directory's time field is always 0, so any nonzero local_time makes the two headers
    // disagree.
    Put(out, static_cast<std::uint64_t>(e.local_time), 2);
    Put(out, 0, 2);  // date
    // Stored data, so the checksum and both sizes are the same in the local and directory headers.
    Put(out, Crc(e.data), 4);
    Put(out, e.data.size(), 4);
    Put(out, e.data.size(), 4);
    Put(out, local.size(), 2);
    Put(out, 0, 2);
    out += local + e.data;

    Put(directory, 0x02014b50, 4);
    Put(directory, 20, 2);
    Put(directory, 20, 2);
    Put(directory, 0, 2);
    Put(directory, 0, 2);
    Put(directory, 0, 2);
    Put(directory, 0, 2);
    Put(directory, Crc(e.data), 4);
    Put(directory, e.data.size(), 4);
    Put(directory, e.data.size(), 4);
    Put(directory, e.name.size(), 2);
    Put(directory, 0, 2);  // extra
    Put(directory, 0, 2);  // comment
    Put(directory, 0, 2);  // disk
    Put(directory, 0, 2);  // internal attributes
    Put(directory, 0, 4);  // external attributes
    Put(directory, offset, 4);
    directory += e.name;
  }
  std::uint64_t directory_offset = out.size();
  out += directory;
  std::uint64_t count = claimed_entries >= 0 ? static_cast<std::uint64_t>(claimed_entries) : entries.size();
  std::uint64_t size = claimed_directory >= 0 ? static_cast<std::uint64_t>(claimed_directory) : directory.size();
  // ZIP64 records are written only when a value does not fit its field. A claimed 60,000 stays in
  // 16 bits, 200,000 forces ZIP64, and 1 << 30 still fits the 32-bit size.
  bool zip64 = count >= 0xFFFF || size >= 0xFFFFFFFF;
  if (zip64) {
    std::uint64_t record = out.size();
    Put(out, 0x06064b50, 4);
    // 44 is the record's length after its 12-byte signature and size fields: 56 - 12.
    Put(out, 44, 8);
    Put(out, 45, 2);
    Put(out, 45, 2);
    Put(out, 0, 4);
    Put(out, 0, 4);
    Put(out, count, 8);
    Put(out, count, 8);
    Put(out, size, 8);
    Put(out, directory_offset, 8);
    // The 20-byte locator follows the ZIP64 record directly and so ends where the end record
    // starts, which is where ReadDirectoryExtent looks for it.
    Put(out, 0x07064b50, 4);
    Put(out, 0, 4);
    Put(out, record, 8);
    Put(out, 1, 4);
  }
  Put(out, 0x06054b50, 4);
  Put(out, 0, 2);
  Put(out, 0, 2);
  // With ZIP64 the end record holds only placeholders, so the real counts come from the ZIP64
  // record alone.
  Put(out, zip64 ? 0xFFFF : count, 2);
  Put(out, zip64 ? 0xFFFF : count, 2);
  Put(out, zip64 ? 0xFFFFFFFF : size, 4);
  Put(out, zip64 ? 0xFFFFFFFF : directory_offset, 4);
  Put(out, 0, 2);
  return out;
}

// The message OpenBuffer throws, or "" when the bytes open.
std::string ErrorOf(const std::string& bytes) {
  try {
    OpcPackage::OpenBuffer(bytes);
  } catch (const AutomationError& e) {
    return e.what();
  }
  return "";
}

TEST(OpcPackage, OpensLocalHeadersThatDisagreeWithTheDirectory) {
  TempDir dir;
  std::string path = dir / "odd.docx";
  // The first entry's local name differs in case from the directory and its local time differs
  // too; the second entry differs only in time.
  WriteFile(path, Zip({{"word/document.xml", "<doc/>", "WORD/DOCUMENT.XML", 0x1234}, {"b.xml", "<b/>", "", 7}}));
  // The strict check refuses it (so the archive is as odd as intended)...
  int error = 0;
  // ZIP_CHECKCONS makes libzip check consistency, so its refusal shows the archive really
  // disagrees with itself.
  zip_t* strict = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  EXPECT_EQ(strict, nullptr);
  if (strict) zip_discard(strict);
  // ...while the package opens from a file and from memory, by the directory's names.
  for (const OpcPackage& package : {OpcPackage::OpenFile(path), OpcPackage::OpenBuffer(ReadFile(path))}) {
    EXPECT_EQ(package.readPart("word/document.xml"), "<doc/>");
    EXPECT_EQ(package.readPart("/b.xml"), "<b/>");
  }
}

TEST(OpcPackage, NamesIgnoreCaseAndTheFirstOfDuplicatesWins) {
  // Three spellings of one name: every spelling asked for below reads the first entry's "first".
  OpcPackage package = OpcPackage::OpenBuffer(
      Zip({{"xl/Workbook.xml", "first"}, {"xl/workbook.xml", "second"}, {"XL/WORKBOOK.XML", "third"}, {"z", "z"}}));
  for (const char* name : {"xl/workbook.xml", "/XL/Workbook.XML", "xl/WORKBOOK.xml"}) {
    EXPECT_TRUE(package.hasPart(name)) << name;
    EXPECT_EQ(package.readPart(name), "first") << name;
  }
  // Names match whole, never as prefixes.
  EXPECT_FALSE(package.hasPart("xl/workbook"));
  EXPECT_EQ(package.readPart("Z"), "z");
}

TEST(OpcPackage, EntryAndDirectoryCapsComeFromTheEndRecord) {
  std::vector<Entry> at_cap;
  // Exactly kMaxPackageEntries entries still open, and "p9999", the last, is readable.
  for (std::size_t i = 0; i < kMaxPackageEntries; ++i) at_cap.push_back({"p" + std::to_string(i), ""});
  EXPECT_EQ(OpcPackage::OpenBuffer(Zip(at_cap)).readPart("p9999"), "");
  std::vector<Entry> over_cap = at_cap;
  over_cap.push_back({"one-more", ""});

  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"one entry over the cap", Zip(over_cap), "too many parts"},
      // The directories of these do not hold what the end record claims: libzip would call them
      // damaged after reading them; the end record alone refuses them first.
      {"16-bit count", Zip({{"a", "a"}}, 60000), "too many parts (60000;"},
      {"ZIP64 count", Zip({{"a", "a"}}, 200000), "too many parts (200000;"},
      {"directory size", Zip({{"a", "a"}}, 1, 1ll << 30), "directory is too large"},
  };
  // Each case must fail with its message both from memory and from a file, since the two paths
  // give the end record different ReadAt callbacks.
  for (const Case& c : cases) {
    std::string message = ErrorOf(c.bytes);
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    TempDir dir;
    WriteFile(dir / "p.xlsx", c.bytes);
    try {
      OpcPackage::OpenFile(dir / "p.xlsx");
      ADD_FAILURE() << c.name << ": opened from a file";
    } catch (const AutomationError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(OpcPackage, PartSizeCapsAndMissingParts) {
  OpcPackage package = OpcPackage::OpenBuffer(Zip({{"big.xml", std::string(1000, 'x')}}));
  // A part exactly at the limit is read; at 999 its recorded size of 1000 is refused before
  // reading.
  EXPECT_EQ(package.readPart("big.xml", 1000).size(), 1000u);
  struct Case {
    const char* name;
    std::size_t limit;
    const char* message;
  } cases[] = {{"big.xml", 999, "too large"}, {"absent.xml", kMaxPartBytes, "no part absent.xml"}};
  for (const Case& c : cases) {
    try {
      package.readPart(c.name, c.limit);
      ADD_FAILURE() << c.name;
    } catch (const AutomationError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // 1000 bytes of 'x' are within the limit but not XML, so the throw comes from parsing.
  EXPECT_THROW(package.readXml("big.xml", 1000), AutomationError);  // not XML
  // Bytes that start like an archive but are cut off, and plain text, must both fail to open with
  // some message.
  for (std::string bytes : {std::string("PK\x03\x04 cut", 8), std::string("plain text")})
    EXPECT_NE(ErrorOf(bytes), "") << bytes;
}

// An archive libzip writes with Deflate, as Word and Excel write theirs.
std::string DeflatedZip(const std::string& name, const std::string& data) {
  TempDir dir;
  const std::string path = dir / "deflated.zip";
  int error = 0;
  // Written by libzip itself so that the entry is real Deflate at level 9; any failure gives "",
  // which the test asserts against.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return "";
  zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
  zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, 0) : -1;
  if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) != 0 ||
      zip_close(archive) != 0)
    return "";
  return ReadFile(path);
}

// Adds `delta` to the little-endian field of `bytes` bytes at `offset` from every header that starts
// with `signature`.
void AddToField(std::string& zip, std::uint32_t signature, std::size_t offset, int bytes, std::int64_t delta) {
  std::string sig;
  Put(sig, signature, 4);
  // Every header with the signature is changed, so one call per header kind changes every entry.
  for (std::size_t at = zip.find(sig); at != std::string::npos; at = zip.find(sig, at + 4)) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(zip[at + offset + i]);
    std::string field;
    // Put keeps only `bytes` bytes, so the sum wraps within the field's width.
    Put(field, value + static_cast<std::uint64_t>(delta), bytes);
    zip.replace(at + offset, static_cast<std::size_t>(bytes), field);
  }
}

// Deflated parts are inflated by the package itself: the text comes back whole, and a checksum,
// stream or size that disagrees with it is refused as the libzip reading refused it.
TEST(OpcPackage, DeflatedPartsAreCheckedAgainstTheirChecksum) {
  std::string text;
  // At least 200,000 bytes of varied numbers, so the compressed stream is long enough to halve and
  // to garble in its middle.
  for (int i = 0; text.size() < 200000; ++i) text += "<w:p><w:t>paragraph " + std::to_string(i * 7919 % 100003) + "</w:t></w:p>";
  const std::string intact = DeflatedZip("word/document.xml", text);
  ASSERT_FALSE(intact.empty());
  // The checksum, compressed size and uncompressed size sit at offsets 14, 18 and 22 in local
  // headers and at 16, 20 and 24 in central headers.
  constexpr std::uint32_t kLocal = 0x04034b50, kCentral = 0x02014b50;
  const std::int64_t compressed = static_cast<std::int64_t>(intact.size()) - 200;  // roughly
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    std::size_t limit;
    const char* error;  // "" when the text is read whole
  } cases[] = {
      {"intact", [](std::string&) {}, kMaxPartBytes, ""},
      {"at the limit", [](std::string&) {}, text.size(), ""},
      {"over the limit", [](std::string&) {}, text.size() - 1, "too large"},
      {"checksum", [&](std::string& z) { AddToField(z, kLocal, 14, 4, 1); AddToField(z, kCentral, 16, 4, 1); },
       kMaxPartBytes, "damaged"},
      {"stream cut short", [&](std::string& z) {
         // Both headers then give about half the compressed bytes, so the stream ends before
         // Deflate's end and the read reports damage.
         AddToField(z, kLocal, 18, 4, -compressed / 2);
         AddToField(z, kCentral, 20, 4, -compressed / 2);
       }, kMaxPartBytes, "damaged"},
      {"stream garbled", [](std::string& z) {
         // Skips the 30-byte fixed local header and the name, then overwrites 40 bytes starting
         // 100 bytes into the compressed stream.
         std::size_t data = 30 + std::string("word/document.xml").size();
         for (std::size_t i = data + 100; i < data + 140; ++i) z[i] = static_cast<char>(0xFF);
       }, kMaxPartBytes, "damaged"},
      // The recorded size only sizes the buffer: understated, the text is still read whole, and
      // the limit still holds.
      {"size understated", [](std::string& z) { AddToField(z, kLocal, 22, 4, -190000); AddToField(z, kCentral, 24, 4, -190000); },
       kMaxPartBytes, ""},
      {"size understated, over the limit", [](std::string& z) {
         // The recorded size now passes readPart's check, so only the limit applied while
         // inflating refuses the text.
         AddToField(z, kLocal, 22, 4, -190000);
         AddToField(z, kCentral, 24, 4, -190000);
       }, text.size() - 1, "too large"},
  };
  for (const Case& c : cases) {
    std::string zip = intact;
    c.damage(zip);
    std::string error;
    std::string read;
    try {
      read = OpcPackage::OpenBuffer(zip).readPart("word/document.xml", c.limit);
    } catch (const AutomationError& e) {
      error = e.what();
    }
    // An empty expected error means the text must come back byte for byte.
    if (*c.error == '\0') {
      EXPECT_EQ(error, "") << c.what;
      EXPECT_TRUE(read == text) << c.what << ": " << read.size() << " bytes";
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
  }
}

TEST(OpcPackage, RelationshipsAndContentTypes) {
  // Holds an external link whose target ends in "styles", a relative target climbing out of word/,
  // a type ending in "customstyles" and an absolute target with a "." step.
  const char* rels =
      "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
      "<Relationship Id='rId9' Type='http://x/relationships/hyperlink' Target='http://a/styles' TargetMode='External'/>"
      "<Relationship Id='rId1' Type='http://x/relationships/styles' Target='../common/styles.xml'/>"
      "<Relationship Id='rId2' Type='http://x/relationships/customstyles' Target='other.xml'/>"
      "<Relationship Id='rId3' Type='http://x/relationships/theme' Target='/word/theme/./theme1.xml'/>"
      "</Relationships>";
  // The Default's extension and the Override's part name are in mixed case, to test matching
  // without case.
  const char* types =
      "<Types xmlns='http://schemas.openxmlformats.org/package/2006/content-types'>"
      "<Default Extension='XML' ContentType='application/xml'/>"
      "<Override PartName='/Word/Document.xml' ContentType='main+xml'/></Types>";
  OpcPackage package = OpcPackage::OpenBuffer(
      Zip({{"word/_rels/document.xml.rels", rels}, {"word/document.xml", "<d/>"}, {"[Content_Types].xml", types}}));
  // "../common/styles.xml" from word/ resolves to "common/styles.xml"; the external rId9 and the
  // "customstyles" rId2 are passed over.
  EXPECT_EQ(package.relatedPart("/word/document.xml", "styles"), "common/styles.xml");
  EXPECT_EQ(package.relatedPart("word/document.xml", "theme"), "word/theme/theme1.xml");
  EXPECT_EQ(package.relatedPart("word/document.xml", "hyperlink"), "");  // external: not a part
  // word/styles.xml has no relationships part, so nothing matches.
  EXPECT_EQ(package.relatedPart("word/styles.xml", "styles"), "");
  const auto& all = package.relationships("word/document.xml");
  // Four relationships, the external one included, in file order.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_TRUE(all[0].external);
  EXPECT_EQ(all[0].target, "http://a/styles");
  EXPECT_EQ(all[2].id, "rId2");

  EXPECT_EQ(package.contentType("word/document.xml"), "main+xml");
  EXPECT_EQ(package.contentType("/word/other.xml"), "application/xml");
  EXPECT_EQ(package.contentType("word/image.png"), "");

  struct Case {
    const char* source;
    const char* target;
    const char* resolved;
  } cases[] = {
      {"", "word/document.xml", "word/document.xml"},
      {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/worksheets/sheet1.xml", "../drawings/drawing1.xml", "xl/drawings/drawing1.xml"},
      {"xl/a.xml", "../../../b.xml", "b.xml"},
      {"xl/a.xml", "/xl//c.xml", "xl/c.xml"},
  };
  // The "../../../b.xml" case climbs past the root, where the extra steps are dropped.
  for (const Case& c : cases) EXPECT_EQ(ResolvePartTarget(c.source, c.target), c.resolved) << c.target;
}

TEST(SniffDocumentSource, OneRuleForWordAndExcel) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    DocumentSource source;
  } cases[] = {
      {"a.docx", Zip({{"a", "a"}}), DocumentSource::kPackage},
      {"a.xls", Zip({{"a", "a"}}), DocumentSource::kPackage},  // a package under a legacy name
      {"b.xlsx", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 compound", 17), DocumentSource::kConverter},
      {"b.docx", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), DocumentSource::kConverter},
      {"c.doc", "{\\rtf1 text}", DocumentSource::kConverter},
      {"c.XLS", "<html></html>", DocumentSource::kConverter},
      {"d.xlsx", "this is not a workbook", DocumentSource::kPackage},  // fails as a package
      {"e.docx", "", DocumentSource::kPackage},
  };
  for (const Case& c : cases) {
    // Each file is written under its own name because the extension decides whenever no signature
    // matches.
    WriteFile(dir / c.name, c.bytes);
    EXPECT_EQ(SniffDocumentSource(dir / c.name), c.source) << c.name;
  }
  // The absent file matches no signature, so its .doc extension alone sends it to the converter.
  EXPECT_EQ(SniffDocumentSource(dir / "absent.doc"), DocumentSource::kConverter);
}

}  // namespace
