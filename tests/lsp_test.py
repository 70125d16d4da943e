#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""tiny16-lsp, message by message.

usage: lsp_test.py TINY16_LSP TINY16 [CASE]...   (--list names the cases)

Each case is a transcript: the messages sent to the server ('>'), and each
message it sends back ('<'), in order; a message the transcript does not
expect fails the case, but for log lines of the kinds Info and Log
that it does not ask for. Expected objects name only the members that matter;
ABSENT stands for a member that must not be there. Most cases check with the
real tiny16; those that need a message tiny16 does not write run a stand-in
that writes recorded lines and logs what it was given.
"""
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ABSENT = object()
ANY = object()
URI = "file:///work/prog.t16"


# ---- messages ----

def request(id, method, params=None):
    m = {"jsonrpc": "2.0", "id": id, "method": method}
    if params is not None:
        m["params"] = params
    return m


def notification(method, params=None):
    m = {"jsonrpc": "2.0", "method": method}
    if params is not None:
        m["params"] = params
    return m


def initialize(id=1, **capabilities):
    return request(id, "initialize", {"processId": None, "rootUri": None,
                                      "capabilities": capabilities})


def did_open(text, version=1, uri=URI):
    return notification("textDocument/didOpen", {"textDocument": {
        "uri": uri, "languageId": "tiny16", "version": version, "text": text}})


def did_change(version, *changes, uri=URI):
    return notification("textDocument/didChange", {
        "textDocument": {"uri": uri, "version": version}, "contentChanges": list(changes)})


def did_close(uri=URI):
    return notification("textDocument/didClose", {"textDocument": {"uri": uri}})


def at(id, method, line, character, uri=URI):
    return request(id, "textDocument/" + method, {
        "textDocument": {"uri": uri}, "position": {"line": line, "character": character}})


def of_document(id, method, uri=URI):
    return request(id, "textDocument/" + method, {"textDocument": {"uri": uri}})


def span(l1, c1, l2, c2):
    return {"start": {"line": l1, "character": c1}, "end": {"line": l2, "character": c2}}


def result(id, value):
    return {"jsonrpc": "2.0", "id": id, "result": value, "error": ABSENT}


def error(id, code):
    return {"jsonrpc": "2.0", "id": id, "error": {"code": code}, "result": ABSENT}


def diagnostics(*items, version=ANY, uri=URI):
    return {"method": "textDocument/publishDiagnostics",
            "params": {"uri": uri, "version": version, "diagnostics": list(items)}}


def diagnostic(where, severity, code, message=ANY):
    return {"range": where, "severity": severity, "source": "tiny16",
            "code": code if code else ABSENT, "message": message}


def log(type=ANY, message=ANY):
    return {"method": "window/logMessage", "params": {"type": type, "message": message}}


def shown(type=ANY, message=ANY):
    return {"method": "window/showMessage", "params": {"type": type, "message": message}}


WARNING, ERROR, INFORMATION = 2, 1, 3
UNREAD = {"tags": [1]}  # text that never runs, faded
# where the installed copy of the server finds the explanation of the kinds,
# a file: URI into the case's own folder
WARNINGS_PAGE = object()
page = {"uri": None, "left_open": None}  # and the descriptor the client leaves open
CHECKED = {"method": "textDocument/publishDiagnostics", "params": {"uri": URI}}
BROKEN = "tiny16-lsp: a message without a valid Content-Length, or cut short\n"
SHUTDOWN = [(">", request(99, "shutdown")), ("<", result(99, None)),
            (">", notification("exit")), ("status", 0)]
START = [(">", initialize()), ("<", result(1, ANY)), (">", notification("initialized", {}))]
# A client that is asked for the tokens again once the trace is read: the
# cases that ask what the trace answers wait for that.
REFRESHING = {"workspace": {"semanticTokens": {"refreshSupport": True}}}
TRACE_START = [(">", initialize(**REFRESHING)), ("<", result(1, ANY)),
               (">", notification("initialized", {}))]
REFRESHED = ("<", {"method": "workspace/semanticTokens/refresh", "id": ANY})


# ---- the stand-in for tiny16 ----

STAND_IN = r'''#!/usr/bin/env python3
import json, os, sys, time
with open(os.environ["STAND_IN_SCRIPT"]) as f:
    script = json.load(f)
args = sys.argv[1:]
path = args[-1]
with open(path, "rb") as f:
    text = f.read()
fds = sorted(int(n) for n in os.listdir("/proc/self/fd"))
with open("/proc/self/status") as f:
    blocked = [line.split()[1] for line in f if line.startswith("SigBlk:")][0]
grandchild = None
if script.get("grandchild"):
    grandchild = os.fork()
    if grandchild == 0:
        time.sleep(60)
        os._exit(0)
with open(os.environ["STAND_IN_LOG"], "a") as f:
    f.write(json.dumps({"args": args, "text": text.decode("utf-8", "replace"), "fds": fds,
                        "pid": os.getpid(), "grandchild": grandchild,
                        "blocked": blocked}) + "\n")
traced = "--trace=json" in args
if grandchild:
    sys.exit(5)
if script.get("close_stderr"):
    os.close(2)
    time.sleep(60)
if script.get("slow_on", "\0") in text.decode("utf-8", "replace"):
    time.sleep(30)
if traced and script.get("no_trace"):
    print("usage: tiny16 [-W | --check] [-Wno-NAME]... [--] PROGRAM", file=sys.stderr)
    sys.exit(1)
time.sleep(script.get("sleep", 0))
for line in script.get("lines", []):
    print(line.replace("PATH", path), file=sys.stderr)
if traced:
    for event in script.get("trace", []):
        print(event if isinstance(event, str) else json.dumps(event), file=sys.stderr)
sys.stderr.flush()
if script.get("kill"):
    os.kill(os.getpid(), 9)
sys.exit(script.get("status", 5))
'''


# ---- the server ----

class Server:
    def __init__(self, lsp, tiny16, env, pass_fds=()):
        env = dict(os.environ, **env)
        if tiny16 is not None:
            env["TINY16"] = tiny16
        self.process = subprocess.Popen([lsp], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env, pass_fds=pass_fds)
        self.inbox = b""

    def send(self, *messages):
        out = b""
        for m in messages:
            body = m if isinstance(m, bytes) else json.dumps(m).encode()
            out += b"Content-Length: %d\r\n\r\n" % len(body) + body
        self.process.stdin.write(out)
        self.process.stdin.flush()

    def receive(self, seconds=10):
        deadline = time.monotonic() + seconds
        while True:
            head, sep, rest = self.inbox.partition(b"\r\n\r\n")
            if sep:
                length = int(head.split(b"Content-Length: ")[1].split(b"\r\n")[0])
                if len(rest) >= length:
                    self.inbox = rest[length:]
                    return json.loads(rest[:length])
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                block = os.read(self.process.stdout.fileno(), 65536)
                if not block:
                    return None
                self.inbox += block

    def status(self, seconds=10):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return "still running"


def matches(expected, actual):
    if expected is ANY:
        return True
    if expected is WARNINGS_PAGE:
        return actual == page["uri"]
    if isinstance(expected, dict):
        if not isinstance(actual, dict):
            return False
        for key, want in expected.items():
            if want is ABSENT:
                if key in actual:
                    return False
            elif key not in actual and want is not ANY:
                return False
            elif key in actual and not matches(want, actual[key]):
                return False
        return True
    if isinstance(expected, list):
        return (isinstance(actual, list) and len(expected) == len(actual)
                and all(matches(e, a) for e, a in zip(expected, actual)))
    return expected == actual and type(expected) is type(actual)


def show(value):
    return json.dumps(value, default=lambda o: "<ABSENT>" if o is ABSENT else "<ANY>")


def gone(pid):
    """Whether a process has ended (a zombie that nobody reaps has)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(") ")[-1].startswith("Z")
    except OSError:
        return True


