# SPDX-License-Identifier: MIT
"""Runs tiny16 and its peers side by side on generated workloads and prints medians.

Usage: bench.py TINY16 FLOOR PEAK [--scale S] [--rounds N]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import workloads  # noqa: E402


PEAK = None  # the launcher that reports a command's peak memory


def run(cmd, stdin_path=None, stdout_path=None, stderr_path=None, one_stream=False):
    """Wall seconds and peak resident KiB of one run; its output when kept.

    With stderr_path, standard error goes to that file, the launcher's report last;
    with one_stream, standard output goes there too, as with 2>&1."""
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    stderr = open(stderr_path, "wb") if stderr_path else subprocess.PIPE
    stdout = stderr if one_stream else open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    start = time.perf_counter()
    proc = subprocess.run([PEAK] + cmd, stdin=stdin, stdout=stdout, stderr=stderr)
    wall = time.perf_counter() - start
    for f in {stdin, stdout, stderr}:
        if f is not subprocess.DEVNULL and f is not subprocess.PIPE:
            f.close()
    if stderr_path:
        with open(stderr_path, "rb") as f:
            f.seek(max(0, os.path.getsize(stderr_path) - 200))
            err = f.read().decode(errors="replace")
    else:
        err = proc.stderr.decode(errors="replace")
    if proc.returncode != 0:
        raise SystemExit("%s failed (%d): %s" % (" ".join(cmd), proc.returncode, err[-300:]))
    return wall, int(err.strip().splitlines()[-1].split()[1])


def instructions(cmd):
    """Instructions executed, counted by callgrind."""
    out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + cmd,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    for line in out.stderr.splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1].strip().replace(",", ""))
    raise SystemExit("callgrind gave no count: " + out.stderr[-300:])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tiny16")
    ap.add_argument("floor")
    ap.add_argument("peak")
    ap.add_argument("--scale", type=float, default=1.0, help="fraction of the full workload sizes")
    ap.add_argument("--rounds", type=int, default=5, help="runs of each contender, taken in turn")
    a = ap.parse_args()
    tiny16 = os.path.abspath(a.tiny16)
    floor = os.path.abspath(a.floor)
    global PEAK
    PEAK = os.path.abspath(a.peak)
    lua = shutil.which("lua5.4") or shutil.which("lua")
    n = lambda x: max(1, int(x * a.scale))
    tmp = tempfile.mkdtemp(prefix="tiny16-bench-")
    f = lambda name: os.path.join(tmp, name)
    try:
        big, small = n(10_000_000), n(1_000_000)
        print("generating workloads in %s ..." % tmp, flush=True)
        # The wall time includes the launcher's fork, the same for every contender.
        workloads.write_w1(f("w1.t16"), n(200_000_000), f("w1.awk"))
        workloads.write_w2(f("w2.t16"), big)
        workloads.write_w2(f("w2m.t16"), small)
        workloads.write_w2_peers(tmp, small)
        workloads.write_w3(f("w3.t16"), f("w3.in"), n(1_000_000))
        workloads.write_w4(f("w4n.t16"), f("w4s.t16"), n(500_000))
        with open(f("empty.t16"), "w"):
            pass

        # name, command, stdin, stdout, units of work (bytes or statements), unit
        w1_bytes = os.path.getsize(f("w1.t16"))
        rows = [
            ("W1 scan", "tiny16", [tiny16, f("w1.t16")], None, None, w1_bytes, "B"),
            ("W1 scan", "floor", [floor, f("w1.t16")], None, None, w1_bytes, "B"),
            ("W1 scan", "mawk", ["mawk", "-f", f("w1.awk")], None, None, w1_bytes, "B"),
            ("W2 %d stmts" % big, "tiny16 >/dev/null", [tiny16, f("w2.t16")], None, None, big, "stmt"),
            ("W2 %d stmts" % big, "tiny16 >file", [tiny16, f("w2.t16")], None, f("w2.out"), big, "stmt"),
            ("W2 %d stmts" % big, "tiny16 -W", [tiny16, "-W", f("w2.t16")], None, None, big, "stmt"),
            ("W2 %d stmts" % big, "floor", [floor, f("w2.t16")], None, None, big, "stmt"),
            ("W2 %d stmts" % small, "tiny16", [tiny16, f("w2m.t16")], None, None, small, "stmt"),
            ("W2 %d stmts" % small, "tiny16 -W 2>file", [tiny16, "-W", f("w2m.t16")], None, None, small, "stmt"),
            ("W2 %d stmts" % small, "tiny16 --check 2>file", [tiny16, "--check", f("w2m.t16")],
             None, None, small, "stmt"),
            ("W2 %d stmts" % small, "tiny16 --trace=json 2>file", [tiny16, "--trace=json", f("w2m.t16")],
             None, None, small, "stmt"),
            ("W2 %d stmts" % small, "tiny16 --trace 2>file", [tiny16, "--trace", f("w2m.t16")],
             None, None, small, "stmt"),
            ("W2 %d stmts" % small, "tiny16 --trace=json >file 2>&1", [tiny16, "--trace=json", f("w2m.t16")],
             None, None, small, "stmt"),
            ("W2 %d stmts" % small, "floor", [floor, f("w2m.t16")], None, None, small, "stmt"),
            ("W2 %d stmts" % small, "mawk", ["mawk", "-f", f("w2.awk")], None, None, small, "stmt"),
            ("W2 %d stmts" % small, "bc", ["bc", "-q", f("w2.bc")], None, None, small, "stmt"),
            ("W3 input", "tiny16", [tiny16, f("w3.t16")], f("w3.in"), None, n(1_000_000), "stmt"),
            ("W4 nested", "tiny16", [tiny16, f("w4n.t16")], None, None, 2 * n(500_000), "paren"),
            ("W4 sum of groups", "tiny16", [tiny16, f("w4s.t16")], None, None, 2 * n(500_000), "paren"),
            ("empty program", "tiny16", [tiny16, f("empty.t16")], None, None, 1, "run"),
        ]
        if lua:
            at = next(i for i, row in enumerate(rows) if row[:2] == ("W2 %d stmts" % small, "mawk"))
            rows.insert(at, ("W2 %d stmts" % small, "lua", [lua, f("w2.lua")], None, None, small, "stmt"))

        # The peers must write what tiny16 writes.
        ref = f("ref.out")
        run([tiny16, f("w2m.t16")], stdout_path=ref)
        for name, cmd in [("mawk", ["mawk", "-f", f("w2.awk")]), ("bc", ["bc", "-q", f("w2.bc")])] + (
                [("lua", [lua, f("w2.lua")])] if lua else []):
            run(cmd, stdout_path=f("peer.out"))
            if open(ref, "rb").read() != open(f("peer.out"), "rb").read():
                raise SystemExit("%s does not write what tiny16 writes on W2" % name)
        run([tiny16, f("w1.t16")], stdout_path=ref)
        run(["mawk", "-f", f("w1.awk")], stdout_path=f("peer.out"))
        if open(ref, "rb").read() != open(f("peer.out"), "rb").read():
            raise SystemExit("mawk does not write what tiny16 writes on W1")

        # The options write standard error to a file, as a tool would take it, or,
        # with 2>&1, to the file of the output; the JSON trace's lines are its events.
        to_file = {i for i, row in enumerate(rows) if "2>" in row[1]}
        one_stream = {i for i, row in enumerate(rows) if "2>&1" in row[1]}
        traced = {i for i in to_file if "--trace=json" in rows[i][2]}
        err_file = lambda i: f("err%d" % i)
        times = {i: [] for i in range(len(rows))}
        peaks = {i: 0 for i in range(len(rows))}
        for r in range(a.rounds):
            print("round %d of %d" % (r + 1, a.rounds), flush=True)
            for i, (_, _, cmd, stdin, stdout, _, _) in enumerate(rows):
                wall, rss = run(cmd, stdin, stdout, err_file(i) if i in to_file else None, i in one_stream)
                times[i].append(wall)
                peaks[i] = max(peaks[i], rss)

        med = {i: statistics.median(times[i]) for i in times}
        key = {(rows[i][0], rows[i][1]): i for i in range(len(rows))}
        print()
        print("| workload | contender | median s | throughput | peak MiB | vs tiny16 |")
        print("|---|---|---|---|---|---|")
        for i, (work, who, _, _, _, units, unit) in enumerate(rows):
            base = next((key[(work, c)] for c in ("tiny16", "tiny16 >/dev/null") if (work, c) in key), i)
            rate = units / med[i]
            rate_s = "%.2f GB/s" % (rate / 1e9) if unit == "B" else "%.2f M %s/s" % (rate / 1e6, unit)
            ratio = "" if base == i else "%.1f×" % (med[i] / med[base])
            print("| %s | %s | %.4f | %s | %.1f | %s |" % (work, who, med[i], rate_s, peaks[i] / 1024, ratio))

        for i in sorted(traced):
            with open(err_file(i), "rb") as tf:
                events = sum(chunk.count(b"\n{") for chunk in iter(lambda: tf.read(1 << 20), b""))
            print("\n%s: %d events, %.1f M events/s" % (rows[i][1], events, events / med[i] / 1e6))

        step = n(100_000)
        workloads.write_w2(f("c1.t16"), step)
        workloads.write_w2(f("c2.t16"), 2 * step)
        per_stmt = None
        if shutil.which("valgrind"):
            per_stmt = (instructions([tiny16, f("c2.t16")]) - instructions([tiny16, f("c1.t16")])) / step
            print("\ninstructions per W2 statement (callgrind, %d statements more): %.0f" % (step, per_stmt))
            warned = (instructions([tiny16, "-W", f("c2.t16")]) - instructions([tiny16, "-W", f("c1.t16")])) / step
            print("instructions per W2 statement with -W: %.0f" % warned)
        depth = n(500_000)
        stack = (peaks[key[("W4 nested", "tiny16")]] - peaks[key[("empty program", "tiny16")]]) * 1024 / depth
        print("stack bytes per open parenthesis (W4 nested, peak over an empty run): %.0f" % stack)

        def t(work, who):
            return med[key[(work, who)]]

        w2b, w2s = "W2 %d stmts" % big, "W2 %d stmts" % small
        checks = [
            ("W2 >= 8 M statements/s to /dev/null", big / t(w2b, "tiny16 >/dev/null") / 1e6, ">=", 8),
            ("W2 >= 20x faster than mawk", t(w2s, "mawk") / t(w2s, "tiny16"), ">=", 20),
            ("W2 >= 50x faster than bc", t(w2s, "bc") / t(w2s, "tiny16"), ">=", 50),
            ("W2 <= 14x the floor", t(w2b, "tiny16 >/dev/null") / t(w2b, "floor"), "<=", 14),
            ("W2 to a file <= 10% slower than to /dev/null",
             100 * (t(w2b, "tiny16 >file") / t(w2b, "tiny16 >/dev/null") - 1), "<=", 10),
            ("W1 >= 2 GB/s", w1_bytes / t("W1 scan", "tiny16") / 1e9, ">=", 2),
            ("W1 <= 1.5x the floor", t("W1 scan", "tiny16") / t("W1 scan", "floor"), "<=", 1.5),
            ("W1 >= 2.5x faster than mawk", t("W1 scan", "mawk") / t("W1 scan", "tiny16"), ">=", 2.5),
            ("W3 >= 12 M input statements/s", n(1_000_000) / t("W3 input", "tiny16") / 1e6, ">=", 12),
            ("peak memory W1-W3 <= 2 MiB",
             max(peaks[key[k]] for k in [("W1 scan", "tiny16"), (w2b, "tiny16 >/dev/null"), ("W3 input", "tiny16")]) / 1024,
             "<=", 2),
            ("W2 peak memory at 10x the statements, MiB more",
             (peaks[key[(w2b, "tiny16 >/dev/null")]] - peaks[key[(w2s, "tiny16")]]) / 1024, "<=", 0.25),
            ("W4 both shapes <= 0.06 s", max(t("W4 nested", "tiny16"), t("W4 sum of groups", "tiny16")), "<=", 0.06),
            ("W2 -W, warnings to a file, <= 6x the plain run", t(w2s, "tiny16 -W 2>file") / t(w2s, "tiny16"), "<=", 6),
            ("W2 --check <= 2x the plain run", t(w2s, "tiny16 --check 2>file") / t(w2s, "tiny16"), "<=", 2),
            ("W2 --trace=json to a file <= 10x the plain run",
             t(w2s, "tiny16 --trace=json 2>file") / t(w2s, "tiny16"), "<=", 10),
            ("W2 --trace to a file <= 10x the plain run", t(w2s, "tiny16 --trace 2>file") / t(w2s, "tiny16"), "<=", 10),
            ("W2 --trace=json on one stream <= 1.5x to a file of its own",
             t(w2s, "tiny16 --trace=json >file 2>&1") / t(w2s, "tiny16 --trace=json 2>file"), "<=", 1.5),
            ("W4 both shapes <= 40 MiB",
             max(peaks[key[("W4 nested", "tiny16")]], peaks[key[("W4 sum of groups", "tiny16")]]) / 1024, "<=", 40),
        ]
        if lua:
            checks.insert(3, ("W2 >= 25x faster than Lua", t(w2s, "lua") / t(w2s, "tiny16"), ">=", 25))
        if per_stmt is not None:
            checks.append(("W2 <= 1000 instructions per statement", per_stmt, "<=", 1000))
        print("\n| target | measured | met |")
        print("|---|---|---|")
        for what, value, op, bound in checks:
            met = value >= bound if op == ">=" else value <= bound
            print("| %s | %.2f | %s |" % (what, value, "yes" if met else "NO"))
        if a.scale < 1:
            print("\n(scale %g: the workloads are smaller than the targets are set for)" % a.scale)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
