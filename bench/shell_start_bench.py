#!/usr/bin/python3
"""The shell's start to its first page, side by side with a bare WebKitGTK window (bare_webview)
loading the same page, each a fresh process, run alternately (A B A B ...) on a private Xvfb.

The first page is the moment the start page's request reaches nginx (its access log): the shell
must start its servers, WebKit's processes and the window before that; the bare window only WebKit
and the window, against servers that already run (a second installation's shell serves them).
Prints the medians and the ratio shell/bare. With --before, another build's `quizhost` runs in the
same alternation (repeat it to compare several).

usage: /usr/bin/python3 bench/shell_start_bench.py [--build DIR] [--rounds N] [--before QUIZHOST ...]
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(BENCH)
TIMEOUT_S = 60


def install(build, folder, shell=None):
    env = dict(os.environ, QUIZHOST_BUILD_DIR=build)
    subprocess.run([os.path.join(SOURCE, "tools/install.sh"), folder], check=True, env=env, stdout=subprocess.DEVNULL)
    if shell:
        shutil.copy2(shell, os.path.join(folder, "quizhost"))


def environment(root, name, display):
    home = os.path.join(root, "home-" + name)
    run = os.path.join(root, "run-" + name)
    for folder in (home, run):
        os.makedirs(folder, exist_ok=True)
    os.chmod(run, 0o700)
    env = {k: v for k, v in os.environ.items()
           if k not in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "QUIZHOST_INSTALL_DIR")}
    env.update(DISPLAY=display, HOME=home, XDG_RUNTIME_DIR=run,
               QUIZHOST_MESSAGE_BOX_LOG=os.path.join(root, name + "-boxes.log"), QUIZHOST_MESSAGE_BOX_ANSWER="yes")
    return env


def access_log(folder):
    return os.path.join(folder, "web/nginx/logs/access.log")


def log_size(folder):
    try:
        return os.path.getsize(access_log(folder))
    except OSError:
        return 0


def wait_for_request(folder, offset, pattern, started, proc):
    """Seconds from `started` until a request line matching `pattern` appears after `offset`."""
    while time.perf_counter() - started < TIMEOUT_S:
        try:
            with open(access_log(folder), "rb") as f:
                f.seek(offset)
                text = f.read().decode("utf-8", "replace")
            if re.search(pattern, text):
                return time.perf_counter() - started
        except OSError:
            pass
        if proc.poll() is not None:
            sys.exit("%s ended before its first page (exit %s)" % (proc.args[0], proc.returncode))
        time.sleep(0.002)
    sys.exit("no first page within %d s from %s" % (TIMEOUT_S, proc.args[0]))


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def stop_servers_below(root):
    """Servers a shell left (one killed before it could stop them) run from below `root`."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                command = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
            if root in command:
                os.kill(int(pid), signal.SIGKILL)
        except (OSError, ProcessLookupError):
            pass


def start_display():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()
        sys.exit("Xvfb did not start")
    return xvfb, ":" + number


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--before", action="append", default=[],
                        help="another build's quizhost, run in the same alternation (may be repeated)")
    args = parser.parse_args()
    bare = os.path.join(args.build, "bench/bare_webview")
    for program in (os.path.join(args.build, "quizhost"), bare):
        if not os.access(program, os.X_OK):
            sys.exit("%s is missing: build quizhost and bare_webview first" % program)

    root = tempfile.mkdtemp(prefix="quizhost-shell-start-")
    running = []
    try:
        xvfb, display = start_display()
        running.append(xvfb)
        shells = {"shell": os.path.join(root, "after")}
        install(args.build, shells["shell"])
        for k, other in enumerate(args.before):
            name = "before" if len(args.before) == 1 else "before%d" % (k + 1)
            shells[name] = os.path.join(root, name)
            install(args.build, shells[name], other)
        host = os.path.join(root, "host")
        install(args.build, host)

        # The host serves the page the bare window loads; its own first request names that page.
        host_proc = subprocess.Popen([os.path.join(host, "quizhost")], env=environment(root, "host", display),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        running.append(host_proc)
        wait_for_request(host, 0, r'"GET /\S+', time.perf_counter(), host_proc)
        with open(access_log(host)) as f:
            page = re.search(r'"GET (/\S+)', f.read()).group(1)
        # The port the host's nginx listens on, as the shell wrote it before starting it.
        with open(os.path.join(host, "web/nginx/conf/listen.conf")) as f:
            port = re.search(r"127\.0\.0\.1:(\d+)", f.read()).group(1)
        address = "http://127.0.0.1:%s%s" % (port, page)
        pattern = r'"GET %s ' % re.escape(page)

        samples = {name: [] for name in list(shells) + ["bare"]}
        for _ in range(args.rounds):
            for name, folder in shells.items():
                offset = log_size(folder)
                started = time.perf_counter()
                proc = subprocess.Popen([os.path.join(folder, "quizhost")], env=environment(root, name, display),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                samples[name].append(wait_for_request(folder, offset, pattern, started, proc))
                stop(proc)
            offset = log_size(host)
            started = time.perf_counter()
            proc = subprocess.Popen([bare, address], env=environment(root, "bare", display), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            samples["bare"].append(wait_for_request(host, offset, pattern, started, proc))
            try:
                proc.wait(timeout=TIMEOUT_S)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

        print("%d rounds, load average %.2f; page %s" % (args.rounds, os.getloadavg()[0], page))
        medians = {name: statistics.median(v) * 1000 for name, v in samples.items()}
        for name, ms in medians.items():
            print("  %-8s %8.1f ms  %5.2f x bare   (%s)" % (name, ms, ms / medians["bare"],
                                                          " ".join("%.0f" % (s * 1000) for s in samples[name])))
    finally:
        for proc in reversed(running):
            stop(proc)
        stop_servers_below(root)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
