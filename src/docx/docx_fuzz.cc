// libFuzzer target of the .docx model. An even first byte hands the rest to the model as a whole
// package; an odd one wraps the rest as the main part of an otherwise valid package, so that the
// XML walk is reached far more often than through random zip bytes.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/automation_error.h"
#include "docx/docx_word_automation.h"

namespace {

// Package relationship that names word/document.xml as the main part, so the wrapped input is read
// as the main story.
const char kRels[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"word/document.xml\"/></Relationships>";
// The main part's relationship to styles.xml, which gives Load the style part it needs before it
// reaches the input's XML.
const char kDocumentRels[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "styles\" Target=\"styles.xml\"/></Relationships>";
// A small style sheet with document defaults, a default paragraph style, a character style with a
// basedOn link and a table style with borders, so each mutated document can reach style resolution
// and table borders.
const char kStyles[] =
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:rPr><w:b/></w:rPr></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:basedOn w:val=\"Normal\"/><w:rPr><w:b/></w:rPr></w:style>"
    "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\"/>"
    "</w:tblBorders></w:tblPr></w:style></w:styles>";

// Builds the zip in memory and returns its bytes, or an empty string when libzip fails; the model
// then gets that empty string as a package to reject.
std::string Wrap(const uint8_t* data, size_t size) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  if (!z) {
    zip_source_free(out);
    return std::string();
  }
  // Keeps the buffer source alive past zip_close, which would otherwise free it with the archive,
  // so the written bytes can be read back at the end.
  zip_source_keep(out);
  // The buffers are not copied and have no free flag, so they must outlive zip_close; they do,
  // since it runs below. libzip owns a source only after zip_file_add succeeds, so a failed add
  // frees it here.
  auto add = [&](const char* name, const void* bytes, size_t n) {
    zip_source_t* s = zip_source_buffer(z, bytes, n, 0);
    if (!s) return;
    zip_int64_t index = zip_file_add(z, name, s, 0);
    if (index < 0) {
      zip_source_free(s);
    } else {
      zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);  // faster rounds
    }
  };
  add("_rels/.rels", kRels, sizeof kRels - 1);
  add("word/_rels/document.xml.rels", kDocumentRels, sizeof kDocumentRels - 1);
  add("word/styles.xml", kStyles, sizeof kStyles - 1);
  add("word/document.xml", data, size);
  std::string bytes;
  // On success the finished archive is read out of the source in 4096-byte blocks; on failure
  // zip_discard frees the archive without writing anything.
  if (zip_close(z) == 0 && zip_source_open(out) == 0) {
    char buf[4096];
    for (zip_int64_t n; (n = zip_source_read(out, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
    zip_source_close(out);
  } else {
    zip_discard(z);
  }
  zip_source_free(out);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the mode, so an empty input has nothing to try.
  if (size == 0) return 0;
  // For example, bytes 01 'a' 'b' give a package whose word/document.xml is "ab", while 00 'a' 'b'
  // hands "ab" to the model as the zip itself.
  std::string package = (data[0] & 1) ? Wrap(data + 1, size - 1)
                                      : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  DocxWordAutomation word;
  // Only AutomationError is caught; any other exception escapes and libFuzzer reports the input as
  // a crash.
  try {
    word.openPackageBuffer(package);
    int paragraphs = word.paragraphCount();
    // Indices start at 1, as in Word's collections.
    for (int k = 1; k <= paragraphs; ++k) {
      word.paragraphText(k);
      word.paragraphFont(k);
      word.paragraphFormat(k);
      // The picture count is asked again on every pass of the loop.
      for (int n = 1; n <= word.inlinePictureCount(k); ++n) word.inlinePicture(k, n);
    }
    for (int t = 1; t <= word.tableCount(); ++t) {
      word.tableColumnCount(t);
      word.tableBorder(t, 1);
      for (int i = 1; i <= word.tableRowCount(t); ++i)
        for (int j = 1; j <= word.rowCellCount(t, i); ++j) {
          word.cellText(t, i, j);
          word.cellFont(t, i, j);
          word.cellAlignment(t, i, j);
          word.cellShading(t, i, j);
          word.cellWidth(t, i, j);
          word.cellHeight(t, i, j);
        }
    }
  } catch (const AutomationError&) {
  }
  return 0;
}
