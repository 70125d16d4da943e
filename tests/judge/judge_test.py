#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""tiny16-judge, case by case, with the readers of its reports: prove reads
the TAP, junitparser the JUnit XML, and jsonschema checks results.json
against a schema written from Gradescope's documentation.

usage: judge_test.py JUDGE TINY16 STAND_IN FUZZ_BINARIES SOURCE_DIR CASE...
       judge_test.py --target RUNNER JUDGE TINY16 STAND_IN SOURCE_DIR [CASE]...
       judge_test.py --list | --list-target

STAND_IN is tests/judge/stand_in.cpp built, an interpreter that hangs,
crashes or floods; FUZZ_BINARIES is the folder of tiny16_plain and of the
tiny16_plain_faultN builds, each with one fault planted. With --target, the
judge and tiny16 are binaries for Windows, run through RUNNER (wine): only
the cases that need no shell script and no plain run are run, with the
expected outputs in CR LF. Every case runs in a folder of its own with
TMPDIR inside it, and fails if the judge leaves a file in TMPDIR or a
process that names the folder behind.
"""
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = {}
EVERYWHERE = set()  # the cases that run on another machine's binaries too


def case(f):
    CASES[f.__name__] = f
    return f


def everywhere(f):
    EVERYWHERE.add(f.__name__)
    return case(f)


class Failure(Exception):
    pass


def check(ok, what):
    if not ok:
        raise Failure(what)


def write(path, data, mode=None):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data.encode("latin-1") if isinstance(data, str) else data)
    if mode:
        os.chmod(path, mode)


class Env:
    def __init__(self, judge, tiny16, stand_in, fuzz, source, folder, runner=None):
        self.judge, self.tiny16, self.fuzz, self.source = judge, tiny16, fuzz, source
        self.runner = [runner] if runner else []
        self.crlf = bool(runner)
        self.dir = folder
        self.tmp = os.path.join(folder, "tmp")
        os.mkdir(self.tmp)
        # A copy of its own, so that what is left of it names this folder.
        self.stand_in = os.path.join(folder, os.path.basename(stand_in))
        shutil.copy(stand_in, self.stand_in)

    def out(self, text):
        """An output as tiny16 writes it on this machine."""
        return text.replace("\n", "\r\n") if self.crlf else text

    def slashed(self, text):
        return text.replace("\\", "/") if self.crlf else text

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def run(self, *args, seconds=120):
        env = dict(os.environ, TMPDIR=self.tmp)
        start = time.monotonic()
        p = subprocess.run([*self.runner, self.judge, *args], cwd=self.dir, env=env,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=seconds)
        p.seconds = time.monotonic() - start
        p.text = p.stdout.decode("utf-8", "replace")
        p.errors = p.stderr.decode("utf-8", "replace")
        return p

    def script(self, name, body):
        path = self.path(name)
        write(path, "#!/bin/sh\n" + body, 0o755)
        return path


def commandLines():
    """(pid, command line) of every other process there is."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                yield pid, f.read().replace(b"\0", b" ").decode("latin-1")
        except OSError:
            continue


def noSleepLeft(marker):
    """No sleep of a hung run, marked by its length, outlives it."""
    time.sleep(0.2)
    for _, line in commandLines():
        check(marker not in line, "a sleep of the hung run is left")


def leftovers(env):
    """Processes whose command line names the case's folder, and files in its TMPDIR."""
    found = []
    for pid, line in commandLines():
        if env.dir in line or env.dir.replace("/", "\\") in line:
            found.append("process %s: %s" % (pid, line))
    # wine keeps a file of its own there.
    found += ["file " + f for f in os.listdir(env.tmp) if not f.startswith("wine-")]
    return found


# ---- judging: the layouts ----

DOUBLE = "input x; print x * 2."


def doubled(n):
    v = (2 * n + 32768) % 65536 - 32768  # the sum wraps to 16 bits
    return "INPUT x[0] : PRINT %d\nSTOP\n\n\n" % v


@everywhere
def ExamplesPass(env):
    p = env.run("--compare=" + ("lines" if env.crlf else "exact"),
                os.path.join(env.source, "examples"))
    check(p.returncode == 0, "status %d: %s%s" % (p.returncode, p.text, p.errors))
    check(p.text.startswith("TAP version 13\n1..5\n"), p.text)
    check(p.text.count("\nok ") == 5, p.text)


