#!/usr/bin/python3
"""The real gadget as a screen reader sees it over the accessibility bus.

Starts a loopback search server and the gadget (xcb, Qt's accessibility bridge on), then checks
that the tree names every control, presses "software" and "Start" through their actions, types
the words through the field's text interface, and reads the result rows and the status text.
Run it inside atspi_session.sh, which provides the X server and the buses.
Usage: atspi_gadget.py TRAWLIX_BINARY [--dump]
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

import pyatspi
from gi.repository import GLib

DEADLINE = 30.0  # seconds for any one thing to appear

PAGE = (
    b"<HTML><TITLE>Trawlix results</TITLE>\r\n"
    b"<SEARCHTYPE>s</SEARCHTYPE><SEARCHTEXT>image+editor</SEARCHTEXT>\r\n"
    b"<HR>\r\n"
    b"<SE>Example Engine</SE>\r\n<A HREF=\"http://engine.example.com/\">\r\n"
    b"<H1>Picture painter</H1>\r\n<P>Paints pictures</P>\r\n<A HREF=\"http://painter.example.com/\">\r\n<HR>\r\n"
    b"<H1>Photo fixer</H1>\r\n<A HREF=\"http://fixer.example.com/\">\r\n<HR>\r\n"
)
SEARCH_COMPLETED = "Search completed. Displaying results."

# Every control a user acts on, by the role the reader announces and its name.
EXPECTED = [
    ("radio button", "web"), ("radio button", "news"), ("radio button", "people"),
    ("radio button", "products"), ("radio button", "headlines"), ("radio button", "kids"),
    ("radio button", "software"), ("radio button", "stocks"),
    ("radio button", "all words"), ("radio button", "any words"), ("radio button", "exactly"),
    ("push button", "Start"), ("push button", "New"), ("push button", "Save"),
    ("push button", "Delete"), ("push button", "Open"), ("push button", "Download"),
    ("push button", "Help"), ("push button", "Minimize"), ("push button", "Close"),
]
# Roles Qt may give the same kind of control on the bus.
GROUP_ROLES = {"panel", "grouping", "filler"}
FIELD_ROLES = {"text", "entry", "editbar", "paragraph"}
STATUS_ROLES = {"status bar"}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe):
    """Polls probe until it answers something true, taking the bus's events meanwhile."""
    end = time.monotonic() + DEADLINE
    while True:
        while GLib.MainContext.default().iteration(False):
            pass
        try:
            value = probe()
        except Exception:  # the tree changes under the reader while the gadget works
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.1)


class LoopbackServer:
    """Answers every request line with the page and closes, as the search server does."""

    def __init__(self, page):
        self.page = page
        self.requests = []
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with conn:
                data = b""
                while b"\n" not in data:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    data += chunk
                self.requests.append(data)
                conn.sendall(self.page)


def lay_out_user(root, port):
    """A throw-away user: an installation folder named by the machine hive, the mirror on port."""
    install = os.path.join(root, "install")
    os.makedirs(os.path.join(install, "Searches", "results"))
    os.makedirs(os.path.join(install, "Channels"))
    with open(os.path.join(install, "Channels", "mirrors.ini"), "wb") as f:
        f.write(b"[Mirrors]\r\nSan Francisco=http://127.0.0.1:%d/wp-bin\r\n" % port)
    hive = os.path.join(root, "xdg", "Marbrook", "Nimbra")
    os.makedirs(hive)
    with open(os.path.join(hive, "machine.reg"), "wb") as f:
        f.write(b"REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Marbrook\\Nimbra\\Setup]\r\n"
                b"\"InstallDir\"=\"" + install.encode() + b"\"\r\n")
    env = dict(os.environ)
    env.update({
        "XDG_CONFIG_HOME": os.path.join(root, "config"),
        "XDG_CONFIG_DIRS": os.path.join(root, "xdg"),
        "XDG_CACHE_HOME": os.path.join(root, "cache"),
        "XDG_DATA_HOME": os.path.join(root, "data"),
        "QT_QPA_PLATFORM": "xcb",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QT_ACCESSIBILITY": "1",
        "QT_LOGGING_RULES": "trawlix.*.info=true",
    })
    return env


def children(acc):
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield child


def walk(acc, depth=0):
    yield depth, acc
    for child in children(acc):
        yield from walk(child, depth + 1)


def describe(acc):
    states = acc.getState()
    marks = [name for state, name in ((pyatspi.STATE_CHECKED, "checked"), (pyatspi.STATE_FOCUSED, "focused"),
                                      (pyatspi.STATE_SHOWING, "showing")) if states.contains(state)]
    text = "%s %r" % (acc.getRoleName(), acc.name)
    if acc.description:
        text += " (%s)" % acc.description
    if marks:
        text += " [" + ", ".join(marks) + "]"
    return text


