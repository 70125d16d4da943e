#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The editors with the real tools: Vim's default 'errorformat' and the
compiler file, Emacs's compilation mode and the Flymake backend, VS Code's
$gcc and $tiny16 problem matchers, the TextMate grammar, and the extension
packaged. Each reads the messages of a real run of tiny16 on a path with a
space and one with a colon, with a tab, a UTF-8 letter, wide characters, an
emoji and a combining mark before the place, and each lands on the place:
Vim and Emacs on tiny16's display columns, VS Code's matchers on the
columns of -fdiagnostics-column-unit=utf-16, as a task passes it.
A tool that is missing is skipped, or, with CI=true, fails the run.

    python3 editors/test/run.py build/release/tiny16
"""
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EDITORS = os.path.dirname(HERE)

# The program, its places and what stands there; a limit ends the check.
# Line 3 holds three wide characters (two columns each, one UTF-16 unit), an
# emoji (two columns, two units), a combining mark (no column, one unit) and
# a tab: its '5' is at display column 23 and UTF-16 column 16.
PROGRAM = ("a = 1;\n\t'\u00e9' y = 40000;\n"
           "'\u65e5\u672c\u8a9e\U0001F600e\u0301\t' z = 50000;\n"
           "print 2 * (3 + 4) + 5; abcdefghij = 1.\n").encode()
CHECKED = [(2, 1, "warning", "\t"), (2, 17, "warning", "4"), (3, 23, "warning", "5"),
           (4, 11, "warning", "("), (4, 24, "error", "a")]
UNITS = {(2, 1): 1, (2, 17): 10, (3, 23): 16, (4, 11): 11, (4, 24): 24, (1, 9): 9, (1, 31): 23}
# Run with -W: a divide error, and its note.
DIVIDING = "print 0;\t'\u00e9\u65e5' print 7 / 0.".encode()
DIVIDED = [(1, 9, "warning", "\t"), (1, 31, "note", "/")]
PATHS = ["my prog.t16", "lib/ab:cd.t16"]

failures = []


def fail(what):
    failures.append(what)
    print("FAIL: " + what)


def tool(name):
    if shutil.which(name):
        return True
    if os.environ.get("CI") == "true":
        fail(f"{name} is not installed")
    else:
        print(f"skipped: {name} is not installed")
    return False


def readings(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def messages(tiny16, work):
    """Runs tiny16 on each path; the messages with their true fields, as
    (file, line, column, severity, text), from a split that knows the path."""
    text, units, expected = "", "", []
    for path in PATHS:
        os.makedirs(os.path.join(work, os.path.dirname(path) or "."), exist_ok=True)
        divide = path.replace(".t16", "-divide.t16")
        for name, source, args, places, status in ((path, PROGRAM, ["--check"], CHECKED, 4),
                                                    (divide, DIVIDING, ["-W"], DIVIDED, 3)):
            with open(os.path.join(work, name), "wb") as f:
                f.write(source)
            r = subprocess.run([tiny16, *args, name], cwd=work, input=b"", capture_output=True)
            if r.returncode != status:
                fail(f"tiny16 {' '.join(args)} {name}: status {r.returncode}")
            err = r.stderr.decode()
            text += err
            u = subprocess.run([tiny16, "-fdiagnostics-column-unit=utf-16", *args, name], cwd=work,
                               input=b"", capture_output=True)
            units += u.stderr.decode()
            placed = [l for l in err.splitlines() if l.startswith(name + ":")]
            if len(placed) != len(places):
                fail(f"{name}: {len(placed)} placed messages, not {len(places)}:\n{err}")
            for line, (l, c, severity, at) in zip(placed, places):
                rest = line[len(name) + 1:]
                place, _, rest = rest.partition(": ")
                sev, _, message = rest.partition(": ")
                if place != f"{l}:{c}" or sev != severity:
                    fail(f"{name}: {place} {sev}, not {l}:{c} {severity}")
                expected.append({"file": name, "line": l, "column": c, "severity": severity,
                                 "text": message, "at": at, "program": name})
    with open(os.path.join(work, "messages.txt"), "w", encoding="utf-8") as f:
        f.write(text)
    with open(os.path.join(work, "messages-utf16.txt"), "w", encoding="utf-8") as f:
        f.write(units)
    return expected


def compare(tool_name, got, expected, keys):
    if len(got) != len(expected):
        fail(f"{tool_name}: {len(got)} messages read, not {len(expected)}: {got}")
        return
    for g, e in zip(got, expected):
        for k in keys:
            if g.get(k) != e.get(k):
                fail(f"{tool_name}: {k} {g.get(k)!r}, not {e.get(k)!r}, in {e['file']}:{e['line']}")


def run(what, command, env, cwd=None):
    r = subprocess.run(command, cwd=cwd, env={**os.environ, **env}, capture_output=True,
                       timeout=120, stdin=subprocess.DEVNULL)
    if r.returncode != 0:
        fail(f"{what}: status {r.returncode}\n{r.stdout.decode()}{r.stderr.decode()}")
    return r.returncode == 0


def vim(work, expected, tiny16):
    out = os.path.join(work, "vim.json")
    env = {"MESSAGES": os.path.join(work, "messages.txt"), "OUT": out}
    if run("vim, its default 'errorformat'",
           ["vim", "-u", "NONE", "-i", "NONE", "-N", "-es", "-S", os.path.join(HERE, "vim_default.vim")],
           env):
        got = readings(out)
        # The default reads the column as it is written, and the severity
        # stays the first word of the text.
        for g in got:
            g["severity"], _, g["text"] = g["text"].strip().partition(": ")
        compare("vim's default 'errorformat'", got, expected,
                ["file", "line", "column", "severity", "text"])
    types = {"warning": "w", "error": "e", "note": "n"}
    for path in PATHS:
        env = {"PROGRAM": path, "OUT": out, "EDITORS": EDITORS,
               "PATH": os.path.dirname(tiny16) + os.pathsep + os.environ["PATH"]}
        wanted = [dict(e, type=types[e["severity"]], vcol=1, filetype="tiny16",
                       at_line=e["line"], at_column=e["column"]) for e in expected
                  if e["program"] == path]
        if run("vim, :compiler tiny16 and :make",
               ["vim", "-u", "NONE", "-i", "NONE", "-N", "-es", "-S",
                os.path.join(HERE, "vim_compiler.vim")], env, work):
            compare(f"vim's :compiler tiny16 on {path}", readings(out), wanted,
                    ["file", "line", "column", "vcol", "type", "text", "filetype", "at_line",
                     "at_column", "at"])


def emacs(work, expected, tiny16):
    out = os.path.join(work, "emacs.json")
    env = {"MESSAGES": os.path.join(work, "messages.txt"), "OUT": out, "WORK": work}
    if run("emacs, compilation mode",
           ["emacs", "--batch", "-Q", "-l", os.path.join(HERE, "emacs_compile.el")], env):
        got = readings(out)
        severities = {0: "note", 1: "warning", 2: "error"}
        for g in got:
            g["severity"] = severities.get(g["type"])
            prefix = f"{g['file']}:{g['line']}:{g['column']}: {g['severity']}: "
            g["text"] = g["text"][len(prefix):] if g["text"].startswith(prefix) else g["text"]
        wanted = [dict(e, at_line=e["line"], at_column=e["column"]) for e in expected]
        compare("emacs's compilation mode", got, wanted,
                ["file", "line", "column", "severity", "text", "at_line", "at_column", "at"])
    for path in PATHS:
        env = {"PROGRAM": os.path.join(work, path), "OUT": out, "EDITORS": EDITORS,
               "TINY16": tiny16}
        if run("emacs, the Flymake backend",
               ["emacs", "--batch", "-Q", "-l", os.path.join(HERE, "emacs_flymake.el")], env):
            got = readings(out)
            for g in got:
                g["severity"] = g["type"].lstrip(":")
            for g in got:
                g["compile_command"] = shlex.split(g["compile_command"])
            wanted = [dict(e, marked=e["at"] if e["at"] != "a" else "abcdefghij",
                           compile_command=[tiny16, "--check", os.path.basename(path)])
                      for e in expected if e["program"] == path]
            for w in wanted:
                if w["at"] in ("4", "5"):
                    w["marked"] = w["at"] + "0000"
            compare(f"emacs's Flymake backend on {path}", got, wanted,
                    ["line", "column", "severity", "text", "marked", "compile_command"])


def vscode(work, expected):
    vscode_dir = os.path.join(EDITORS, "vscode")
    if not os.path.isdir(os.path.join(vscode_dir, "node_modules")):
        if not tool("npm"):
            return
        if not run("npm ci", ["npm", "ci", "--no-audit", "--no-fund"], {}, vscode_dir):
            return
    out = os.path.join(work, "matchers.json")
    env = {"MESSAGES": os.path.join(work, "messages.txt"), "OUT": out, "WORK": work,
           "UNITS": os.path.join(work, "messages-utf16.txt")}
    if run("node, the problem matchers", ["node", os.path.join(HERE, "matchers.mjs")], env):
        everything = readings(out)
        got = [g for g in everything if not g["units"]]
        # $gcc reads warnings and errors, and passes notes by, as it does
        # GCC's own.
        gcc = [g for g in got if g["matcher"] == "gcc"]
        compare("VS Code's $gcc", gcc, [e for e in expected if e["severity"] != "note"],
                ["file", "line", "column", "severity", "text"])
        own = [g for g in got if g["matcher"] == "tiny16"]
        wanted = []
        for e in expected:
            text, named, code = e["text"].rpartition(" [-W")
            wanted.append(dict(e, text=text, code=code[:-1]) if named else dict(e, code=None))
        compare("the extension's $tiny16", own, wanted,
                ["file", "line", "column", "severity", "text", "code"])
        # With the UTF-16 unit each lands on its place, after tabs, wide
        # characters, an emoji and a combining mark alike.
        units = [dict(e, column=UNITS[(e["line"], e["column"])]) for e in expected]
        landed = [g for g in everything if g["units"] and g["matcher"] == "tiny16"]
        compare("the extension's $tiny16 with the UTF-16 unit", landed, units,
                ["file", "line", "column", "severity", "at"])
        landed = [g for g in everything if g["units"] and g["matcher"] == "gcc"]
        compare("VS Code's $gcc with the UTF-16 unit", landed,
                [e for e in units if e["severity"] != "note"],
                ["file", "line", "column", "severity", "at"])
    run("the TextMate grammar", ["node", "--test", "test/"], {}, vscode_dir)
    if run("the extension packaged", ["npm", "run", "--silent", "package"], {}, vscode_dir):
        listing = subprocess.run(["unzip", "-l", os.path.join(vscode_dir, "build/tiny16.vsix")],
                                 capture_output=True, text=True).stdout
        for f in ["extension/extension.js", "extension/package.json",
                  "extension/syntaxes/tiny16.tmLanguage.json",
                  "extension/language-configuration.json",
                  "extension/node_modules/vscode-languageclient/package.json"]:
            if f not in listing:
                fail(f"the .vsix holds no {f}")
        for f in ["extension/node_modules/vscode-textmate", "extension/test/"]:
            if f in listing:
                fail(f"the .vsix holds {f}, which is only for the tests")


def main():
    tiny16 = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release/tiny16")
    with tempfile.TemporaryDirectory() as work:
        expected = messages(tiny16, work)
        if tool("vim"):
            vim(work, expected, tiny16)
        if tool("emacs"):
            emacs(work, expected, tiny16)
        if tool("node"):
            vscode(work, expected)
    if failures:
        print(f"editors: {len(failures)} failures")
        return 1
    print("editors: every tool reads the messages right")
    return 0


if __name__ == "__main__":
    sys.exit(main())