def apply(text, edits):
    """The text with a list of edits of ASCII lines applied, the last first."""
    lines = text.split("\n")
    starts = [0]
    for line in lines[:-1]:
        starts.append(starts[-1] + len(line) + 1)

    def offset(p):
        return starts[p["line"]] + p["character"]
    for e in sorted(edits, key=lambda e: offset(e["range"]["start"]), reverse=True):
        text = (text[:offset(e["range"]["start"])] + e["newText"]
                + text[offset(e["range"]["end"]):])
    return text


def quick_fix(server, what, next_id):
    """Asks for the fixes over the whole text, applies the first, sends the
    result and sees the warning go; what is (text, kind, fixed text)."""
    text, kind, fixed = what
    server.send(request(next_id, "textDocument/codeAction", {
        "textDocument": {"uri": URI}, "range": span(0, 0, 0, len(text)),
        "context": {"diagnostics": []}}))
    got = server.receive()
    while got and got.get("method"):
        got = server.receive()
    actions = [a for a in (got or {}).get("result") or []
               if a["diagnostics"][0].get("code") == kind]
    if not actions or actions[0].get("kind") != "quickfix":
        return "no quick fix for %s: %s" % (kind, show(got))
    edited = apply(text, actions[0]["edit"]["changes"][URI])
    if edited != fixed:
        return "the fix for %s gives %r, not %r" % (kind, edited, fixed)
    server.send(did_change(50, {"text": edited}))
    got = server.receive()
    while got and got.get("method") != "textDocument/publishDiagnostics":
        got = server.receive()
    if not got or any(d.get("code") == kind for d in got["params"]["diagnostics"]):
        return "the %s warning stays after its fix: %s" % (kind, show(got))
    return None


def run(lsp, tiny16, case):
    scratch = tempfile.mkdtemp()
    env = {"TMPDIR": scratch}
    stand_in = case.get("stand_in")
    log_path = os.path.join(scratch, "stand-in.log")
    kept = ["tiny16", "script.json", "stand-in.log"]
    where = case.get("installed")  # "beside" or "path": the server is found as installed
    bin_dir = os.path.join(scratch, "bin")
    if where:
        os.makedirs(os.path.join(scratch, "share", "doc", "tiny16", "doc"))
        open(os.path.join(scratch, "share", "doc", "tiny16", "doc", "warnings.md"), "w").close()
        page["uri"] = "file://" + os.path.join(scratch, "share/doc/tiny16/doc/warnings.md")
        os.mkdir(bin_dir)
        shutil.copy(lsp, os.path.join(bin_dir, "tiny16-lsp"))
        lsp = os.path.join(bin_dir, "tiny16-lsp")
        kept += ["bin", "share", "path"]
    if stand_in is not None:
        folder = scratch
        if where == "beside":
            folder = bin_dir
        elif where == "path":
            folder = os.path.join(scratch, "path")
            os.mkdir(folder)
            env["PATH"] = folder + os.pathsep + os.environ["PATH"]
        tiny16 = os.path.join(folder, "tiny16")
        with open(tiny16, "w") as f:
            f.write(STAND_IN)
        os.chmod(tiny16, 0o755)
        with open(os.path.join(scratch, "script.json"), "w") as f:
            json.dump(stand_in, f)
        env.update(STAND_IN_SCRIPT=os.path.join(scratch, "script.json"), STAND_IN_LOG=log_path)
    if "tiny16" in case:
        tiny16 = case["tiny16"]
    if where:
        tiny16 = None
    left_open = os.pipe()  # a descriptor the client leaves open in the server
    page["left_open"] = left_open[1]
    server = Server(lsp, tiny16, env, pass_fds=(left_open[1],))
    os.close(left_open[1])
    next_id = 1000
    try:
        for step, what in case["steps"]:
            if step == ">":
                server.send(what)
            elif step == ">>":
                server.send(*what)
            elif step == "raw":
                server.process.stdin.write(what)
                server.process.stdin.flush()
            elif step in ("<", "<<"):
                # "<<": within a second, as no request waits for a check
                started = time.monotonic()
                got = server.receive()
                # a log line for people, not part of the exchange, unless asked for
                while (got and got.get("method") == "window/logMessage"
                       and got["params"].get("type", 0) >= 3 and not matches(what, got)):
                    got = server.receive()
                if not matches(what, got):
                    return "expected %s\n     got %s" % (show(what), show(got))
                if step == "<<" and time.monotonic() - started > 1:
                    return "%s took %.1f s" % (show(got), time.monotonic() - started)
            elif step == "fix":
                next_id += 1
                problem = quick_fix(server, what, next_id)
                if problem:
                    return problem
            elif step == "checking":  # until the stand-in has been started so often
                deadline = time.monotonic() + 10
                while time.monotonic() < deadline and (
                        not os.path.exists(log_path)
                        or sum(1 for _ in open(log_path)) < what):
                    time.sleep(0.01)
            elif step == "signal":
                server.process.send_signal(what)
            elif step == "status":
                server.process.stdin.close()
                got = server.status()
                if got != what:
                    return "exit status %s, not %s" % (got, what)
                rest = server.process.stdout.read()
                if rest:
                    return "after the end: %r" % rest
                err = server.process.stderr.read().decode()
                if err != case.get("stderr", ""):
                    return "standard error %r" % err
        if "check_log" in case:
            with open(log_path) as f:
                runs = [json.loads(line) for line in f]
            problem = case["check_log"](runs)
            if problem:
                return problem
        if os.listdir(scratch) != [n for n in os.listdir(scratch) if n in kept]:
            return "left in the temporary folder: %s" % os.listdir(scratch)
        return None
    finally:
        if server.process.poll() is None:
            server.process.kill()
        server.process.wait()
        os.close(left_open[0])
        shutil.rmtree(scratch)


# ---- the cases ----

# Two warnings, the first after a comment that holds an accented letter, a
# character beyond 16 bits and a tab: tiny16 places the '+' at column 13.
TWO = "'\u00e9\U0001F600\t' a + 5;\nb - 2.\n"