@everywhere
def FolderOfPrograms(env):
    write(env.path("hw", "one.t16"), "print 1.")
    write(env.path("hw", "one.out"), env.out("PRINT 1\nSTOP\n\n\n"))
    write(env.path("hw", "twice.t16"), DOUBLE)
    write(env.path("hw", "twice.in"), "21\n")
    write(env.path("hw", "twice.out"), env.out(doubled(21)))
    p = env.run("--format=text", "hw")
    check(p.returncode == 0, p.text + p.errors)
    check(re.search(r"^ok +one ", p.text, re.M) and re.search(r"^ok +twice ", p.text, re.M), p.text)
    check(p.text.endswith("2 passed, 0 failed\n"), p.text)


@everywhere
def ProgramWithFolderOfCases(env):
    write(env.path("double.t16"), DOUBLE)
    write(env.path("double", "1.in"), "3\n")
    write(env.path("double", "1.ans"), env.out(doubled(3)))
    write(env.path("double", "2.in"), "-5\n")
    write(env.path("double", "2.out"), env.out(doubled(-5)))
    write(env.path("double", "3.in"), "20000\n")
    write(env.path("double", "3.out"), env.out("INPUT x[0] : PRINT -25536\nSTOP\n\n\n"))
    p = env.run("double.t16")
    check(p.returncode == 0, p.text + p.errors)
    check(p.text == "TAP version 13\n1..3\nok 1 - double/1\nok 2 - double/2\nok 3 - double/3\n",
          p.text)


@everywhere
def KattisProblemLayout(env):
    write(env.path("sol.t16"), DOUBLE)
    for part, name, n in [("sample", "1", 4), ("secret", "big", 16383), ("secret", "neg", -1)]:
        write(env.path("problem", "data", part, name + ".in"), "%d\n" % n)
        write(env.path("problem", "data", part, name + ".ans"), env.out(doubled(n)))
    write(env.path("problem", "problem.yaml"), "name: doubling\n")
    p = env.run("--program", "sol.t16", "problem/data")
    check(p.returncode == 0, p.text + p.errors)
    check(p.text.splitlines()[2:] == ["ok 1 - sample/1", "ok 2 - secret/big", "ok 3 - secret/neg"],
          p.text)


# ---- judging: comparisons, statuses, limits ----

TWO = "print 1; print 2."

COMPARISONS = [
    # expected output, passes exact, lines, tokens
    ("PRINT 1\nPRINT 2\nSTOP\n\n\n", True, True, True),
    ("PRINT 1\r\nPRINT 2\r\nSTOP\r\n\r\n\r\n", False, True, True),
    ("PRINT 1  \nPRINT 2\t\nSTOP\n\n\n", False, True, True),
    ("PRINT 1\nPRINT 2\nSTOP\n", False, False, True),
    ("PRINT   1 PRINT\n2 STOP", False, False, True),
    ("PRINT 1\nPRINT 3\nSTOP\n\n\n", False, False, False),
    ("PRINT 1\nPRINT 2\nSTOP\n\n\n\n", False, False, True),
]


@case
def CompareModes(env):
    for k, (expected, *passes) in enumerate(COMPARISONS):
        write(env.path("c%d.t16" % k), TWO)
        write(env.path("c%d.out" % k), env.out(expected))
        for mode, passing in zip(["exact", "lines", "tokens"], passes):
            p = env.run("--compare=" + mode, "c%d.t16" % k)
            check(p.returncode == (0 if passing else 1),
                  "--compare=%s on %r: status %d\n%s" % (mode, expected, p.returncode, p.text))


@everywhere
def StatusFile(env):
    write(env.path("div.t16"), "print 1 / 0.")
    write(env.path("div.out"), env.out("PRINT "))
    write(env.path("div.status"), "3\n")
    p = env.run("div.t16")
    check(p.returncode == 0, p.text + p.errors)
    os.remove(env.path("div.status"))
    p = env.run("--format=text", "div.t16")
    check(p.returncode == 1, p.text)
    check("FAIL  div: exit status 3, expected 0" in p.text, p.text)
    write(env.path("div.status"), "three\n")
    p = env.run("div.t16")
    check(p.returncode == 2, p.text)
    check("div.status: not an exit status" in p.errors, p.errors)


