#!/usr/bin/python3
"""Acts as the candidate on a desktop with keys only (xdotool against real windows).

    candidate_desktop.py SHOTS word FILE
    candidate_desktop.py SHOTS excel FILE
    candidate_desktop.py SHOTS files SOURCE CANDIDATE_FOLDER DESKTOP

word / excel: FILE is open in a LibreOffice window (Chinese interface); the demo exam's question is
done through the menus, dialogs and shortcuts and saved in the file's own format; the document is
closed. files: the installed file manager (Thunar) is started on CANDIDATE_FOLDER; the candidate
copies SOURCE into a new folder 练习 (its name typed in pinyin through the input method, fcitx5),
renames the copy to 说明.txt (typed the same way), makes it read-only in its properties, sends a link
to the desktop, and makes a folder temp.bak and moves it to the trash.

Every step waits for the window or the file it leads to (never a fixed pause in place of an event)
and saves a screenshot SHOTS/KIND-NN-step.png. Exit status 0 when done; 1 with "step <name>: <why>" on
standard error and in SHOTS/failure.txt otherwise.
"""
import os
import stat
import subprocess
import sys
import time

WAIT = 60  # seconds for a window or a file to appear (a loaded machine)


class StepFailed(Exception):
    pass


class Candidate:
    def __init__(self, shots, kind):
        self.shots = shots
        self.kind = kind
        self.count = 0
        self.step = "start"
        self.last_error = ""
        os.makedirs(shots, exist_ok=True)

    def xdotool(self, *args, timeout=WAIT + 10):
        try:
            done = subprocess.run(["xdotool"] + list(args), capture_output=True, text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise StepFailed("xdotool %s did not end" % " ".join(args))
        if done.returncode != 0:
            self.last_error = done.stderr.strip()
        return done.returncode, done.stdout

    def begin(self, name):
        self.step = name

    def shot(self):
        self.count += 1
        path = os.path.join(self.shots, "%s-%02d-%s.png" % (self.kind, self.count, self.step))
        subprocess.run(["import", "-window", "root", path], capture_output=True, timeout=60)

    def window(self, pattern, timeout=WAIT):
        """Waits for a visible window whose title matches `pattern` (a regular expression). A search
        ends early with an X error when a window goes while it is read (the office's start-up windows
        come and go), so it is searched again until the time is up."""
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                raise StepFailed("no window titled %r (xdotool: %s)" % (pattern, self.last_error or "none found"))
            try:
                code, out = self.xdotool("search", "--sync", "--onlyvisible", "--name", pattern, timeout=left)
            except StepFailed:  # --sync still waiting when the time ran out
                raise StepFailed("no window titled %r" % pattern)
            ids = out.split()
            if code == 0 and ids:
                return ids[-1]
            time.sleep(0.2)

    def gone(self, pattern, timeout=WAIT):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            code, out = self.xdotool("search", "--onlyvisible", "--name", pattern)
            if not out.split():
                return
            time.sleep(0.2)
        raise StepFailed("the window %r stays" % pattern)

    def until(self, what, check, timeout=WAIT):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if check():
                return
            time.sleep(0.2)
        raise StepFailed(what)

    def drawn(self, window, colours=200):
        """Waits until `window` shows more than its blank background: mapped is not yet drawn, and
        keys sent to an editor that is still building its view are lost."""
        def count():
            shot = subprocess.run(["import", "-window", window, "png:-"], capture_output=True, timeout=60)
            if shot.returncode != 0:
                return 0
            n = subprocess.run(["identify", "-format", "%k", "-"], input=shot.stdout, capture_output=True,
                               timeout=60)
            return int(n.stdout or 0) if n.returncode == 0 and n.stdout.strip().isdigit() else 0
        self.until("the window %s was not drawn" % window, lambda: count() > colours)

    def activate(self, window):
        self.xdotool("windowactivate", "--sync", window)
        self.xdotool("windowfocus", "--sync", window)

    def keys(self, *keys):
        code, _ = self.xdotool("key", "--delay", "80", *keys)
        if code != 0:
            raise StepFailed("cannot press %s" % " ".join(keys))

    def press_until_window(self, keys, pattern, tries=3, each=10):
        """Presses `keys` until a window titled `pattern` shows, `tries` times at most, waiting
        `each` seconds after each press. `keys` is one sequence of keys, or a list of sequences
        pressed in turn (other keys for the same command)."""
        sequences = keys if isinstance(keys, list) else [keys]
        for attempt in range(tries - 1):
            self.keys(*sequences[attempt % len(sequences)])
            try:
                return self.window(pattern, timeout=each)
            except StepFailed:  # not within `each` seconds
                continue
        self.keys(*sequences[(tries - 1) % len(sequences)])
        return self.window(pattern)

    def type(self, text):
        code, _ = self.xdotool("type", "--delay", "120", text)
        if code != 0:
            raise StepFailed("cannot type %r" % text)

    def pinyin(self, syllables, choice):
        """Types Chinese through the input method: on, the syllables, the candidate's number, off."""
        self.keys("ctrl+space")
        self.type(syllables)
        self.shot()  # the candidate list
        self.keys(str(choice))
        self.keys("ctrl+space")

    def menu(self, opener, downs):
        """Opens a menu with its mnemonic and takes the item `downs` places below the first."""
        self.keys(opener)
        time.sleep(0.5)  # a menu has no window of its own to wait for; it takes its keys once drawn
        self.keys(*(["Down"] * downs))
        self.keys("Return")


def go_to(c, path):
    """Types `path` into the file manager's location bar. Return is pressed again when the first one
    came while the bar was still completing the typed name."""
    c.keys("ctrl+l")
    c.type(path + "/")
    title = "^%s - Thunar$" % os.path.basename(path)
    for _ in range(3):
        c.keys("Return")
        try:
            return c.window(title, timeout=10)
        except StepFailed:
            pass
    return c.window(title)


def saved_after(path, mtime):
    return lambda: os.path.exists(path) and os.stat(path).st_mtime_ns != mtime


def set_size_in_font_tab(c):
    # Western and Asian text sizes of the font tab (mnemonics F and J), then OK (O).
    c.keys("alt+f", "ctrl+a")
    c.type("16")
    c.keys("Tab", "alt+j", "ctrl+a")
    c.type("16")
    c.keys("Tab")
    c.shot()
    c.keys("alt+o")


def editor_ready(c, path, pattern):
    """The editor's window for `path`, once the document is loaded (its lock file is written) and
    the window is drawn."""
    editor = c.window(pattern)
    folder, name = os.path.split(path)
    c.until("%s has no lock file: not loaded" % path, lambda: os.path.exists(os.path.join(folder, ".~lock.%s#" % name)))
    c.drawn(editor)
    c.activate(editor)
    # A click into the document, as a person starts: the window manager gives the keys to the
    # window clicked, whichever window it had focused before.
    c.xdotool("mousemove", "--window", editor, "500", "400", "click", "1")
    return editor


def save_in_own_format(c, path, title):
    mtime = os.stat(path).st_mtime_ns
    c.keys("ctrl+s")
    c.window("^确认文档格式$")
    c.shot()
    c.keys("alt+u")  # keep the Office format
    c.until("%s was not saved" % path, saved_after(path, mtime))
    c.gone("^确认文档格式$")
    c.keys("ctrl+w")
    c.gone("^" + title)


def word(c, path):
    name = os.path.basename(path)
    c.begin("word-title")
    editor = editor_ready(c, path, "^%s - LibreOffice Writer$" % name)
    c.keys("ctrl+Home", "Down", "Home", "shift+End", "ctrl+b", "ctrl+e")
    c.menu("alt+o", 5)  # 格式 > 字符…
    c.window("^字符$")
    c.shot()
    set_size_in_font_tab(c)
    c.gone("^字符$")
    c.begin("word-paragraph")
    c.activate(editor)
    c.keys("ctrl+Home", "Down", "Down", "Home", "shift+End", "ctrl+i", "ctrl+u")
    c.shot()
    c.begin("word-save")
    save_in_own_format(c, path, name)


def excel(c, path):
    name = os.path.basename(path)
    c.begin("excel-title")
    editor = editor_ready(c, path, "^%s - LibreOffice Calc$" % name)
    c.keys("ctrl+Home", "shift+Right", "shift+Right", "shift+Right")
    c.shot()
    c.keys("alt+o")  # 格式 > 合并单元格或取消合并 > 合并单元格并居中
    time.sleep(0.5)
    c.keys("e")
    time.sleep(0.5)
    c.keys("e")
    c.keys("ctrl+b", "ctrl+1")  # 单元格格式, its second tab is the font
    c.window("^单元格格式$")
    c.keys("ctrl+Page_Down")
    c.shot()
    set_size_in_font_tab(c)
    c.gone("^单元格格式$")
    c.shot()
    c.begin("excel-save")
    save_in_own_format(c, path, name)


def files(c, source, folder, desktop):
    env = dict(os.environ)
    c.begin("file-manager")
    subprocess.Popen(["thunar", folder], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    home_window = c.window("^%s - Thunar$" % os.path.basename(folder))
    c.activate(home_window)
    c.shot()

    c.begin("copy")
    go_to(c, os.path.dirname(source))
    c.keys("ctrl+a", "ctrl+c")
    c.shot()
    c.keys("alt+Left")
    c.window("^%s - Thunar$" % os.path.basename(folder))

    c.begin("new-folder")
    practice = os.path.join(folder, "练习")
    c.keys("ctrl+shift+n")
    c.window("^创建新文件夹$")
    c.keys("ctrl+a")
    c.pinyin("lianxi", 2)  # 练习 is the second candidate of a fresh user dictionary
    c.shot()
    c.keys("Return")
    c.until("the folder 练习 was not made (the input method typed something else?): %s" % os.listdir(folder),
            lambda: os.path.isdir(practice))
    c.gone("^创建新文件夹$")

    c.begin("paste")
    # The folder holds nothing but 练习: open it. Once the dialog has gone the focus goes back to the
    # file manager, but a key that comes while its view is still settling is lost, so the window is
    # focused first and the folder opened again while its window does not show: with Return, and
    # with ctrl+o (File > Open), which opens the selection where a Return was not taken.
    c.activate(c.window("^%s - Thunar$" % os.path.basename(folder)))
    c.press_until_window([("ctrl+a", "Return"), ("ctrl+a", "ctrl+o")], "^练习 - Thunar$", tries=4)
    c.keys("ctrl+v")
    copied = os.path.join(practice, os.path.basename(source))
    c.until("the copy did not arrive in 练习", lambda: os.path.isfile(copied))
    c.shot()

    c.begin("rename")
    c.keys("ctrl+a", "F2")
    c.window("^重命名")
    c.keys("ctrl+a")
    c.pinyin("shuoming", 1)
    c.type(".txt")
    c.shot()
    c.keys("Return")
    target = os.path.join(practice, "说明.txt")
    c.until("the copy was not renamed to 说明.txt: %s" % os.listdir(practice), lambda: os.path.isfile(target))

    c.begin("read-only")
    c.keys("ctrl+a", "alt+Return")
    c.window("^说明.txt.*属性$")
    c.keys("ctrl+Page_Down", "ctrl+Page_Down", "ctrl+Page_Down", "alt+a", "Up")
    c.until("说明.txt is still writable", lambda: not os.stat(target).st_mode & stat.S_IWUSR)
    c.shot()
    c.keys("Escape")
    c.gone("属性$")

    c.begin("desktop-link")
    c.keys("ctrl+a", "alt+f")
    time.sleep(0.5)
    c.keys("s")
    time.sleep(0.5)
    c.keys("Return")  # 发送至 > 桌面 (创建链接)
    c.until("no link to 说明.txt on the desktop: %s" % (os.listdir(desktop) if os.path.isdir(desktop) else "no desktop"),
            lambda: os.path.isdir(desktop) and any(
                os.path.realpath(os.path.join(desktop, n)) == os.path.realpath(target) for n in os.listdir(desktop)))
    c.shot()

    c.begin("trash")
    c.keys("alt+Left")
    c.window("^%s - Thunar$" % os.path.basename(folder))
    c.keys("ctrl+shift+n")
    c.window("^创建新文件夹$")
    c.keys("ctrl+a")
    c.type("temp.bak")
    c.keys("Return")
    mistake = os.path.join(folder, "temp.bak")
    c.until("the folder temp.bak was not made", lambda: os.path.isdir(mistake))
    c.gone("^创建新文件夹$")
    # The file manager selects a folder it has just made only when the folder already shows in its
    # view; when the view catches up later, nothing is selected and Delete does nothing. So temp.bak
    # is selected by name (编辑 > 按类型选择), as a candidate could.
    c.activate(c.window("^%s - Thunar$" % os.path.basename(folder)))
    c.press_until_window(("ctrl+s",), "^按类型选择$")
    c.keys("ctrl+a")
    c.type("temp.bak")
    c.keys("alt+s")
    c.gone("^按类型选择$")
    c.shot()
    c.keys("Delete")
    trash = os.path.join(os.environ.get("XDG_DATA_HOME") or os.path.expanduser("~/.local/share"), "Trash")
    c.until("temp.bak was not moved to the trash",
            lambda: not os.path.exists(mistake) and os.path.isdir(os.path.join(trash, "files", "temp.bak")))
    c.shot()


def main():
    shots, kind, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    c = Candidate(shots, kind)
    try:
        {"word": word, "excel": excel, "files": files}[kind](c, *args)
    except StepFailed as failure:
        c.shot()
        message = "step %s: %s" % (c.step, failure)
        print(message, file=sys.stderr)
        with open(os.path.join(shots, "failure.txt"), "w") as out:
            out.write(message + "\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