def two_warnings(end_of_plus_start, end_of_plus_end, version=ANY):
    return diagnostics(
        diagnostic(span(0, end_of_plus_start, 0, end_of_plus_end), WARNING, "assign",
                   "'+' is passed over as the '=' of the assignment to 'a'"),
        diagnostic(span(1, 2, 1, 3), WARNING, "assign"), version=version)


def encoding_case(offered, chosen, start, end, key="general"):
    capabilities = ({"general": {"positionEncodings": offered}} if key == "general"
                    else {"offsetEncoding": offered})
    answer = {"capabilities": {"positionEncoding": chosen}}
    if key != "general":
        answer["offsetEncoding"] = chosen
    return {"steps": [(">", initialize(**capabilities)), ("<", result(1, answer)),
                      (">", notification("initialized", {})),
                      (">", did_open(TWO)), ("<", two_warnings(start, end)),
                      # and back: a hover on the 'a', two units before the '+'
                      (">", at(2, "hover", 0, start - 2)),
                      ("<", result(2, {"range": span(0, start - 2, 0, start - 1)}))] + SHUTDOWN}


# Names given a value by an assignment and an input, read as operands, and
# a '_' that repeats the name before it.
TRACED = "x = 2; input y; 'y twice' print x + y * y_.\n"
TRACED_CHECKED = diagnostics(diagnostic(span(0, 41, 0, 42), WARNING, "unknown-char"))


def tokens(*rows):
    data = []
    for row in rows:
        data.extend(row)
    return {"data": data}


KEYWORD, NAME, NUMBER, OPERATOR, COMMENT, UNKNOWN = range(6)


def hover_text(text):
    return {"contents": {"kind": "plaintext", "value": text}}


def log_is_clean(runs):
    for r in runs:
        args = r["args"]
        if (args[:-1] not in (["--check", "--trace=json", "--"], ["--check", "--"])
                or os.path.exists(args[-1])):
            return "tiny16 was run as %s, or its file stayed" % args
    return None


def log_texts(*texts):
    def check(runs):
        problem = log_is_clean(runs)
        if problem:
            return problem
        got = [r["text"] for r in runs]
        return None if got == list(texts) else "tiny16 was given %s" % got
    return check


