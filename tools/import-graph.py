#!/usr/bin/python3
"""Prints the folders of a source tree as a text graph: each folder below src/ (and tools/ where it
holds C++) with the folders that the #include lines of its code name (tests, test helpers and fuzz
targets, which may reach further, are left out), then the lines of code and of tests per folder.

usage: tools/import-graph.py [TREE]   (TREE defaults to this checkout)
Compare two versions with e.g.:
  git archive OLD | tar -x -C /tmp/old && tools/import-graph.py /tmp/old > old.txt
"""
import collections
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE = (".h", ".cc", ".inc")


def folder_of(tree, path):
    rel = os.path.relpath(path, tree).split(os.sep)
    if rel[0] == "src" and len(rel) > 2:
        return rel[1]
    return rel[0]


def main():
    tree = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    edges = collections.defaultdict(set)
    lines = collections.Counter()
    test_lines = collections.Counter()
    for top in ("src", "tools"):
        for root, _, files in os.walk(os.path.join(tree, top)):
            for name in files:
                path = os.path.join(root, name)
                folder = folder_of(tree, path)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                count = text.count("\n")
                if name.endswith(SOURCE):
                    testing = re.search(r"_test|test_|_fuzz", name) is not None
                    (test_lines if testing else lines)[folder] += count
                    if testing:
                        continue
                    for target in INCLUDE.findall(text):
                        first = target.split("/")[0]
                        if "/" in target and os.path.isdir(os.path.join(tree, "src", first)) and first != folder:
                            edges[folder].add(first)
                elif top == "tools":
                    lines[folder + " (scripts)"] += count
    print("import graph (folder -> folders it includes):")
    for folder in sorted(set(lines) | set(test_lines) | set(edges)):
        if folder.endswith("(scripts)"):
            continue
        print(f"  {folder} -> {', '.join(sorted(edges[folder])) or '-'}")
    print("lines per folder (code, tests):")
    for folder in sorted(set(lines) | set(test_lines)):
        print(f"  {folder:22} {lines[folder]:6} {test_lines[folder]:6}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