def dump(app):
    return "\n".join("  " * depth + describe(acc) for depth, acc in walk(app))


def find(app, role_names, name):
    if isinstance(role_names, str):
        role_names = {role_names}
    for _, acc in walk(app):
        if acc.getRoleName() in role_names and acc.name == name:
            return acc
    return None


def press(acc):
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check("Press" in names, "%s has no press action: %s" % (describe(acc), names))
    action.doAction(names.index("Press"))


def is_checked(acc):
    return acc.getState().contains(pyatspi.STATE_CHECKED)


def find_gadget():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app.name and "trawlix" in app.name.lower():
            for window in children(app):
                if window.name == "Trawlix":
                    return app
    return None


class NameChanges:
    """The names the status lines announce, as a screen reader is told of them."""

    def __init__(self):
        self.status = []
        pyatspi.Registry.registerEventListener(self.changed, "object:property-change:accessible-name")

    def changed(self, event):
        try:
            if event.source.getRoleName() in STATUS_ROLES:
                self.status.append(event.source.name)
        except Exception:
            pass


def run(trawlix, show_dump):
    server = LoopbackServer(PAGE)
    announced = NameChanges()
    root = tempfile.mkdtemp(prefix="trawlix-atspi-")
    env = lay_out_user(root, server.port)
    log = open(os.path.join(root, "gadget.log"), "wb")
    gadget = subprocess.Popen([trawlix], env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        app = wait_for("the gadget on the accessibility bus", find_gadget)
        # The first activation selects web: the tree is complete from then on.
        web = wait_for("the lit web button", lambda: (lambda b: b if b and is_checked(b) else None)(
            find(app, "radio button", "web")))

        # Every control is there, by role and name.
        missing = [pair for pair in EXPECTED if find(app, pair[0], pair[1]) is None]
        for role_names, name in ((GROUP_ROLES, "matching"), (FIELD_ROLES, "search for"),
                                 (STATUS_ROLES, None)):
            if not any(acc.getRoleName() in role_names and (name is None or acc.name == name)
                       for _, acc in walk(app)):
                missing.append((sorted(role_names), name))
        if show_dump or missing:
            print(dump(app))
        check(not missing, "not in the tree: %s" % missing)
        for role, name in EXPECTED:
            check(find(app, role, name).description, "%s %r has no description" % (role, name))

        # software, pressed through its action.
        software = find(app, "radio button", "software")
        check(not is_checked(software), "software is already lit")
        press(software)
        wait_for("software lit", lambda: is_checked(find(app, "radio button", "software")))
        check(not is_checked(web), "web is still lit")

        # The words, typed through the field's text interface.
        field = wait_for("the description field", lambda: find(app, FIELD_ROLES, "description"))
        words = "image editor"
        field.queryEditableText().insertText(0, words, len(words))
        wait_for("the typed words", lambda: field.queryText().getText(0, -1) == words)

        # Start, pressed through its action; the rows are read from the table.
        press(find(app, "push button", "Start"))

        def rows():
            table = find(app, "table", "search results")
            if table is None:
                return None
            cells = table.queryTable()
            names = [cells.getAccessibleAt(r, 1).name for r in range(cells.nRows)]
            return names if len(names) == 2 else None

        names = wait_for("two result rows", rows)
        check(names == ["Picture painter", "Photo fixer"], "rows read as %s" % names)
        table = find(app, "table", "search results")
        first = table.queryTable().getAccessibleAt(0, 1)
        check(first.description == "Paints pictures http://painter.example.com/",
              "first row described as %r" % first.description)

        # The status text says the search is done.
        status = wait_for("the status text", lambda: find(app, STATUS_ROLES, SEARCH_COMPLETED))
        check(status is not None, "no status text")
        wait_for("the status text announced", lambda: SEARCH_COMPLETED in announced.status)
        check(any(b"image+editor" in r for r in server.requests), "requests: %s" % server.requests)
        check(find(app, "push button", "Start") is not None, "Start does not read Start again")

        print("status text: %r" % status.name)
        print("status announced: %s" % announced.status)
        print("rows: %s" % names)
        if show_dump:
            print(dump(app))
        print("PASS")
        return 0
    except Failure as failure:
        print("FAIL: %s" % failure)
        log.flush()
        with open(os.path.join(root, "gadget.log"), "rb") as f:
            sys.stdout.write(f.read().decode(errors="replace")[-4000:])
        return 1
    finally:
        try:
            os.killpg(gadget.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            gadget.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(gadget.pid, signal.SIGKILL)
            gadget.wait()
        log.close()
        server.sock.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(run(sys.argv[1], "--dump" in sys.argv[2:]))