CASES = {
    # ---- the lifecycle ----
    "ShutdownThenExit": {"steps": START + SHUTDOWN},
    "ExitWithoutShutdown": {"steps": START + [(">", notification("exit")), ("status", 1)]},
    "InputEndsAfterShutdown": {"steps": START + [(">", request(2, "shutdown")),
                                                 ("<", result(2, None)), ("status", 0)]},
    "InputEndsWithoutShutdown": {"steps": START + [("status", 1)]},
    "RequestBeforeInitialize": {"steps": [
        (">", of_document(5, "documentSymbol")), ("<", error(5, -32002)),
        (">", notification("textDocument/didOpen", {})),  # dropped, not answered
        ] + START + SHUTDOWN},
    "RequestAfterShutdown": {"steps": START + [
        (">", request(2, "shutdown")), ("<", result(2, None)),
        (">", at(3, "hover", 0, 0)), ("<", error(3, -32600)),
        (">", notification("exit")), ("status", 0)]},
    "InitializeTwice": {"steps": START + [(">", initialize(2)), ("<", error(2, -32600))]
                        + SHUTDOWN},
    "UnknownMethod": {"steps": START + [
        (">", request(2, "workspace/frobnicate", {})), ("<", error(2, -32601)),
        (">", request("two", "$/unknown")), ("<", error("two", -32601)),
        (">", notification("workspace/frobnicate", {})),  # ignored
        (">", notification("$/cancelRequest", {"id": 2})),  # ignored
        ] + SHUTDOWN},
    "HeadersInAnyCaseAndOrder": {"steps": START + [
        ("raw", b"Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n"
                b"content-length: 44\r\n\r\n"
                b'{"jsonrpc":"2.0","id":2,"method":"shutdown"}'),
        ("<", result(2, None)), (">", notification("exit")), ("status", 0)]},
    "NoContentLength": {"steps": START + [
        ("raw", b"Content-Length: many\r\n\r\n{}"), ("status", 1)], "stderr": BROKEN},
    "MessageCutShort": {"steps": START + [
        ("raw", b"Content-Length: 100\r\n\r\n{}"), ("status", 1)], "stderr": BROKEN},
    "NotJson": {"steps": START + [(">", b"{not json"), ("<", error(None, -32700))] + SHUTDOWN},
    "ParamsOfTheWrongType": {"steps": START + [
        (">", request(2, "textDocument/hover", {"textDocument": 7})), ("<", error(2, -32602)),
        ] + SHUTDOWN},
    "ResponseFromTheClientIgnored": {"steps": START + [
        (">", {"jsonrpc": "2.0", "id": 7, "result": None})] + SHUTDOWN},

    # ---- position encodings: the client's first that is known here ----
    "EncodingUtf16ByDefault": encoding_case(None, "utf-16", 9, 10),
    "EncodingUtf16": encoding_case(["utf-16"], "utf-16", 9, 10),
    "EncodingUtf8": encoding_case(["utf-8", "utf-16"], "utf-8", 12, 13),
    "EncodingUtf32": encoding_case(["utf-32", "utf-8"], "utf-32", 8, 9),
    "EncodingUnknownGivesUtf16": encoding_case(["latin-1"], "utf-16", 9, 10),
    "EncodingAsOffsetEncoding": encoding_case(["utf-8"], "utf-8", 12, 13, key="offset"),

    # ---- diagnostics from the check ----
    "TwoWarningsThenFixed": {"steps": START + [
        (">", did_open(TWO, version=3)), ("<", two_warnings(9, 10, version=3)),
        (">", did_change(4, {"range": span(0, 9, 0, 10), "text": "="},
                         {"range": span(1, 2, 1, 3), "text": "="})),
        ("<", diagnostics(version=4)),
        ] + SHUTDOWN},
    "ChangePastTheLineEnd": {"steps": START + [
        (">", did_open("a = 1.\nx - b.")),
        ("<", diagnostics(diagnostic(span(1, 0, 1, 6), WARNING, "unread-text") | UNREAD)),
        # the end of a line stands for any character past it: "a = 1. b." is left
        (">", did_change(2, {"range": span(0, 999, 1, 3), "text": ""})),
        ("<", diagnostics(diagnostic(span(0, 7, 0, 9), WARNING, "unread-text") | UNREAD,
                          version=2)),
        ] + SHUTDOWN},
    "ChangeToEmptyText": {"steps": START + [
        (">", did_open(TWO)), ("<", two_warnings(9, 10)),
        (">", did_change(2, {"text": ""})), ("<", diagnostics(version=2)),
        ] + SHUTDOWN},
    "DocumentClosed": {"steps": START + [
        (">", did_open(TWO)), ("<", two_warnings(9, 10)),
        (">", did_close()), ("<", diagnostics(version=ABSENT)),
        (">", at(2, "hover", 0, 9)), ("<", result(2, None)),
        (">", did_change(5, {"text": "a + 1."})),  # of no open document: nothing
        ] + SHUTDOWN},
    "LimitIsAnError": {"steps": START + [
        (">", did_open("a = 1;\r\n\tcounter1 = 2.")),
        ("<", diagnostics(
            diagnostic(span(1, 0, 1, 1), WARNING, "unknown-char"),
            diagnostic(span(1, 1, 1, 9), ERROR, None,
                       "name too long: counter1 (at most 7 characters)"))),
        ] + SHUTDOWN},
    "PlaceAtTheEndOfText": {"steps": START + [
        (">", did_open("print 1; 'note")),
        # the place is the comment's apostrophe; the comment is marked whole
        ("<", diagnostics(diagnostic(span(0, 9, 0, 14), WARNING, "unclosed-comment"))),
        ] + SHUTDOWN},
    "LoneCarriageReturnIsALineForTheClient": {"steps": START + [
        (">", did_open("x = 1;\ry + 2.")),
        ("<", diagnostics(diagnostic(span(1, 2, 1, 3), WARNING, "assign"))),
        ] + SHUTDOWN},
    "LoneCarriageReturnInNeovimsLine": {"steps": [
        (">", request(1, "initialize", {"processId": None, "rootUri": None, "capabilities": {},
                                        "clientInfo": {"name": "Neovim", "version": "0.7.2"}})),
        ("<", result(1, ANY)),
        (">", did_open("x = 1;\ry + 2;\r\nprint y.")),
        ("<", diagnostics(diagnostic(span(0, 9, 0, 10), WARNING, "assign"))),
        ] + SHUTDOWN},
    "ByteOrderMarkTakesNoColumn": {"steps": START + [
        (">", did_open("\ufeffa + 1.")),
        ("<", diagnostics(diagnostic(span(0, 3, 0, 4), WARNING, "assign"))),
        ] + SHUTDOWN},
    "SeveralDocuments": {"steps": START + [
        (">", did_open("a + 1.", uri="file:///one.t16")),
        ("<", diagnostics(diagnostic(span(0, 2, 0, 3), WARNING, "assign"),
                          uri="file:///one.t16")),
        (">", did_open("print 1.", uri="file:///two.t16")),
        ("<", diagnostics(uri="file:///two.t16")),
        ] + SHUTDOWN},

    # ---- what the server reads of tiny16's messages, with the stand-in ----
    "BothLineFormsAndNotes": {
        "stand_in": {"lines": [
            "tiny16:PATH:1:3: warning: the old form [-Wassign]",
            "PATH:2:3: warning: the new form [-Wassign]",
            "PATH:2:1: note: a note on it",
            "PATH:3:1: error: name too long: abcdefgh (at most 7 characters)",
            "tiny16: a line without a place"]},
        "steps": [(">", initialize(textDocument={"publishDiagnostics":
                                                 {"relatedInformation": True}})),
                  ("<", result(1, ANY)),
                  (">", did_open("a + 1;\nb - 2;\nabcdefgh = 1.")),
                  ("<", diagnostics(
                      diagnostic(span(0, 2, 0, 3), WARNING, "assign", "the old form"),
                      diagnostic(span(1, 2, 1, 3), WARNING, "assign", "the new form") | {
                          "relatedInformation": [{"message": "a note on it", "location": {
                              "uri": URI, "range": span(1, 0, 1, 1)}}]},
                      diagnostic(span(2, 0, 2, 8), ERROR, None,
                                 "name too long: abcdefgh (at most 7 characters)"))),
                  ("<", log(3, ANY))] + SHUTDOWN,
        "check_log": log_texts("a + 1;\nb - 2;\nabcdefgh = 1.")},
    "NoteAloneWithoutRelatedInformation": {
        "stand_in": {"lines": ["PATH:1:3: warning: w [-Wassign]", "PATH:1:1: note: n"]},
        "steps": START + [(">", did_open("a + 1.")), ("<", diagnostics(
            diagnostic(span(0, 2, 0, 3), WARNING, "assign", "w"),
            diagnostic(span(0, 0, 0, 1), INFORMATION, None, "n")))] + SHUTDOWN},
    # The new form counts a UTF-8 character as one column: the '+' after
    # "é a " is at column 5.
    "NewFormCountsCharacters": {
        "stand_in": {"lines": ["PATH:1:5: warning: w [-Wassign]"]},
        "steps": START + [(">", did_open("\u00e9 a + 1.")),
                          ("<", diagnostics(diagnostic(span(0, 4, 0, 5), WARNING, "assign")))]
        + SHUTDOWN},
    # tiny16's display columns to UTF-16 units: a wide character takes two
    # columns and one unit, an emoji two of each, a combining mark no column
    # and one unit, a tab up to 8 columns and one unit. The '+' of line 1 is
    # at column 14, that of line 2 at column 13.
    "WideCombiningAndTabInUnits": {
        "steps": START + [
            (">", did_open("'\u65e5\u672c\u8a9e\U0001F600' a + 1;\n'e\u0301\t' b + 2.")),
            ("<", diagnostics(diagnostic(span(0, 10, 0, 11), WARNING, "assign"),
                              diagnostic(span(1, 8, 1, 9), WARNING, "assign")))] + SHUTDOWN},
    # The place after a combining mark is the next character's too: the
    # mark, which tiny16 warns about, is where the warning stands.
    "CombiningMarkOutsideAComment": {
        "stand_in": {"lines": ["PATH:1:2: warning: w [-Wunknown-char]"]},
        "steps": START + [(">", did_open("a\u0301 = 1.")),
                          ("<", diagnostics(diagnostic(span(0, 1, 0, 2), WARNING,
                                                       "unknown-char")))] + SHUTDOWN},
    "ChangesCoalesceIntoOneCheck": {
        "stand_in": {"lines": [], "status": 0},
        "steps": START + [(">", did_open("a = 1.")), ("<", diagnostics(version=1)),
                          # sent at once: the check sees the last text only, "a = 123."
                          (">>", [did_change(2, {"range": span(0, 5, 0, 5), "text": "2"}),
                                  did_change(3, {"range": span(0, 6, 0, 6), "text": "3"})]),
                          ("<", diagnostics(version=3))] + SHUTDOWN,
        "check_log": log_texts("a = 1.", "a = 123.")},
    "TinyWithoutTrace": {
        "stand_in": {"no_trace": True, "lines": ["PATH:1:3: warning: w [-Wassign]"]},
        "steps": START + [(">", did_open("a + 1.")),
                          ("<", diagnostics(diagnostic(span(0, 2, 0, 3), WARNING, "assign"))),
                          (">", at(2, "hover", 0, 0)), ("<", result(2, None)),
                          (">", did_change(2, {"text": "a + 2."})),
                          ("<", diagnostics(diagnostic(span(0, 2, 0, 3), WARNING, "assign")))]
        + SHUTDOWN},
    "CheckThatHangsIsStopped": {
        "stand_in": {"sleep": 60, "lines": []},
        "steps": START + [(">", did_open("a = 1.")), ("<", diagnostics()),
                          ("<", shown(2, "tiny16 --check took longer than 5 s on " + URI
                                      + " and was stopped; the diagnostics are those it found "
                                      "before")),
                          ] + SHUTDOWN},
    "CheckThatFails": {
        "stand_in": {"status": 2, "lines": ["tiny16: PATH: Input/output error"]},
        "steps": START + [(">", did_open("a = 1.")), ("<", diagnostics()), ("<", log(1, ANY)),
                          ] + SHUTDOWN},
    "CheckThatCrashes": {
        "stand_in": {"kill": True, "lines": ["PATH:1:3: warning: w [-Wassign]"]},
        "steps": START + [(">", did_open("a + 1.")),
                          ("<", diagnostics(diagnostic(span(0, 2, 0, 3), WARNING, "assign"))),
                          ("<", log(1, ANY))] + SHUTDOWN},
    "NoTiny16": {
        "tiny16": "/nonexistent/tiny16",
        "steps": START + [(">", did_open("a = 1.")), ("<", diagnostics()), ("<", log(1, ANY)),
                          ("<", {"method": "window/showMessage", "params": {"type": 1}}),
                          (">", did_change(2, {"text": "a = 2."})),
                          ("<", diagnostics()), ("<", log(1, ANY))] + SHUTDOWN},

    "TraceOfAnotherShape": {
        "stand_in": {"status": 0, "trace": [
            {"event": "trace", "version": 1}, "{not json",
            {"event": "symbol", "symbol": "SID", "name": "a", "index": 0, "line": "one"},
            {"event": "symbol", "symbol": "SID", "name": "b", "index": 4000000000,
             "line": 1, "column": 1},
            {"event": "enter", "rule": ["Stat"], "line": 1, "column": 1},
            {"event": "symbol", "symbol": "SID", "name": "a", "index": 0, "line": 1,
             "column": 1}]},
        "steps": TRACE_START + [(">", did_open("a.")), ("<", diagnostics()), REFRESHED,
                          (">", of_document(2, "documentSymbol")),
                          ("<", result(2, [{"name": "a", "kind": 13}]))] + SHUTDOWN},
    # ---- what the trace answers ----
    "HoverOnAName": {
        "steps": TRACE_START + [
            (">", did_open(TRACED)), ("<", TRACED_CHECKED), REFRESHED,
            (">", at(2, "hover", 0, 0)), ("<", result(2, hover_text(
                "x: variable 0 (x[0] in the output)\n\nfirst given a value on line 1, by an "
                "assignment\n\nread once") | {"range": span(0, 0, 0, 1)})),
            (">", at(3, "hover", 0, 37)), ("<", result(3, hover_text(
                "y: variable 1 (y[1] in the output)\n\nfirst given a value on line 1, by an "
                "input\n\nread 2 times") | {"range": span(0, 36, 0, 37)})),
            (">", at(4, "hover", 0, 2)), ("<", result(4, None)),  # the '='
            (">", at(5, "hover", 0, 20)), ("<", result(5, None)),  # the comment
            ] + SHUTDOWN},
    "ReadBeforeItIsGiven": {
        "steps": TRACE_START + [
            (">", did_open("print a + b;\nb = a.")),
            ("<", diagnostics(diagnostic(span(0, 6, 0, 7), 2, "unset"),
                              diagnostic(span(0, 10, 0, 11), 2, "unset"))), REFRESHED,
            (">", at(2, "hover", 0, 6)), ("<", result(2, hover_text(
                "a: variable 0 (a[0] in the output)\n\nnever given a value: it stays 0\n\nread 2 times")
                | {"range": span(0, 6, 0, 7)})),
            (">", at(3, "definition", 1, 4)), ("<", result(3, None)),
            (">", at(4, "hover", 0, 10)), ("<", result(4, hover_text(
                "b: variable 1 (b[1] in the output)\n\nfirst given a value on line 2, by an "
                "assignment\n\nread once") | {"range": span(0, 10, 0, 11)})),
            (">", at(5, "definition", 0, 10)),
            ("<", result(5, {"uri": URI, "range": span(1, 0, 1, 1)})),
            ] + SHUTDOWN},
    "DefinitionIsTheFirstValue": {
        "steps": TRACE_START + [
            (">", did_open(TRACED)), ("<", TRACED_CHECKED), REFRESHED,
            (">", at(2, "definition", 0, 32)),
            ("<", result(2, {"uri": URI, "range": span(0, 0, 0, 1)})),
            (">", at(3, "definition", 0, 40)),
            ("<", result(3, {"uri": URI, "range": span(0, 13, 0, 14)})),
            ] + SHUTDOWN},
    "SymbolsInIndexOrder": {
        "steps": [(">", initialize(textDocument={"documentSymbol": {
                      "hierarchicalDocumentSymbolSupport": True}}, **REFRESHING)),
                  ("<", result(1, ANY)),
                  (">", did_open(TRACED)), ("<", TRACED_CHECKED), REFRESHED,
                  (">", of_document(2, "documentSymbol")),
                  ("<", result(2, [
                      {"name": "x", "kind": 13, "range": span(0, 0, 0, 1),
                       "selectionRange": span(0, 0, 0, 1)},
                      {"name": "y", "kind": 13, "range": span(0, 13, 0, 14)}]))] + SHUTDOWN},
    "SymbolsAsInformation": {
        "steps": TRACE_START + [(">", did_open(TRACED)), ("<", TRACED_CHECKED), REFRESHED,
                          (">", of_document(2, "documentSymbol")),
                          ("<", result(2, [
                              {"name": "x", "kind": 13, "location": {
                                  "uri": URI, "range": span(0, 0, 0, 1)}},
                              {"name": "y", "kind": 13, "location": {
                                  "uri": URI, "range": span(0, 13, 0, 14)}}]))] + SHUTDOWN},
    "SemanticTokens": {
        "steps": TRACE_START + [(">", did_open(TRACED)), ("<", TRACED_CHECKED), REFRESHED,
                          (">", of_document(2, "semanticTokens/full")),
                          ("<", result(2, tokens(
                              [0, 0, 1, NAME, 0], [0, 2, 1, OPERATOR, 0],
                              [0, 2, 1, NUMBER, 0], [0, 1, 1, OPERATOR, 0],
                              [0, 2, 5, KEYWORD, 0], [0, 6, 1, NAME, 0],
                              [0, 1, 1, OPERATOR, 0], [0, 2, 9, COMMENT, 0],
                              [0, 10, 5, KEYWORD, 0], [0, 6, 1, NAME, 0],
                              [0, 2, 1, OPERATOR, 0], [0, 2, 1, NAME, 0],
                              [0, 2, 1, OPERATOR, 0], [0, 2, 1, NAME, 0],
                              [0, 1, 1, UNKNOWN, 0], [0, 1, 1, OPERATOR, 0])))] + SHUTDOWN},
    # A comment over two lines is a token a line; a tab between symbols and
    # the text after the end that the walk did not read stay as they are.
    "SemanticTokensOverLines": {
        "steps": TRACE_START + [(">", did_open("print 'a\r\nb' 1\t.'c' d\n")),
                          ("<", diagnostics(
                              diagnostic(span(1, 4, 1, 5), WARNING, "unknown-char"),
                              diagnostic(span(1, 10, 1, 11), WARNING, "unread-text") | UNREAD)),
                          REFRESHED,
                          (">", of_document(2, "semanticTokens/full")),
                          ("<", result(2, tokens(
                              [0, 0, 5, KEYWORD, 0], [0, 6, 2, COMMENT, 0],
                              [1, 0, 2, COMMENT, 0], [0, 3, 1, NUMBER, 0],
                              [0, 1, 1, UNKNOWN, 0], [0, 1, 1, OPERATOR, 0],
                              [0, 1, 3, COMMENT, 0])))] + SHUTDOWN},
}


