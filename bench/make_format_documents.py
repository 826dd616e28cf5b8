#!/usr/bin/python3
"""Workbooks for the number-format measurements, written as raw SpreadsheetML.

usage: make_format_documents.py columns PATH ROWS     ROWS x 10 numbers, one custom format per column
       make_format_documents.py budget FOLDER         the hostile workbooks of the format budgets

The budget set: a 3.9 MB format code, a 64 KB one, a million-character date code over 20,000 cells,
codes of 10,000 sections and of 10,000 brackets, 100,000 distinct codes, a shared string of 150,000
runs used by 2,000 cells, and 300,000 merged areas.
"""
import os
import sys
import zipfile
from xml.sax.saxutils import quoteattr

S = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
COLUMN_FORMATS = ['0.00', '#,##0', '0.0%', 'yyyy-mm-dd', '# ?/?', '0.00E+00', '"¥"#,##0.00',
                  '000-000', '[Red]0.0;[Blue]-0.0', 'h:mm:ss']


def column_letters(c):
    s = ""
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def write_xlsx(path, sheet_body, num_fmts=(), xf_formats=(), shared_strings=None):
    """num_fmts: (id, code) pairs; xf_formats: the numFmtId of cellXfs 1, 2, ... (0 is General)."""
    fmts = "".join('<numFmt numFmtId="%d" formatCode=%s/>' % (i, quoteattr(code)) for i, code in num_fmts)
    xfs = '<xf numFmtId="0"/>' + "".join('<xf numFmtId="%d" applyNumberFormat="1"/>' % i for i in xf_formats)
    styles = ('<?xml version="1.0"?><styleSheet xmlns="%s"><numFmts count="%d">%s</numFmts>'
              '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
              '<cellXfs count="%d">%s</cellXfs></styleSheet>' % (S, len(num_fmts), fmts, len(xf_formats) + 1, xfs))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                   '</Types>')
        z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="%s">'
                   '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>'
                   % (PKG_REL, REL))
        z.writestr("xl/workbook.xml", '<?xml version="1.0"?><workbook xmlns="%s" xmlns:r="%s"><sheets>'
                   '<sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>' % (S, REL))
        z.writestr("xl/_rels/workbook.xml.rels", '<?xml version="1.0"?><Relationships xmlns="%s">'
                   '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
                   '<Relationship Id="rId2" Type="%s/styles" Target="styles.xml"/>'
                   '<Relationship Id="rId3" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
                   '</Relationships>' % (PKG_REL, REL, REL, REL))
        z.writestr("xl/styles.xml", styles)
        z.writestr("xl/sharedStrings.xml", shared_strings or '<?xml version="1.0"?><sst xmlns="%s"/>' % S)
        z.writestr("xl/worksheets/sheet1.xml", '<?xml version="1.0"?><worksheet xmlns="%s">%s</worksheet>'
                   % (S, sheet_body))


def number_rows(rows, columns, style_of_column, first_row=1):
    out = []
    for r in range(first_row, first_row + rows):
        cells = "".join('<c r="%s%d" s="%d"><v>%s</v></c>' % (column_letters(c), r, style_of_column(c),
                                                                 repr(r * 37.25 + c * 1.125))
                        for c in range(1, columns + 1))
        out.append('<row r="%d">%s</row>' % (r, cells))
    return "<sheetData>" + "".join(out) + "</sheetData>"


def make_columns(path, rows):
    fmts = [(164 + i, code) for i, code in enumerate(COLUMN_FORMATS)]
    write_xlsx(path, '<cols><col min="1" max="10" width="20" customWidth="1"/></cols>' +
               number_rows(rows, 10, lambda c: c), fmts, [i for i, _ in fmts])


def make_budget(folder):
    os.makedirs(folder, exist_ok=True)
    one_cell = number_rows(1, 1, lambda c: 1)
    many_cells = number_rows(2000, 10, lambda c: 1)
    write_xlsx(os.path.join(folder, "format_code_3_9mb.xlsx"), one_cell, [(164, "0" * 3_900_000)], [164])
    write_xlsx(os.path.join(folder, "format_code_64kb.xlsx"), many_cells, [(164, "#" * 65_536)], [164])
    write_xlsx(os.path.join(folder, "date_code_1m.xlsx"), many_cells, [(164, "yyyy-mm-dd " * 90_910)], [164])
    write_xlsx(os.path.join(folder, "format_sections_10000.xlsx"), many_cells, [(164, "0;" * 10_000)], [164])
    write_xlsx(os.path.join(folder, "format_brackets_10000.xlsx"), many_cells, [(164, "[Red]" * 10_000 + "0")], [164])
    codes = [(164 + i, '0.00"u%d"' % i) for i in range(100_000)]
    styles = [i for i, _ in codes]
    cells = []
    for r in range(1, 2001):
        cells.append('<row r="%d">%s</row>' % (r, "".join(
            '<c r="%s%d" s="%d"><v>%d.5</v></c>' % (column_letters(c), r, 1 + ((r - 1) * 50 + c - 1) % 65_000, c)
            for c in range(1, 51))))
    write_xlsx(os.path.join(folder, "format_codes_100k.xlsx"), "<sheetData>" + "".join(cells) + "</sheetData>",
               codes, styles)
    runs = "".join('<r><rPr><b val="%d"/></rPr><t>ab</t></r>' % (i % 2) for i in range(150_000))
    sst = '<?xml version="1.0"?><sst xmlns="%s"><si>%s</si></sst>' % (S, runs)
    string_cells = "<sheetData>" + "".join('<row r="%d"><c r="A%d" t="s"><v>0</v></c></row>' % (r, r)
                                           for r in range(1, 2001)) + "</sheetData>"
    write_xlsx(os.path.join(folder, "shared_string_150k_runs.xlsx"), string_cells, shared_strings=sst)
    merges = "".join('<mergeCell ref="%s%d:%s%d"/>' % (column_letters(2 * k + 1), r, column_letters(2 * k + 2), r)
                     for r in range(1, 100_001) for k in range(3))
    write_xlsx(os.path.join(folder, "merged_300k.xlsx"),
               number_rows(1, 6, lambda c: 0) + '<mergeCells count="300000">%s</mergeCells>' % merges)


if __name__ == "__main__":
    if sys.argv[1] == "columns":
        make_columns(sys.argv[2], int(sys.argv[3]))
    else:
        make_budget(sys.argv[2])
