#!/usr/bin/python3
"""Writes a copy of a C source table with every non-ASCII character converted from UTF-8 to GBK by
the C library's converter (the iconv program) and spelled as octal escapes, so that the compiler
never sees GBK bytes (a trail byte may be a backslash or a quote).

usage: gbk_table.py INPUT OUTPUT
"""
import os
import subprocess
import sys


def main():
    source, target = sys.argv[1], sys.argv[2]
    gbk = subprocess.run(["iconv", "-f", "UTF-8", "-t", "GBK", source], check=True,
                         stdout=subprocess.PIPE).stdout
    out = bytearray()
    i = 0
    while i < len(gbk):
        byte = gbk[i]
        if byte < 0x80:
            out.append(byte)
            i += 1
            continue
        # A lead byte takes its trail byte with it, whatever that byte is.
        size = 2 if 0x81 <= byte <= 0xFE and i + 1 < len(gbk) else 1
        for b in gbk[i:i + size]:
            out += b"\\%03o" % b
        i += size
    header = b"// Generated from %s by cmake/gbk_table.py; do not edit.\n" % source.encode()
    with open(target + ".tmp", "wb") as f:
        f.write(header + bytes(out))
    os.replace(target + ".tmp", target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
