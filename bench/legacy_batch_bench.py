#!/usr/bin/python3
"""Ten .doc files graded by `quizhost-grade batch` with its default -j, with -j 1, and converted by one
`soffice --convert-to docx` call: whole processes, run alternately (A B C A B C ...), medians of the
wall time and of the peak memory of each process tree (the sum of the resident sets of the command
and everything it started, sampled every 20 ms).

    /usr/bin/python3 bench/legacy_batch_bench.py [--rounds 5] [--build build] [--before OTHER_BUILD]
                                                 [--document FILE.doc]

--before adds the same two batch runs of another build (an earlier commit), in the same rotation.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)


def tree_rss_kib(root):
    """Sum of VmRSS over `root` and its descendants."""
    children = {}
    rss = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/status") as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
        except OSError:
            continue
        pid, ppid = int(name), int(fields.get("PPid", "0").strip())
        children.setdefault(ppid, []).append(pid)
        rss[pid] = int(fields.get("VmRSS", "0 kB").split()[0]) if "VmRSS" in fields else 0
    total, stack = 0, [root]
    while stack:
        pid = stack.pop()
        total += rss.get(pid, 0)
        stack.extend(children.get(pid, []))
    return total


def run(argv, cwd):
    """Wall seconds and peak tree memory (MiB) of one whole-process run; fails on a non-zero exit."""
    start = time.monotonic()
    process = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak = 0
    while process.poll() is None:
        peak = max(peak, tree_rss_kib(process.pid))
        time.sleep(0.02)
    seconds = time.monotonic() - start
    if process.returncode != 0:
        raise SystemExit(f"{argv[0]} ended with {process.returncode}")
    return seconds, peak / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(TOP, "build"))
    parser.add_argument("--before", help="build folder of an earlier version, measured alongside")
    parser.add_argument("--document", default=os.path.join(TOP, "tests/fixtures/word/two.doc"))
    args = parser.parse_args()
    grade = os.path.join(os.path.abspath(args.build), "tools/quizhost-grade")
    work = tempfile.mkdtemp(prefix="legacy-batch-bench-")
    try:
        docs = []
        for i in range(10):
            docs.append(os.path.join(work, f"answer{i}.doc"))
            shutil.copy(args.document, docs[-1])
        criteria = os.path.join(work, "q.ini")
        with open(criteria, "w") as f:
            f.write("[score]\nall_score=1\n[paragraph]\np1=x\n[p1]\nsize=12.000000\n")
        manifest = os.path.join(work, "manifest.jsonl")
        with open(manifest, "w") as f:
            for i, doc in enumerate(docs):
                f.write(json.dumps({"id": i, "kind": "word", "candidate": doc, "criteria": criteria}) + "\n")
        commands = {}
        if args.before:
            before = os.path.join(os.path.abspath(args.before), "tools/quizhost-grade")
            commands["before: batch (default -j)"] = [before, "batch", manifest, "-o", os.path.join(work, "out-default.jsonl")]
            commands["before: batch -j 1"] = [before, "batch", manifest, "-j", "1", "-o", os.path.join(work, "out-j1.jsonl")]
        commands.update({
            "batch (default -j)": [grade, "batch", manifest, "-o", os.path.join(work, "out-default.jsonl")],
            "batch -j 1": [grade, "batch", manifest, "-j", "1", "-o", os.path.join(work, "out-j1.jsonl")],
            "soffice --convert-to": ["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"),
                                     "--headless", "--norestore", "--convert-to", "docx:MS Word 2007 XML",
                                     "--outdir", os.path.join(work, "converted")] + docs,
        })
        # One unmeasured run of each: the office's first start with a new profile restarts once.
        for name, argv in commands.items():
            for out in ("out-default.jsonl", "out-j1.jsonl"):
                if os.path.exists(os.path.join(work, out)):
                    os.remove(os.path.join(work, out))
            run(argv, work)
        results = {name: [] for name in commands}
        for _ in range(args.rounds):
            for name, argv in commands.items():
                for out in ("out-default.jsonl", "out-j1.jsonl"):
                    if os.path.exists(os.path.join(work, out)):
                        os.remove(os.path.join(work, out))
                results[name].append(run(argv, work))
        base = statistics.median(s for s, _ in results["soffice --convert-to"])
        print(f"{'command':28} {'median s':>9} {'vs soffice':>10} {'peak MiB':>9}   ({args.rounds} rounds, {os.cpu_count()} cores)")
        for name, runs in results.items():
            seconds = statistics.median(s for s, _ in runs)
            memory = statistics.median(m for _, m in runs)
            print(f"{name:28} {seconds:9.2f} {seconds / base:9.2f}x {memory:9.0f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