MEAN = "x = 200 * 200;\ninput a; input b;\nprint 2 * (a + b) - 1.\n"
MEAN_OUT = "x[0] = -25536\nINPUT a[1] : INPUT b[2] : PRINT 13\nSTOP\n\n\n"


def mean(env, folder="."):
    write(env.path(folder, "mean.t16"), MEAN)
    write(env.path(folder, "mean.in"), "3\n4\n")
    write(env.path(folder, "mean.out"), env.out(MEAN_OUT))


@everywhere
def FailureInAPersonsWords(env):
    mean(env, "hw")
    p = env.run("--format=text", "hw")
    check(p.returncode == 1, p.text)
    lines = [env.slashed(l.strip()) for l in p.text.splitlines()]
    want = [
        "FAIL  mean: wrong output at line 2",
        "line 2 expected: INPUT a[1] : INPUT b[2] : PRINT 13",
        "line 2 got:      INPUT a[1] : INPUT b[2] : PRINT 12",
        "input line 2 had been read: 4",
        "line 2 was written by the statement at 3:1",
        "tiny16 -W says:",
    ]
    check(lines[:6] == want, "\n".join(lines))
    # The group warning of the statement that wrote line 2 comes first, the
    # wrap of line 1 after it.
    check(re.match(r"hw/mean\.t16:3:\d+: warning: the '-' after this group .*\[-Wgroup\]$",
                   lines[6]), lines[6])
    check(re.match(r"hw/mean\.t16:1:9: warning: 200 \* 200 is 40000.*\[-Wwrap\]$", lines[7]),
          lines[7])
    check(lines[8] == "0 passed, 1 failed", lines[8])


@everywhere
def FewerLinesThanExpected(env):
    write(env.path("short.t16"), "print 1.")
    write(env.path("short.out"), env.out("PRINT 1\nPRINT 2\nSTOP\n\n\n"))
    p = env.run("--format=text", "short.t16")
    check("line 2 expected: PRINT 2" in p.text, p.text)
    check("line 2 got:      STOP" in p.text, p.text)
    write(env.path("short.out"), env.out("PRINT 1\nSTOP\n\n\n\n"))
    p = env.run("--format=text", "short.t16")
    check("line 5 got:      (the end of the output)" in p.text, p.text)


@case
def UnreadableCases(env):
    write(env.path("hw", "a.t16"), "print 1.")
    os.makedirs(env.path("hw", "a.in"))
    write(env.path("hw", "a.out"), env.out("PRINT 1\nSTOP\n\n\n"))
    write(env.path("hw", "b.t16"), "print 2.")
    write(env.path("hw", "c.t16"), "print 3.")
    write(env.path("hw", "c.out"), env.out("PRINT 3\nSTOP\n\n\n"))
    p = env.run("--format=text", "hw")
    check(p.returncode == 2, "status %d" % p.returncode)
    check("hw/a.in: Is a directory" in p.errors, p.errors)
    check("hw/b.out: no such file" in p.errors, p.errors)
    check(re.search(r"^ok +c ", p.text, re.M), p.text)
    for args, message in [(["nowhere"], "nowhere: No such file or directory"),
                          (["--compare=fuzzy", "hw"], "--compare is exact, lines or tokens"),
                          (["--frobnicate", "hw"], "unknown option '--frobnicate'"),
                          (["--time=1e9", "hw"], "--time needs a number of seconds up to"),
                          ([], "no PATH to judge"),
                          (["--program", "nowhere.t16", "hw"], "nowhere.t16: No such file")]:
        p = env.run(*args)
        check(p.returncode == 2 and message in p.errors, "%s: %d %s" % (args, p.returncode, p.errors))


@everywhere
def TimeLimitKillsTheTree(env):
    # The stand-in hangs on a program named hang.t16, and starts a copy of
    # itself that hangs too; what is left of either names this folder.
    write(env.path("hang.t16"), "print 1.")
    write(env.path("hang.out"), env.out("PRINT 1\nSTOP\n\n\n"))
    p = env.run("--tiny16=" + env.stand_in, "--time=0.5", "--format=text", "hang.t16",
                seconds=60)
    check(p.returncode == 1, p.text + p.errors)
    check("time limit exceeded: still running after 0.5 s" in p.text, p.text)
    check(p.seconds < 20, "took %.1f s" % p.seconds)


