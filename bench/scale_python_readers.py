#!/usr/bin/python3
"""The Python side of grading_scale_bench: python-docx or openpyxl opening a file and reading the
values the grader compares, timed inside the process after the imports, so that interpreter start-up
and module loading are left out. Prints the seconds of one open-and-read.

usage: /usr/bin/python3 scale_python_readers.py docx PATH
       /usr/bin/python3 scale_python_readers.py xlsx PATH
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def read_xlsx(path):
    from openpyxl import load_workbook
    start = time.perf_counter()
    ws = load_workbook(path).active
    seen = 0
    for row in ws.iter_rows():
        for cell in row:
            f = cell.font
            seen += len((cell.value, cell.number_format, f.name, f.sz, f.b, f.i, cell.alignment.horizontal,
                         cell.border.top.style, cell.fill.patternType))
    return time.perf_counter() - start, seen


def read_docx(path):
    import word_grader_python_docx
    start = time.perf_counter()
    seen = word_grader_python_docx.main(path)
    return time.perf_counter() - start, seen


if __name__ == "__main__":
    seconds, seen = (read_docx if sys.argv[1] == "docx" else read_xlsx)(sys.argv[2])
    print(seconds if seen > 0 else -1)
