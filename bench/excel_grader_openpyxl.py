#!/usr/bin/python3
"""The openpyxl side of excel_grader_bench: opens a workbook and reads what GradeExcelTask reads with
every check group on (the title cell, the table's cells with text, font, alignment, borders and fill,
the column widths, the merged cells and the chart), then prints the seconds that took.

usage: /usr/bin/python3 excel_grader_openpyxl.py WORKBOOK FIRST_ROW LAST_ROW LAST_COLUMN
"""
import sys
import time

start = time.perf_counter()
from openpyxl import load_workbook  # noqa: E402  (the import is part of what a script pays)

path, first_row, last_row, last_col = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
wb = load_workbook(path)
ws = wb.active
seen = []
title = ws.cell(row=1, column=1)
seen.append((title.value, title.font.name, title.font.sz, title.font.b, title.font.i, title.font.u,
             title.font.color, title.alignment.horizontal, title.alignment.vertical))
merged = [str(r) for r in ws.merged_cells.ranges]
for r in range(first_row, last_row + 1):
    for c in range(1, last_col + 1):
        cell = ws.cell(row=r, column=c)
        f = cell.font
        b = cell.border
        seen.append((cell.value, cell.number_format, f.name, f.sz, f.b, f.i, f.color and f.color.rgb,
                     cell.alignment.horizontal, b.top.style, b.left.style, b.top.color, b.left.color,
                     cell.fill.patternType, cell.fill.fgColor.rgb))
widths = {k: d.width for k, d in ws.column_dimensions.items()}
charts = [(type(ch).__name__, [s.tx for s in ch.series], ch.legend is not None) for ch in ws._charts]
print(time.perf_counter() - start)
