#!/usr/bin/python3
# What a python-docx grader would do for the same criteria: open the document and read every
# paragraph's and the first table's cells' text, font and paragraph properties.
import sys

from docx import Document
from docx.oxml.ns import qn


def run_props(run):
    f = run.font
    rpr = run._element.rPr
    extra = []
    if rpr is not None:
        for tag in ("w:kern", "w:spacing", "w:w", "w:shd", "w:emboss"):
            el = rpr.find(qn(tag))
            extra.append(None if el is None else el.get(qn("w:val")))
    return (f.size, f.name, f.bold, f.italic, f.underline, f.color.rgb if f.color.type else None, tuple(extra))


def paragraph_props(p):
    pf = p.paragraph_format
    return (p.text, p.alignment, pf.left_indent, pf.right_indent, pf.first_line_indent, pf.space_before,
            pf.space_after, pf.line_spacing, [run_props(r) for r in p.runs],
            len(p._element.findall(".//" + qn("wp:inline"))))


def main(path):
    d = Document(path)
    out = [paragraph_props(p) for p in d.paragraphs]
    if d.tables:
        t = d.tables[0]
        for row in t.rows:
            for cell in row.cells:
                out.append((cell.text, cell.width, [paragraph_props(p) for p in cell.paragraphs]))
    return len(out)


if __name__ == "__main__":
    sys.exit(0 if main(sys.argv[1]) > 0 else 1)