def no_leak(runs):
    """tiny16 was given no descriptor but its three standard ones, and no
    signal blocked."""
    problem = log_is_clean(runs)
    if problem:
        return problem
    leaked = page["left_open"]
    for r in runs:
        if leaked in r["fds"]:
            return "descriptor %d reached tiny16: %s" % (leaked, r["fds"])
        if int(r["blocked"], 16) != 0:
            return "tiny16 started with signals blocked: %s" % r["blocked"]
    return None


def group_killed(runs):
    """The kill reaches the check's child too. A killed process ends when it
    is next scheduled, which on a loaded machine can be after the server has
    gone, so it is given a moment."""
    for r in runs:
        if not r["grandchild"]:
            continue
        deadline = time.monotonic() + 5
        while not gone(r["grandchild"]) and time.monotonic() < deadline:
            time.sleep(0.01)
        if not gone(r["grandchild"]):
            os.kill(r["grandchild"], signal.SIGKILL)
            return "the check's own child %d outlived the check" % r["grandchild"]
    return None


def args_are(*wanted):
    def check(runs):
        got = [r["args"][1:-2] for r in runs if "--trace=json" not in r["args"]]
        return None if got == list(wanted) else "tiny16 was run with %s" % got
    return check


def ended_by(sig):
    """A signal that ends the server during a check: the copy goes (the run
    checks the folder), the check is killed too."""
    def check(runs):
        for r in runs:
            deadline = time.monotonic() + 5
            while not gone(r["pid"]) and time.monotonic() < deadline:
                time.sleep(0.01)
            if not gone(r["pid"]):
                os.kill(r["pid"], signal.SIGKILL)
                return "the check outlived the server"
        return None
    return {"stand_in": {"sleep": 60, "lines": []},
            "steps": START + [(">", did_open("a = 1.")), ("checking", 1), ("signal", sig),
                              ("status", -sig)],
            "check_log": check}