@everywhere
def OutputLimitAndCrash(env):
    for name in ["flood", "crash"]:
        write(env.path(name + ".t16"), "print 1.")
        write(env.path(name + ".out"), env.out("PRINT 1\nSTOP\n\n\n"))
    p = env.run("--tiny16=" + env.stand_in, "--output-limit=1000", "--format=text", "flood.t16")
    check(p.returncode == 1 and "output limit exceeded: more than 1000 bytes" in p.text, p.text)
    p = env.run("--tiny16=" + env.stand_in, "--format=text", "crash.t16")
    ended = "exception 0xC000001D" if env.crlf else "SIGILL"
    check(p.returncode == 1 and "tiny16 was ended by " + ended in p.text, p.text)
    p = env.run("--tiny16=" + env.path("nothing-here"), "crash.t16")
    check(p.returncode == 2 and "tiny16 could not be run" in p.errors, p.errors)


@case
def TimeLimitOfAShellScript(env):
    marker = "%.3f" % (900 + (os.getpid() % 1000) / 7)
    hang = env.script("hang.sh", "sleep %s &\nsleep %s\n" % (marker, marker))
    write(env.path("p.t16"), "print 1.")
    write(env.path("p.out"), "PRINT 1\nSTOP\n\n\n")
    p = env.run("--tiny16=" + hang, "--time=0.5", "--format=text", "p.t16", seconds=30)
    check(p.returncode == 1, p.text + p.errors)
    check("time limit exceeded: still running after 0.5 s" in p.text, p.text)
    noSleepLeft(marker)


# ---- the reports, read by their readers ----

def mixed(env):
    mean(env, "hw")
    write(env.path("hw", "ok.t16"), "print 1.")
    write(env.path("hw", "ok.out"), env.out("PRINT 1\nSTOP\n\n\n"))
    write(env.path("hw", "odd.t16"), 'print 1 \x1a "x" <&>.')
    write(env.path("hw", "odd.out"), env.out('PRINT 2 "\\ \x01 <&>\nSTOP\n\n\n'))


@everywhere
def TapReadByProve(env):
    mixed(env)
    p = env.run("--format=tap", "hw")
    check(p.returncode == 1, p.text)
    write(env.path("report.tap"), p.stdout)
    prove = subprocess.run(["prove", "-v", "-e", "cat", "report.tap"], cwd=env.dir,
                           capture_output=True, text=True, timeout=60)
    out = prove.stdout + prove.stderr
    check(prove.returncode != 0, out)
    check("Failed 2/3 subtests" in out and "Parse errors" not in out, out)
    # The YAML blocks as TAP::Parser reads them.
    perl = r'''
use TAP::Parser;
my $p = TAP::Parser->new({source => $ARGV[0]});
while (my $r = $p->next) {
  print "yaml ", $r->data->{got}, "|", $r->data->{expected}, "|", $r->data->{line}, "\n"
    if $r->is_yaml && exists $r->data->{got};
}
print "errors ", scalar($p->parse_errors), "\n";
'''
    r = subprocess.run(["perl", "-e", perl, env.path("report.tap")], capture_output=True,
                       text=True, timeout=60)
    check(r.returncode == 0, r.stderr)
    check("yaml INPUT a[1] : INPUT b[2] : PRINT 12|INPUT a[1] : INPUT b[2] : PRINT 13|2" in r.stdout,
          r.stdout)
    check('yaml PRINT 1|PRINT 2 "\\ \\x01 <&>|1' in r.stdout, r.stdout)
    check("errors 0" in r.stdout, r.stdout)
    check("|-" not in p.text, p.text)


@everywhere
def JunitReadByJunitparser(env):
    import junitparser
    mixed(env)
    p = env.run("--format=junit", "hw")
    check(p.returncode == 1, p.text)
    write(env.path("report.xml"), p.stdout)
    xml = junitparser.JUnitXml.fromfile(env.path("report.xml"))
    cases = {c.name: c for suite in xml for c in suite}
    check(sorted(cases) == ["mean", "odd", "ok"], str(sorted(cases)))
    check(cases["ok"].is_passed, "ok failed")
    result = cases["mean"].result[0]
    check(isinstance(result, junitparser.Failure), repr(result))
    check(result.message == "wrong output at line 2", result.message)
    check("line 2 got:      INPUT a[1] : INPUT b[2] : PRINT 12" in result.text, result.text)
    check(not cases["odd"].is_passed, "odd passed")


def gradescope_schema():
    import jsonschema
    with open(os.path.join(HERE, "gradescope_results.schema.json")) as f:
        schema = json.load(f)
    return jsonschema.Draft202012Validator(schema)


