#!/usr/bin/python3
"""Acts as the candidate in a LibreOffice window through its scripting interface (UNO).

    candidate.py PORT word|excel FILE [SAVE_AS]

Connects to the editor listening on 127.0.0.1:PORT (started with --accept), waits until FILE is
open in it, selects what the demo exam's question asks for and runs the commands the toolbar runs
(bold, italic, underline, font size, centre, merge). Then saves in the file's own format, or with
SAVE_AS in the format its extension names (.doc, .xls), and closes the document.
Exit status 0 when done; 1 with a line on standard error otherwise.
"""
import os
import sys
import time

import uno
from com.sun.star.beans import PropertyValue

BUDGET = 600  # seconds for the editor to answer and the document to show (slow machines under load)


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def connect(port):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    end = time.monotonic() + BUDGET
    while True:
        try:
            return resolver.resolve(
                "uno:socket,host=127.0.0.1,port=%d;urp;StarOffice.ComponentContext" % port)
        except Exception:
            if time.monotonic() > end:
                raise
            time.sleep(0.5)


def find_document(desktop, url):
    end = time.monotonic() + BUDGET
    while time.monotonic() < end:
        components = desktop.getComponents().createEnumeration()
        while components.hasMoreElements():
            doc = components.nextElement()
            if hasattr(doc, "getURL") and doc.getURL() == url and doc.getCurrentController() is not None:
                return doc
        time.sleep(0.5)
    raise RuntimeError("%s did not open in the editor" % url)


class Toolbar:
    """The commands behind the toolbar's buttons, sent to the document's window."""

    def __init__(self, ctx, doc):
        self.frame = doc.getCurrentController().getFrame()
        self.dispatcher = ctx.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.DispatchHelper", ctx)

    def run(self, command, *args):
        self.dispatcher.executeDispatch(self.frame, ".uno:" + command, "", 0, tuple(args))


def word(ctx, doc):
    bar = Toolbar(ctx, doc)
    controller = doc.getCurrentController()
    paragraphs = []
    enum = doc.getText().createEnumeration()
    while enum.hasMoreElements():
        paragraphs.append(enum.nextElement())
    title = next(p for p in paragraphs if p.getString() == "春天来了")
    second = paragraphs[paragraphs.index(title) + 1]
    controller.select(title)
    bar.run("Bold")
    bar.run("CenterPara")
    bar.run("FontHeight", prop("FontHeight.Height", 16.0))
    controller.select(second)
    bar.run("Italic")
    bar.run("Underline")


def excel(ctx, doc):
    bar = Toolbar(ctx, doc)
    sheet = doc.getSheets().getByIndex(0)
    doc.getCurrentController().select(sheet.getCellRangeByName("A1:D1"))
    bar.run("MergeCells")
    bar.run("HorizontalAlignment", prop("HorizontalAlignment", 2))  # centred, like the toolbar's "centre"
    bar.run("Bold")
    bar.run("FontHeight", prop("FontHeight.Height", 16.0))


FILTERS = {".doc": "MS Word 97", ".xls": "MS Excel 97"}


def main():
    port, kind, path = int(sys.argv[1]), sys.argv[2], os.path.abspath(sys.argv[3])
    save_as = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None
    ctx = connect(port)
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    doc = find_document(desktop, uno.systemPathToFileUrl(path))
    {"word": word, "excel": excel}[kind](ctx, doc)
    if save_as:
        ext = os.path.splitext(save_as)[1].lower()
        doc.storeAsURL(uno.systemPathToFileUrl(save_as), (prop("FilterName", FILTERS[ext]),))
    else:
        doc.store()  # in the format it was loaded from, as "Keep current format" does
    doc.close(True)


if __name__ == "__main__":
    try:
        main()
    except Exception as error:  # one clear line for the test's output
        print("candidate.py: %s: %s" % (type(error).__name__, error), file=sys.stderr)
        sys.exit(1)
