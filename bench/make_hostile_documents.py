#!/usr/bin/python3
# Writes small documents whose parts stay within the package's size caps but hold far more elements
# than Word or Excel ever write into an exam file: the inputs of the element-budget measurements
# (see bench/README.md). Usage: make_hostile_documents.py OUTPUT_FOLDER
import os
import sys
import zipfile

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"


def write_docx(path, body, styles=b""):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
                   '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>'
                   '</Types>')
        z.writestr("_rels/.rels", f'<?xml version="1.0"?><Relationships xmlns="{PKG_REL}">'
                   f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="word/document.xml"/></Relationships>')
        z.writestr("word/_rels/document.xml.rels", f'<?xml version="1.0"?><Relationships xmlns="{PKG_REL}">'
                   f'<Relationship Id="rId1" Type="{REL}/styles" Target="styles.xml"/></Relationships>')
        z.writestr("word/styles.xml", b'<?xml version="1.0"?><w:styles ' + W.encode() + b'>' + styles + b'</w:styles>')
        z.writestr("word/document.xml", b'<?xml version="1.0"?><w:document ' + W.encode() + b'><w:body>' + body +
                   b'</w:body></w:document>')


def write_xlsx(path, sheet_data):
    s = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                   '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                   '</Types>')
        z.writestr("_rels/.rels", f'<?xml version="1.0"?><Relationships xmlns="{PKG_REL}">'
                   f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/_rels/workbook.xml.rels", f'<?xml version="1.0"?><Relationships xmlns="{PKG_REL}">'
                   f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
        z.writestr("xl/workbook.xml", f'<?xml version="1.0"?><workbook xmlns="{s}" xmlns:r="{REL}"><sheets>'
                   '<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/worksheets/sheet1.xml", f'<?xml version="1.0"?><worksheet xmlns="{s}"><sheetData>'.encode() +
                   sheet_data + b'</sheetData></worksheet>')


def main(out):
    os.makedirs(out, exist_ok=True)
    write_docx(os.path.join(out, "paragraphs_1m.docx"), b"<w:p/>" * 1_000_000)
    write_docx(os.path.join(out, "paragraphs_10m.docx"), b"<w:p/>" * 10_000_000)
    write_docx(os.path.join(out, "runs_2m.docx"), b"<w:p>" + b"<w:r><w:t>x</w:t></w:r>" * 2_000_000 + b"</w:p>")
    chain = b"".join(b'<w:style w:styleId="s%d"><w:basedOn w:val="s%d"/></w:style>' % (i, i + 1)
                     for i in range(1_000_000))
    write_docx(os.path.join(out, "basedon_chain_1m.docx"), b'<w:p><w:pPr><w:pStyle w:val="s0"/></w:pPr></w:p>', chain)
    write_docx(os.path.join(out, "table_rows_2m.docx"),
               b"<w:tbl>" + b"<w:tr><w:tc><w:p/></w:tc></w:tr>" * 2_000_000 + b"</w:tbl><w:p/>")
    # Sheets within the sheet part's 16 MiB cap: a million numbers (60 full rows of 16,384 columns)
    # and four million empty cells (245 full rows).
    full_row = b"<row>" + b"<c><v>1</v></c>" * 16384 + b"</row>"
    write_xlsx(os.path.join(out, "sheet_values_983k.xlsx"), full_row * 60)
    write_xlsx(os.path.join(out, "sheet_empty_cells_4m.xlsx"), (b"<row>" + b"<c/>" * 16384 + b"</row>") * 245)


if __name__ == "__main__":
    main(sys.argv[1])
