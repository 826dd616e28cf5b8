#!/usr/bin/python3
"""Writes src/xlsx/digit_widths.inc: the widest advance of the digits 0-9 of the fonts that exam
workbooks use, in font units, read from fonts installed on this machine.

The Windows fonts are not free; Debian's metric-compatible fonts have the same advance widths (that
is what metric-compatible means), so their tables stand in for them:
  Arial = Liberation Sans, Times New Roman = Liberation Serif, Courier New = Liberation Mono
  (fonts-liberation2), Calibri = Carlito, Cambria = Caladea (fonts-crosextra-carlito, -caladea).
The Chinese fonts whose Latin letters are half-width (SimSun, NSimSun, SimHei, KaiTi, FangSong) draw
digits half an em wide, as Noto Sans Mono CJK SC does; DengXian and Microsoft YaHei have proportional
digits, measured here on Noto Sans CJK SC (fonts-noto-cjk), the closest free design.

Needs python3-freetype and the font packages above. Run: /usr/bin/python3 tools/measure-digit-widths.py
"""
import os
import subprocess
import sys

import freetype

# (name in workbooks, font measured, whether the digits are half-width CJK glyphs)
FONTS = [
    ("Arial", "Liberation Sans", False),
    ("Liberation Sans", "Liberation Sans", False),
    ("Times New Roman", "Liberation Serif", False),
    ("Liberation Serif", "Liberation Serif", False),
    ("Courier New", "Liberation Mono", False),
    ("Liberation Mono", "Liberation Mono", False),
    ("Calibri", "Carlito", False),
    ("Carlito", "Carlito", False),
    ("Cambria", "Caladea", False),
    ("Caladea", "Caladea", False),
    ("宋体", "Noto Sans Mono CJK SC", True),
    ("SimSun", "Noto Sans Mono CJK SC", True),
    ("新宋体", "Noto Sans Mono CJK SC", True),
    ("NSimSun", "Noto Sans Mono CJK SC", True),
    ("黑体", "Noto Sans Mono CJK SC", True),
    ("SimHei", "Noto Sans Mono CJK SC", True),
    ("楷体", "Noto Sans Mono CJK SC", True),
    ("KaiTi", "Noto Sans Mono CJK SC", True),
    ("仿宋", "Noto Sans Mono CJK SC", True),
    ("FangSong", "Noto Sans Mono CJK SC", True),
    ("等线", "Noto Sans CJK SC", False),
    ("DengXian", "Noto Sans CJK SC", False),
    ("微软雅黑", "Noto Sans CJK SC", False),
    ("Microsoft YaHei", "Noto Sans CJK SC", False),
]


def font_file(family):
    out = subprocess.run(["fc-match", "-f", "%{family}\t%{file}\t%{index}", family],
                         capture_output=True, text=True, check=True).stdout
    found, path, index = out.split("\t")
    if family not in found.split(","):
        sys.exit(f"font {family} is not installed (fc-match gave {found})")
    return path, int(index)


def widest_digit(family):
    path, index = font_file(family)
    face = freetype.Face(path, index)
    widest = 0
    for digit in "0123456789":
        face.load_char(digit, freetype.FT_LOAD_NO_SCALE)
        widest = max(widest, face.glyph.advance.x)
    return widest, face.units_per_EM


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    lines = ["// Written by tools/measure-digit-widths.py: name, widest digit advance, units per em,",
             "// half-width CJK digits, font measured."]
    for name, family, half_width in FONTS:
        advance, units = widest_digit(family)
        lines.append(f'{{"{name}", {advance}, {units}, {"true" if half_width else "false"}}},  // {family}')
    with open(os.path.join(root, "src/xlsx/digit_widths.inc"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