@everywhere
def GradescopeResultsValidate(env):
    mixed(env)
    p = env.run("--format=gradescope", "--points=2.5", "hw")
    check(p.returncode == 1, p.text)
    results = json.loads(p.text)
    errors = list(gradescope_schema().iter_errors(results))
    check(not errors, "; ".join(e.message for e in errors))
    tests = {t["name"]: t for t in results["tests"]}
    check(results["score"] == 2.5, str(results["score"]))
    check(tests["ok"]["status"] == "passed" and tests["ok"]["score"] == 2.5, str(tests["ok"]))
    check(tests["mean"]["status"] == "failed" and tests["mean"]["score"] == 0, str(tests["mean"]))
    check(all(t["max_score"] == 2.5 for t in results["tests"]), p.text)
    check("line 2 got:      INPUT a[1] : INPUT b[2] : PRINT 12" in tests["mean"]["output"],
          tests["mean"]["output"])


@case
def GradescopeAutograderTree(env):
    """/autograder as Gradescope lays it out: the teacher's source with its
    cases and run_autograder, the student's submission, and the results."""
    root = env.path("autograder")
    judge_dir = os.path.join(root, "source", "bin")
    os.makedirs(judge_dir)
    shutil.copy(env.judge, judge_dir)
    shutil.copy(env.tiny16, judge_dir)
    for name, n in [("small", 2), ("wraps", 20000), ("negative", -7)]:
        write(os.path.join(root, "source", "tests", name + ".in"), "%d\n" % n)
        write(os.path.join(root, "source", "tests", name + ".out"), doubled(n))
    write(os.path.join(root, "submission", "double.t16"), "input x;\nprint x + x.")
    write(os.path.join(root, "run_autograder"), """#!/bin/sh
cd "$(dirname "$0")"
mkdir -p results
source/bin/tiny16-judge --format=gradescope --points=1 \\
  --program submission/double.t16 source/tests > results/results.json
[ $? -le 1 ]
""", 0o755)
    r = subprocess.run([os.path.join(root, "run_autograder")], capture_output=True, timeout=60,
                       env=dict(os.environ, TMPDIR=env.tmp))
    check(r.returncode == 0, r.stderr.decode())
    with open(os.path.join(root, "results", "results.json")) as f:
        results = json.load(f)
    errors = list(gradescope_schema().iter_errors(results))
    check(not errors, "; ".join(e.message for e in errors))
    check(results["score"] == 3 and len(results["tests"]) == 3, json.dumps(results))
    write(os.path.join(root, "submission", "double.t16"), "input x;\nprint x + 1.")
    r = subprocess.run([os.path.join(root, "run_autograder")], capture_output=True, timeout=60,
                       env=dict(os.environ, TMPDIR=env.tmp))
    with open(os.path.join(root, "results", "results.json")) as f:
        results = json.load(f)
    check(not list(gradescope_schema().iter_errors(results)), json.dumps(results))
    check(results["score"] == 0, json.dumps(results))
    check(all(t["status"] == "failed" for t in results["tests"]), json.dumps(results))


# ---- conformance ----

def against(env, command, *more, seconds=300):
    return env.run("--against", command, "--seed", "1", *more, seconds=seconds)


@everywhere
def AgainstTiny16FindsNothing(env):
    n = "40" if env.crlf else "400"  # a process starts slowly under wine
    p = against(env, env.tiny16, "--programs", n)
    check(p.returncode == 0, p.text + p.errors)
    check("agrees with tiny16 on %s programs of seed 1" % n in p.text, p.text)


@case
def AgainstPlainRunFindsNothing(env):
    p = against(env, os.path.join(env.fuzz, "tiny16_plain") + " 1048576", "--programs", "400")
    check(p.returncode == 0, p.text + p.errors)


def planted(fault, most):
    def test(env):
        command = os.path.join(env.fuzz, "tiny16_plain_fault%d" % fault) + " 1048576"
        p = against(env, command, "--programs", "5000", "--keep=found")
        check(p.returncode == 1, "status %d: %s%s" % (p.returncode, p.text, p.errors))
        size = int(re.search(r"^the program \((\d+) bytes?\):", p.text, re.M).group(1))
        check(size <= most, "minimised to %d bytes, more than %d:\n%s" % (size, most, p.text))
        check("^ the first byte that differs" in p.text and "of seed 1 " in p.text, p.text)
        kept = sorted(os.listdir(env.path("found")))
        check(any(k.endswith(".out") for k in kept) and any(k.endswith(".t16") for k in kept),
              str(kept))
        # The case kept is a test that tiny16 passes.
        judged = env.run("found")
        check(judged.returncode == 0, judged.text)
    test.__name__ = "FindsPlantedFault%d" % fault
    return test


