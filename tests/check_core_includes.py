#!/usr/bin/python3
"""Checks that the portable core (every folder below src/ but the platform's implementation and the
programs) reaches the operating system only through platform/: its files, and the platform's headers,
include nothing but the C++ standard library, the document libraries (libzip, zlib, pugixml), the JSON
library, the compiler's vector intrinsics (the processor's, not the system's: SSE2, and SSE4.1 and
PCLMUL where a run-time check guards their use) with its CPUID query for that check, and headers of
the core and of platform/.

Two checks: the #include lines as written, and what the preprocessor actually opens (g++ -H), so that
a header reached through a macro or a differently spelled path is caught too.

usage: check_core_includes.py --source SRC --generated GEN [--compiler CXX] [--no-preprocess]
Prints one line per finding and exits 1 when there is any.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

CORE = ["common", "ooxml", "docx", "xlsx", "graders", "authoring", "batch", "exam"]
STANDARD = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal cstdarg
cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution filesystem
format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator
latch limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue random
ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
stop_token streambuf string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version
""".split())
THIRD_PARTY = {"zip.h", "zlib.h", "pugixml.hpp", "nlohmann/json.hpp"}
# The compiler's intrinsics: those every x86-64 processor has, and those used only behind a check of
# the processor it runs on, with the query that check makes.
PROCESSOR = {"emmintrin.h", "smmintrin.h", "wmmintrin.h", "cpuid.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def portable_files(src):
    for folder in CORE + ["platform"]:
        top = os.path.join(src, folder)
        for root, dirs, files in os.walk(top):
            # Window code, and the Windows edition's implementation of the platform (win32/), which
            # calls Windows itself.
            dirs[:] = [d for d in dirs if d not in ("gui", "win32")]
            for name in sorted(files):
                if re.search(r"_(test|fuzz)\.cc$", name) or name == "main.cc":
                    continue
                if folder == "platform" and not name.endswith(".h"):
                    continue  # the platform's implementation may use the system
                if name.endswith((".h", ".cc", ".inc")):
                    yield os.path.join(root, name)


def allowed_project_header(rel):
    folder = rel.split("/")[0]
    if folder == "platform":
        return "/gui/" not in rel and "/win32/" not in rel
    return folder in CORE


def check_lines(src, path):
    findings = []
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for kind, name in INCLUDE.findall(text):
        if kind == "<":
            if name not in STANDARD and name not in THIRD_PARTY and name not in PROCESSOR:
                findings.append(f"{path}: includes <{name}>, which is neither standard C++ nor a document library")
        elif "/" in name and not allowed_project_header(name):
            findings.append(f'{path}: includes "{name}" from outside the core and platform/')
    return findings


def check_preprocessed(src, generated, compiler, path):
    run = subprocess.run([compiler, "-std=c++20", "-E", "-H", "-I", src, "-I", generated, path, "-o", os.devnull],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
    findings = []
    if run.returncode != 0:
        return [f"{path}: does not preprocess:\n{run.stderr}"]
    src = os.path.realpath(src)
    generated = os.path.realpath(generated)
    stack = [os.path.realpath(path)]  # stack[d - 1] opened the headers at depth d
    for line in run.stderr.splitlines():
        m = re.match(r"^(\.+) (.*)$", line)
        if not m:
            continue
        depth, header = len(m.group(1)), os.path.realpath(m.group(2))
        del stack[depth:]
        parent = stack[depth - 1] if depth - 1 < len(stack) else None
        stack.append(header)
        if parent is None or not (parent.startswith(src + "/") or parent.startswith(generated + "/")):
            continue  # opened by a library header: the library's own business
        if header.startswith(src + "/"):
            if not allowed_project_header(os.path.relpath(header, src)):
                findings.append(f"{path}: opens {header} through {parent}")
        elif header.startswith(generated + "/") or "/c++/" in header:
            continue
        elif not any(header.endswith("/" + name) for name in THIRD_PARTY | PROCESSOR):
            findings.append(f"{path}: opens {header} through {parent}")
    return findings


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--generated", required=True)
    parser.add_argument("--compiler", default="g++")
    parser.add_argument("--no-preprocess", action="store_true")
    args = parser.parse_args()
    findings = []
    files = list(portable_files(args.source))
    for path in files:
        findings += check_lines(args.source, path)
    if not args.no_preprocess:
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            for result in pool.map(lambda p: check_preprocessed(args.source, args.generated, args.compiler, p), files):
                findings += result
    for finding in findings:
        print(finding)
    print(f"{len(files)} files of the portable core checked, {len(findings)} findings")
    return 1 if findings or not files else 0


if __name__ == "__main__":
    sys.exit(main())