def fixed(text, kind, edited):
    return {"steps": START + [(">", did_open(text)), ("<", CHECKED),
                              ("fix", (text, kind, edited))] + SHUTDOWN}


def code_actions(id, l1, c1, l2, c2):
    return request(id, "textDocument/codeAction", {
        "textDocument": {"uri": URI}, "range": span(l1, c1, l2, c2),
        "context": {"diagnostics": []}})


HUGE = {"line": 1e300, "character": 0}
# 200 * 200 wraps; the check reckons the values as the run would.
VALUES = "x = 200 * 200; print x + 1."
# A long program whose only warning is on its last line.
BIG = "a = 1;\n" * 1500000 + "b + 1."

CASES.update({
    # ---- where tiny16 is found, and what stays behind ----
    "Tiny16BesideTheServer": {
        "installed": "beside",
        "stand_in": {"lines": ["PATH:1:3: warning: w [-Wassign]"]},
        "steps": START + [(">", did_open("a + 1.")), ("<", diagnostics(
            diagnostic(span(0, 2, 0, 3), WARNING, "assign") | {"codeDescription": {
                "href": WARNINGS_PAGE}}))] + SHUTDOWN},
    "Tiny16OnThePath": {
        "installed": "path",
        "stand_in": {"lines": ["PATH:1:3: warning: w [-Wassign]"]},
        "steps": START + [(">", did_open("a + 1.")), ("<", diagnostics(
            diagnostic(span(0, 2, 0, 3), WARNING, "assign")))] + SHUTDOWN},
    "SigtermRemovesTheCopy": ended_by(signal.SIGTERM),
    "SighupRemovesTheCopy": ended_by(signal.SIGHUP),
    "SigintRemovesTheCopy": ended_by(signal.SIGINT),
    "ExitStopsTheCheck": {
        "stand_in": {"sleep": 60, "lines": []},
        "steps": START + [(">", did_open("a = 1.")), ("checking", 1)] + SHUTDOWN},
    "DescriptorsOfTheClientStayOut": {
        "stand_in": {"lines": []},
        "steps": START + [(">", did_open("a = 1.")), ("<", diagnostics())] + SHUTDOWN,
        "check_log": no_leak},
    # ---- the 5 s bound holds ----
    "CheckThatClosesItsStandardError": {
        "stand_in": {"close_stderr": True, "lines": []},
        "steps": START + [(">", did_open("a = 1.")), ("<", diagnostics()),
                          ("<", shown(2, ANY))] + SHUTDOWN},
    "CheckWhoseChildHoldsTheOutput": {
        "stand_in": {"grandchild": True, "lines": []},
        "steps": START + [(">", did_open("a = 1.")), ("<", diagnostics()),
                          ("<", shown(2, ANY))] + SHUTDOWN,
        "check_log": group_killed},

    # ---- numbers out of range ----
    "HugeNumbersAreRejected": {
        "steps": TRACE_START + [
            (">", did_open(TRACED)), ("<", TRACED_CHECKED), REFRESHED,
            (">", at(2, "hover", 0, 1e300)), ("<", error(2, -32602)),
            (">", at(3, "hover", 0, -1)), ("<", error(3, -32602)),
            (">", at(4, "hover", 0, 1.5)), ("<", error(4, -32602)),
            (">", at(5, "hover", 2**64, 0)), ("<", error(5, -32602)),
            (">", did_change(2, {"range": {"start": HUGE, "end": HUGE}, "text": "b"})),
            ("<", log(1, ANY)),
            (">", at(6, "hover", 0, 0)), ("<", result(6, ANY))] + SHUTDOWN},
    "TraceWithHugeNumbers": {
        "stand_in": {"status": 0, "trace": [
            {"event": "trace", "version": 1},
            {"event": "symbol", "symbol": "SID", "name": "a", "index": 1e300, "line": 1e300,
             "column": -1e300},
            {"event": "symbol", "symbol": "SID", "name": "b", "index": 0, "line": 1,
             "column": 1},
            {"event": "enter", "rule": "Stat", "line": 1.5, "column": 1},
            {"event": "assign", "name": "b", "index": 0, "value": 1e300},
            {"event": "print", "value": -1e300}]},
        "steps": TRACE_START + [(">", did_open("b.")), ("<", diagnostics()), REFRESHED,
                                (">", of_document(2, "documentSymbol")),
                                ("<", result(2, [{"name": "b", "kind": 13}]))] + SHUTDOWN},
    # The next version of the trace: offsets on the events, a header of
    # version 2, events not known here.
    "TraceOfTheNextVersion": {
        "stand_in": {"status": 0, "trace": [
            {"event": "trace", "version": 2},
            {"event": "symbol", "symbol": "SID", "name": "a", "index": 0, "line": 1,
             "column": 1, "offset": 0, "end": 1},
            {"event": "frobnicate", "line": 1},
            {"event": "enter", "rule": "Stat", "line": 1, "column": 1, "offset": 0},
            {"event": "symbol", "symbol": "SPERIOD", "line": 1, "column": 2, "offset": 1,
             "end": 2}]},
        "steps": TRACE_START + [(">", did_open("a.")), ("<", diagnostics()), REFRESHED,
                                (">", at(2, "definition", 0, 0)),
                                ("<", result(2, {"uri": URI, "range": span(0, 0, 0, 1)}))]
        + SHUTDOWN},

    # ---- protocol edges ----
    "ContentLengthWithTrailingBlanks": {"steps": START + [
        ("raw", b"Content-Length: 44 \t\r\n\r\n"
                b'{"jsonrpc":"2.0","id":2,"method":"shutdown"}'),
        ("<", result(2, None)), (">", notification("exit")), ("status", 0)]},
    "IdsOfOtherTypes": {"steps": START + [
        (">", request(1.5, "shutdown")), ("<", error(None, -32600)),
        (">", request({}, "shutdown")), ("<", error(None, -32600)),
        (">", request(None, "shutdown")), ("<", error(None, -32600)),
        (">", request([2], "shutdown")), ("<", error(None, -32600)),
        ] + SHUTDOWN},
    "MistypedCapabilitiesAreIgnored": {"steps": [
        (">", initialize(general={"positionEncodings": "utf-8"},
                         textDocument={"publishDiagnostics": {"relatedInformation": "yes"},
                                       "hover": {"contentFormat": 5},
                                       "documentSymbol": []},
                         workspace=7)),
        ("<", result(1, {"capabilities": {"positionEncoding": "utf-16"}}))] + SHUTDOWN},
    "MalformedChangeLeavesTheBatchOut": {"steps": START + [
        (">", did_open("a = 1.")), ("<", diagnostics(version=1)),
        (">", did_change(2, {"range": span(0, 0, 0, 0), "text": "b + 1;\n"},
                         {"range": span(0, 0, 0, 0), "text": 5})),
        ("<", log(1, ANY)),
        # still "a = 1.": the '1' is at (0, 4)
        (">", did_change(3, {"range": span(0, 4, 0, 5), "text": "x"})),
        ("<", diagnostics(diagnostic(span(0, 4, 0, 5), WARNING, "unset"), version=3)),
        ] + SHUTDOWN},
    "VersionBeyond63Bits": {"steps": START + [
        (">", did_open("a = 1.", version=2**63)), ("<", diagnostics(version=2**63)),
        (">", did_change(2**64 - 1, {"text": "a = 2."})), ("<", diagnostics(version=2**64 - 1)),
        ] + SHUTDOWN},

    # ---- never a lost warning, never a wait ----
    "RequestsAnsweredWhileTheCheckRuns": {
        "stand_in": {"sleep": 30, "lines": []},
        "steps": START + [(">", did_open("a = 1.")), ("checking", 1),
                          (">", at(2, "hover", 0, 0)), ("<<", result(2, None)),
                          (">", of_document(3, "semanticTokens/full")),
                          ("<<", result(3, {"data": []})),
                          (">", request(4, "shutdown")), ("<<", result(4, None)),
                          (">", notification("exit")), ("status", 0)]},
    "NewestVersionWins": {
        "stand_in": {"slow_on": "slow", "lines": ["PATH:1:3: warning: w [-Wassign]"]},
        "steps": START + [(">", did_open("slow.")), ("checking", 1),
                          (">", did_change(2, {"text": "a + 1."})),
                          ("<", diagnostics(diagnostic(span(0, 2, 0, 3), WARNING, "assign"),
                                            version=2))] + SHUTDOWN},
    "BigDocumentKeepsItsWarning": {
        "steps": START + [(">", did_open(BIG)), ("<", diagnostics(
            diagnostic(span(1500000, 2, 1500000, 3), WARNING, "assign"))),
            (">", at(2, "hover", 0, 0)), ("<<", result(2, ANY))] + SHUTDOWN},

    # ---- quick fixes: applied, each takes its warning away ----
    "FixUnknownChar": fixed("a_b = 3.", "unknown-char", "ab = 3."),
    "FixTab": fixed("a = 1;\tprint a.", "unknown-char", "a = 1; print a."),
    "FixAssign": fixed("a + 5.", "assign", "a = 5."),
    "FixKeywordCase": fixed("PRINT 5.", "keyword-case", "print 5."),
    "FixMissingOperand": fixed("print - 5.", "missing-operand", "print 0 - 5."),
    "FixEarlyEnd": fixed("a = 1 b = 2.", "early-end", "a = 1; b = 2."),
    "FixUnreadText": fixed("print 1. print 2.", "unread-text", "print 1; print 2."),
    "FixDollar": fixed("print 1$ print 2.", "dollar", "print 1; print 2."),
    "FixCtrlZ": fixed("print 1\x1a; print 2.", "ctrl-z", "print 1; print 2."),
    "FixUnclosedComment": fixed("print 1; 'note", "unclosed-comment", "print 1; 'note'"),
    "FixApostrophe": fixed("'don't forget' print 1.", "apostrophe", "'dont forget' print 1."),
    "FixGroup": fixed("print 2 * (3 + 4) + 5.", "group", "g = 3 + 4; print 2 * g + 5."),
    "FixGroupAfterAStatement": fixed("g = 1; 'c' print 2 * ( g + (4) ) - 5.", "group",
                                     "g = 1; 'c' g1 = g + (4); print 2 * g1 - 5."),
    "FixUnsetSpeltAlike": fixed("total = 5; print Total.", "unset",
                                "total = 5; print total."),
    "FixInputName": fixed("b = 1; input print; print b.", "input-name",
                          "b = 1; input b; print b."),
    "FixInputOfANumber": fixed("a = 1; input 1; print a.", "input-name",
                               "a = 1; input a; print a."),
    "FixFraction": fixed("r = 2; print r * 3.14.", "fraction", "r = 2; print r * 314 / 100."),
    "FixFractionOfZero": fixed("print 0.05.", "fraction", "print 5 / 100."),
    "NoFixWithoutARewrite": {"steps": START + [
        (">", did_open("print 70000.")), ("<", CHECKED),
        (">", code_actions(2, 0, 0, 0, 12)), ("<", result(2, [])),
        (">", did_open("a + 1.")), ("<", CHECKED),
        (">", code_actions(3, 0, 4, 0, 6)), ("<", result(3, [])),  # not over the warning
        # no name to write, nor numbers that fit
        (">", did_open("input 5.")), ("<", CHECKED),
        (">", code_actions(5, 0, 0, 0, 8)), ("<", result(5, [])),
        (">", did_open("print 3.14159.")), ("<", CHECKED),
        (">", code_actions(6, 0, 0, 0, 14)), ("<", result(6, [])),
        (">", request(4, "textDocument/codeAction", {
            "textDocument": {"uri": URI}, "range": span(0, 0, 0, 6),
            "context": {"diagnostics": [], "only": ["refactor"]}})), ("<", result(4, [])),
        ] + SHUTDOWN},

    # ---- settings ----
    "SettingsTurnKindsOff": {
        "stand_in": {"lines": []},
        "steps": [(">", request(1, "initialize", {
                      "processId": None, "rootUri": None, "capabilities": {},
                      "initializationOptions": {"tiny16": {"disable": [
                          "assign", "not a name!", "--check", 5]}}})),
                  ("<", result(1, ANY)), (">", did_open("a + 1.")), ("<", diagnostics()),
                  (">", notification("workspace/didChangeConfiguration", {"settings": {
                      "tiny16": {"disable": ["unset", "wrap"]}}})),
                  ("<", diagnostics()),
                  (">", notification("workspace/didChangeConfiguration", {"settings": 5})),
                  ("<", diagnostics())] + SHUTDOWN,
        "check_log": args_are(["-Wno-assign"], ["-Wno-unset", "-Wno-wrap"], [])},
    "SettingsWithTheRealCheck": {
        "steps": [(">", request(1, "initialize", {
                      "processId": None, "rootUri": None, "capabilities": {},
                      "initializationOptions": {"tiny16": {"disable": ["assign"]}}})),
                  ("<", result(1, ANY)), (">", did_open("a + 1.")), ("<", diagnostics()),
                  (">", notification("workspace/didChangeConfiguration", {"settings": {}})),
                  ("<", diagnostics(diagnostic(span(0, 2, 0, 3), WARNING, "assign")))]
        + SHUTDOWN},

    # ---- names: references, highlights, rename, completion ----
    "ReferencesOfAName": {"steps": TRACE_START + [
        (">", did_open(TRACED)), ("<", TRACED_CHECKED), REFRESHED,
        (">", at(2, "references", 0, 37)), ("<", result(2, [
            {"uri": URI, "range": span(0, 13, 0, 14)}, {"uri": URI, "range": span(0, 36, 0, 37)},
            {"uri": URI, "range": span(0, 40, 0, 41)}])),
        (">", at(3, "documentHighlight", 0, 13)), ("<", result(3, [
            {"range": span(0, 13, 0, 14), "kind": 3}, {"range": span(0, 36, 0, 37), "kind": 2},
            {"range": span(0, 40, 0, 41), "kind": 2}])),
        (">", at(4, "references", 0, 20)), ("<", result(4, None)),  # in the comment
        ] + SHUTDOWN},
    "RenameEveryOccurrence": {"steps": TRACE_START + [
        (">", did_open(TRACED)), ("<", TRACED_CHECKED), REFRESHED,
        (">", at(2, "prepareRename", 0, 36)), ("<", result(2, span(0, 36, 0, 37))),
        (">", at(3, "prepareRename", 0, 28)), ("<", result(3, None)),  # print
        (">", request(4, "textDocument/rename", {
            "textDocument": {"uri": URI}, "position": {"line": 0, "character": 36},
            "newName": "count"})),
        ("<", result(4, {"changes": {URI: [
            {"range": span(0, 13, 0, 14), "newText": "count"},
            {"range": span(0, 36, 0, 37), "newText": "count"},
            {"range": span(0, 40, 0, 41), "newText": "count"}]}}))] + [
        step for i, name in enumerate(["print", "Input", "2ab", "abcdefgh", "a_b", "x", "", 5])
        for step in [(">", request(10 + i, "textDocument/rename", {
            "textDocument": {"uri": URI}, "position": {"line": 0, "character": 36},
            "newName": name})), ("<", error(10 + i, -32602))]] + SHUTDOWN},
    "CompletionOfNamesAndKeywords": {"steps": TRACE_START + [
        (">", did_open("a = 1; print b + a.")), ("<", CHECKED), REFRESHED,
        (">", at(2, "completion", 0, 13)), ("<", result(2, [
            {"label": "input", "kind": 14}, {"label": "print", "kind": 14},
            {"label": "a", "kind": 6}]))] + SHUTDOWN},

    # ---- tokens of a range, hints ----
    "SemanticTokensOfARange": {"steps": TRACE_START + [
        (">", did_open(TRACED)), ("<", TRACED_CHECKED), REFRESHED,
        (">", request(2, "textDocument/semanticTokens/range", {
            "textDocument": {"uri": URI}, "range": span(0, 26, 0, 33)})),
        ("<", result(2, tokens([0, 26, 5, KEYWORD, 0], [0, 6, 1, NAME, 0])))] + SHUTDOWN},
    "InlayHintsOfValues": {"steps": TRACE_START + [
        (">", did_open(VALUES)), ("<", diagnostics()), REFRESHED,
        (">", request(2, "textDocument/inlayHint", {
            "textDocument": {"uri": URI}, "range": span(0, 0, 0, 27)})),
        ("<", result(2, [
            {"position": {"line": 0, "character": 13}, "label": "x[0] = -25536"},
            {"position": {"line": 0, "character": 26}, "label": "PRINT -25535"}])),
        (">", request(3, "textDocument/inlayHint", {
            "textDocument": {"uri": URI}, "range": span(0, 20, 0, 27)})),
        ("<", result(3, [{"position": {"line": 0, "character": 26}, "label": "PRINT -25535"}])),
        ] + SHUTDOWN},
    # A group lasts to the end of its whole expression, after the 5 and the 3:
    # (1 + (2)) * 3 is 1 + (2 * 3), as each ')' hands on the sum before it.
    "InlayHintsOfGroups": {"steps": TRACE_START + [
        (">", did_open("print 2 * (3 + 4) + 5; a = (1 + (2)) * 3.")),
        ("<", CHECKED), REFRESHED,
        (">", request(2, "textDocument/inlayHint", {
            "textDocument": {"uri": URI}, "range": span(0, 0, 0, 42)})),
        ("<", result(2, [
            {"position": {"line": 0, "character": 21}, "label": ")"},
            {"position": {"line": 0, "character": 21}, "label": "PRINT 24"},
            {"position": {"line": 0, "character": 40}, "label": "))"},
            {"position": {"line": 0, "character": 40}, "label": "a[0] = 7"}])),
        ] + SHUTDOWN},
})


def main():
    if sys.argv[1:] == ["--list"]:
        print(";".join(CASES))
        return 0
    lsp, tiny16, names = sys.argv[1], sys.argv[2], sys.argv[3:] or list(CASES)
    failed = 0
    for name in names:
        problem = run(lsp, tiny16, CASES[name])
        print("%s %s" % ("ok  " if problem is None else "FAIL", name))
        if problem:
            print("     " + problem)
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
