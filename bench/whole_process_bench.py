#!/usr/bin/python3
"""Grading as whole processes, side by side: quizhost-grade, the floor (floor_grade: libzip + pugixml
reading the same parts and values) and the Python peers (python-docx / openpyxl reading the same
values, interpreter start-up and imports included, as a grading script pays them).

Every case is a fresh process. The commands of one size run alternately (A B C, then C B A, ...), so
that the load of the machine falls on all of them alike and none always follows the same one; the
table gives the median wall time, the median CPU time (user + system: less moved by other work on
the machine) and the median peak resident memory (wait4's usage and /usr/bin/time's %M), and the
ratios:

  ours/floor     the grader against the floor, passing and half failing criteria
  fail/pass      half failing against passing
  peer/ours      python-docx or openpyxl against the grader (passing)
  before/after   with --before, another build's quizhost-grade in the same alternation

Sizes: Word 1,000 and 10,000 paragraphs, Excel 2,000, 10,000 and 100,000 cells (10 columns), made
by make_scale_documents.py; the demo answers against a program that only opens the package and
inflates the parts the graders read (open_inflate), and quizhost-grade's start alone (--help), show
what start-up costs.

usage: /usr/bin/python3 bench/whole_process_bench.py [--build DIR] [--before QUIZHOST-GRADE]
           [--rounds N] [--peer-rounds N] [--only word|excel|demo] [--work DIR]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(BENCH)
WEBROOT = os.path.join(SOURCE, "dist/web/nginx/webroot")
COLUMNS = 10
WORD_SIZES = (1000, 10000)
EXCEL_CELLS = (2000, 10000, 100000)
DOCX_PARTS = ("[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels", "word/document.xml",
              "word/styles.xml", "word/settings.xml", "word/theme/theme1.xml")
XLSX_PARTS = ("[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
              "xl/worksheets/sheet1.xml", "xl/worksheets/_rels/sheet1.xml.rels", "xl/styles.xml",
              "xl/sharedStrings.xml", "xl/theme/theme1.xml")


def word_criteria(paragraphs, half_failing):
    """Every paragraph named by its prefix and checked for size and bold; half failing: every odd
    paragraph expects a size it does not have."""
    lines = ["[msg]", "path=m.ini", "[score]", "all_score=%d" % (2 * paragraphs), "[paragraph]", "title=0",
             "num=%d" % paragraphs]
    lines += ["p%d=P%05d" % (k, k) for k in range(1, paragraphs + 1)]
    for k in range(1, paragraphs + 1):
        size = 14 if half_failing and k % 2 else (12 if k % 2 else 11)
        lines += ["[p%d]" % k, "size=%d.000000" % size, "bold=%d" % (-1 if k % 3 == 0 else 0), "score_size=1",
                  "score_bold=1"]
    return "\n".join(lines) + "\n"


def excel_criteria(rows, half_failing):
    """Every cell of the table named with its text and held to the common format (11 pt); half
    failing: the common format is also bold, which every other row is not."""
    last = rows + 1
    lines = ["[msg]", "path=m.ini", "[items]", "content=1", "[score]", "all_score=100", "content_content=50",
             "content_format=50", "[gloal]", "row=%d" % last, "col=%d" % COLUMNS, "[content]", "start=2",
             "end=%d" % last, "col_start=1", "col_end=%d" % COLUMNS, "size=11"]
    if half_failing:
        lines.append("bold=-1")
    for r in range(2, last + 1):
        lines += ["%s%d=r%dc%d" % (chr(ord("A") + c - 1), r, r, c) for c in range(1, COLUMNS + 1)]
    return "\n".join(lines) + "\n"


def make_inputs(work):
    """The documents and criteria files, made once per work folder."""
    for sub in ("score/word", "score/excel", "score/info"):
        os.makedirs(os.path.join(work, sub), exist_ok=True)
    with open(os.path.join(work, "score/info/m.ini"), "w") as f:
        f.write("[msg]\nsize=size\nbold=bold\ncontent=content\n")
    inputs = {}
    for kind, sizes in (("docx", WORD_SIZES), ("xlsx", EXCEL_CELLS)):
        for size in sizes:
            name = "%s%d" % (kind, size)
            path = os.path.join(work, name + "." + kind)
            args = [str(size)] if kind == "docx" else [str(size // COLUMNS), str(COLUMNS)]
            if not os.path.exists(path):
                subprocess.run(["/usr/bin/python3", os.path.join(BENCH, "make_scale_documents.py"), kind, path] + args,
                               check=True)
            folder = "score/word/" if kind == "docx" else "score/excel/"
            criteria = {}
            for half in (False, True):
                ini = os.path.join(work, folder + name + ("-half" if half else "") + ".ini")
                if not os.path.exists(ini):
                    text = word_criteria(size, half) if kind == "docx" else excel_criteria(size // COLUMNS, half)
                    with open(ini, "w") as f:
                        f.write(text)
                criteria[half] = ini
            inputs[(kind, size)] = (path, criteria[False], criteria[True])
    return inputs


def run_measured(argv):
    """Wall seconds, peak resident MiB and CPU seconds (user + system) of one fresh process, its exit
    status and output. The peak comes from /usr/bin/time: a child forked from this interpreter would
    inherit its high-water mark across exec, one forked from the small time program does not."""
    with tempfile.NamedTemporaryFile("r", prefix="quizhost-time-") as report:
        start = time.perf_counter()
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv, stdout=out, stderr=err)
            # The usage wait4 reports for the time program includes the program it waited for, in
            # microseconds (the time program's own %U and %S count hundredths).
            _, status, usage = os.wait4(proc.pid, 0)
            seconds = time.perf_counter() - start
            proc.returncode = os.waitstatus_to_exitcode(status)
            out.seek(0)
            err.seek(0)
            stdout, stderr = out.read(), err.read()
        fields = report.read().split()
    kib = int(fields[-1]) if fields and fields[-1].isdigit() else 0
    cpu = usage.ru_utime + usage.ru_stime
    return seconds, kib / 1024.0, cpu, proc.returncode, stdout.decode("utf-8", "replace"), stderr.decode(
        "utf-8", "replace")


def score_of(output):
    for line in output.splitlines():
        if line.startswith("score: "):
            return int(line.split()[1])
    return None


def check(name, argv, rc, out, err, expect):
    if rc != 0:
        sys.exit("%s failed (exit %d): %s\n%s" % (name, rc, " ".join(argv), err.strip()))
    if expect == "full" and "feedback: \n" not in out + "\n":
        sys.exit("%s: a passing check failed:\n%s" % (name, out[:400]))
    if expect == "partial" and (score_of(out) is None or "feedback: \n" in out + "\n"):
        sys.exit("%s: the half failing criteria did not fail:\n%s" % (name, out[:400]))


def measure(cases, rounds, peer_rounds):
    """cases: list of (name, argv, expect, is_peer). Runs them alternately, every other round in the
    reverse order (A B C, C B A, ...), so that no case always follows the same one; returns name ->
    samples."""
    samples = {name: [] for name, *_ in cases}
    for round_index in range(rounds):
        for name, argv, expect, is_peer in (cases if round_index % 2 == 0 else cases[::-1]):
            if is_peer and round_index >= peer_rounds:
                continue
            seconds, rss, cpu, rc, out, err = run_measured(argv)
            check(name, argv, rc, out, err, expect)
            samples[name].append((seconds, rss, cpu))
    return samples


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--before", help="another build's quizhost-grade, run in the same alternation")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--peer-rounds", type=int, default=3)
    parser.add_argument("--only", choices=("word", "excel", "demo"))
    parser.add_argument("--work", help="folder for the documents (kept, reused); default a temporary one")
    args = parser.parse_args()

    grade = os.path.join(args.build, "tools/quizhost-grade")
    floor = os.path.join(args.build, "bench/floor_grade")
    inflate = os.path.join(args.build, "bench/open_inflate")
    for program in (grade, floor, inflate):
        if not os.access(program, os.X_OK):
            sys.exit("%s is missing: build quizhost-grade, floor_grade and open_inflate first" % program)
    work = args.work or tempfile.mkdtemp(prefix="quizhost-whole-process-")
    os.makedirs(work, exist_ok=True)
    inputs = make_inputs(work) if args.only != "demo" else {}
    versions = [("ours", grade)] + ([("before", args.before)] if args.before else [])

    groups = []
    if args.only in (None, "demo"):
        answers = os.path.join(SOURCE, "tests/fixtures/demo/answers")
        for kind, doc, ini, parts in (("word", "1.docx", "score/word/1.ini", DOCX_PARTS),
                                      ("excel", "2.xlsx", "score/excel/2.ini", XLSX_PARTS)):
            path = os.path.join(answers, doc)
            cases = [("inflate", [inflate, path] + list(parts), None, False)]
            # The program's start alone (its usage text): what loading it costs before any work.
            for label, program in versions:
                cases.append(("%s start" % label, [program, "--help"], None, False))
            for label, program in versions:
                cases.append((label, [program, "grade", kind, path, os.path.join(WEBROOT, ini), "--webroot",
                                      WEBROOT + "/"], None, False))
            groups.append(("demo %s (%s)" % (kind, doc), cases))
    for (kind, size), (path, passing, half) in sorted(inputs.items()):
        if args.only and args.only != ("word" if kind == "docx" else "excel"):
            continue
        tool = "word" if kind == "docx" else "excel"
        cases = [("floor", [floor, kind, path], None, False)]
        for label, program in versions:
            for suffix, ini, expect in (("pass", passing, "full"), ("half", half, "partial")):
                cases.append(("%s %s" % (label, suffix), [program, "grade", tool, path, ini, "--webroot", work + "/"],
                              expect, False))
        cases.append(("python", ["/usr/bin/python3", os.path.join(BENCH, "scale_python_readers.py"), kind, path], None,
                      True))
        unit = "paragraphs" if kind == "docx" else "cells"
        groups.append(("%s %d %s" % (tool, size, unit), cases))

    print("%d rounds (peers %d), load average %.2f at start; work folder %s" %
          (args.rounds, min(args.peer_rounds, args.rounds), os.getloadavg()[0], work))
    for title, cases in groups:
        samples = measure(cases, args.rounds, args.peer_rounds)
        wall = {name: median([s[0] for s in v]) * 1000 for name, v in samples.items()}
        rss = {name: median([s[1] for s in v]) for name, v in samples.items()}
        cpu = {name: median([s[2] for s in v]) * 1000 for name, v in samples.items()}
        base = "floor" if "floor" in wall else "inflate"
        print("\n%s" % title)
        print("  %-12s %10s %10s %10s %10s %10s" % ("", "wall ms", "/" + base, "cpu ms", "/" + base, "peak MiB"))
        for name, *_ in cases:
            print("  %-12s %10.1f %10.2f %10.1f %10.2f %10.1f" % (name, wall[name], wall[name] / wall[base], cpu[name],
                                                              cpu[name] / cpu[base] if cpu[base] else float("nan"),
                                                              rss[name]))
        notes = []
        for label, _ in versions:
            if "%s pass" % label in wall:
                notes.append("%s fail/pass %.2f" % (label, wall["%s half" % label] / wall["%s pass" % label]))
                notes.append("%s memory/floor %.2f" % (label, rss["%s pass" % label] / rss["floor"]))
                notes.append("python/%s %.1f" % (label, wall["python"] / wall["%s pass" % label]))
        if args.before and "before pass" in wall:
            notes.append("after/before %.2f (pass) %.2f (half)" %
                         (wall["ours pass"] / wall["before pass"], wall["ours half"] / wall["before half"]))
        elif args.before:
            notes.append("after/before %.2f" % (wall["ours"] / wall["before"]))
        for note in notes:
            print("  " + note)
        sys.stdout.flush()


if __name__ == "__main__":
    main()
