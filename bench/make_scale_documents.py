#!/usr/bin/python3
"""Makes the large inputs of grading_scale_bench with python-docx and openpyxl.

usage: /usr/bin/python3 make_scale_documents.py docx PATH PARAGRAPHS
       /usr/bin/python3 make_scale_documents.py xlsx PATH ROWS COLUMNS

The document has a title and PARAGRAPHS paragraphs that begin "P00001", "P00002", …, every third
one bold and every other one in 12 pt (through paragraph styles, so that the paragraph mark has the
formatting of its text), so that each paragraph can be named by its prefix. The
workbook has a title row and ROWS rows of COLUMNS text cells, every other row bold.
"""
import sys


def make_docx(path, paragraphs):
    from docx import Document
    from docx.enum.style import WD_STYLE_TYPE
    from docx.shared import Pt
    doc = Document()
    styles = {}
    for size in (11, 12):
        for bold in (False, True):
            style = doc.styles.add_style("Scale%d%s" % (size, "Bold" if bold else ""), WD_STYLE_TYPE.PARAGRAPH)
            style.font.size = Pt(size)
            style.font.bold = bold
            styles[(size, bold)] = style
    doc.add_paragraph("Scale test")
    for k in range(1, paragraphs + 1):
        doc.add_paragraph("P%05d the quick brown fox jumps over the lazy dog" % k,
                          styles[(12 if k % 2 else 11, k % 3 == 0)])
    doc.save(path)


def make_xlsx(path, rows, columns):
    from openpyxl import Workbook
    from openpyxl.styles import Font
    wb = Workbook()
    ws = wb.active
    ws.cell(row=1, column=1, value="Scale test")
    bold = Font(bold=True)
    for r in range(2, rows + 2):
        for c in range(1, columns + 1):
            cell = ws.cell(row=r, column=c, value="r%dc%d" % (r, c))
            if r % 2 == 0:
                cell.font = bold
    wb.save(path)


if __name__ == "__main__":
    if sys.argv[1] == "docx":
        make_docx(sys.argv[2], int(sys.argv[3]))
    else:
        make_xlsx(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