# the fault planted, and the most bytes its minimal program may keep (fault 6,
# in the reading of a number typed, needs an input and a print of it)
for fault, most in [(1, 8), (2, 8), (3, 8), (4, 8), (5, 16), (6, 16)]:
    case(planted(fault, most))


@everywhere
def AgainstSurvivesHangsCrashesFloods(env):
    for mode in ["hang", "crash", "flood"]:
        p = against(env, env.stand_in + " " + mode, "--time=0.5", "--output-limit=100000",
                    "--seconds=5", seconds=120)
        check(p.returncode == 1, "%s: status %d %s%s" % (mode, p.returncode, p.text, p.errors))
        check("differs from tiny16" in p.text, mode + ": " + p.text)
        check(p.seconds < 90, "%s: took %.1f s" % (mode, p.seconds))


@case
def SurvivesWhatAStudentsInterpreterDoes(env):
    marker = "%.3f" % (800 + (os.getpid() % 1000) / 7)
    t = env.tiny16
    stand_ins = {
        "hangs": "sleep %s & sleep %s\n" % (marker, marker),
        "crashes": "kill -SEGV $$\n",
        "floods": "exec yes\n",
        "reads nothing": 'exec 0<&-; exec %s "$1"\n' % t,
        "reads all": 'cat >/dev/null; exec %s "$1" </dev/null\n' % t,
        "writes to a closed pipe": 'exec 1>&-; exec %s "$1"\n' % t,
    }
    for what, body in stand_ins.items():
        command = env.script(what.replace(" ", "-") + ".sh", body)
        p = against(env, command, "--time=0.5", "--output-limit=100000", "--seconds=5",
                    seconds=120)
        check(p.returncode == 1, "%s: status %d %s%s" % (what, p.returncode, p.text, p.errors))
        check(p.seconds < 90, "%s: took %.1f s" % (what, p.seconds))
        check("differs from tiny16" in p.text, what + ": " + p.text)
    noSleepLeft(marker)


@case
def TraceTooNamesWhereTheWalksPart(env):
    # An interpreter that reads every '*' as '+', and takes --trace=json.
    body = ('for last; do :; done\n'
            'sed "s/[*]/+/g" "$last" > "$TMPDIR/times.t16.$$"\n'
            '%s --trace=json "$TMPDIR/times.t16.$$"\n'
            's=$?; rm -f "$TMPDIR/times.t16.$$"; exit $s\n' % env.tiny16)
    command = env.script("times.sh", body)
    p = against(env, command, "--trace-too")
    check(p.returncode == 1, p.text + p.errors)
    check(re.search(r"^the walks part at trace event \d+, in \w+ at \d+:\d+: "
                    r"expected symbol SMUL, got symbol SADD$", p.text, re.M), p.text)


def main():
    args = sys.argv[1:]
    if args == ["--list"]:
        print("\n".join(CASES))
        return 0
    if args == ["--list-target"]:
        print("\n".join(c for c in CASES if c in EVERYWHERE))
        return 0
    runner = None
    if args[:1] == ["--target"]:
        runner, args = args[1], args[2:]
        judge, tiny16, stand_in, source = (os.path.abspath(a) for a in args[:4])
        fuzz, names = None, args[4:] or [c for c in CASES if c in EVERYWHERE]
    else:
        judge, tiny16, stand_in, fuzz, source = (os.path.abspath(a) for a in args[:5])
        names = args[5:] or list(CASES)
    failed = 0
    for name in names:
        folder = tempfile.mkdtemp(prefix="judge-test-")
        env = Env(judge, tiny16, stand_in, fuzz, source, folder, runner)
        try:
            CASES[name](env)
            time.sleep(0.1)
            left = leftovers(env)
            check(not left, "left behind: " + ", ".join(left))
            print("ok", name)
        except (Failure, subprocess.TimeoutExpired) as e:
            print("FAIL", name + ":", e)
            failed += 1
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
