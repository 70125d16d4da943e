#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The language server's latency, beside tiny16's own check.

usage: bench/lsp.py TINY16_LSP TINY16 [--lines N] [--rounds R]

Opens a program of N lines (20,000 by default) with one warning on its last
line, then changes one character R times; each round is the time from the
didChange written to the publishDiagnostics of that version read. Beside it,
tiny16 --check on the same text, R times. Medians and the slowest round.
"""
import argparse
import json
import os
import select
import statistics
import subprocess
import tempfile
import time


def send(process, message):
    body = json.dumps(message).encode()
    process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
    process.stdin.flush()


class Reader:
    def __init__(self, process):
        self.process, self.inbox = process, b""

    def next(self):
        while True:
            head, sep, rest = self.inbox.partition(b"\r\n\r\n")
            if sep:
                length = int(head.split(b"Content-Length: ")[1].split(b"\r\n")[0])
                if len(rest) >= length:
                    self.inbox = rest[length:]
                    return json.loads(rest[:length])
            select.select([self.process.stdout], [], [], 30)
            block = os.read(self.process.stdout.fileno(), 1 << 20)
            if not block:
                raise SystemExit("the server ended")
            self.inbox += block

    def diagnostics(self, version):
        while True:
            m = self.next()
            if (m.get("method") == "textDocument/publishDiagnostics"
                    and m["params"].get("version") == version):
                return m


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("lsp")
    ap.add_argument("tiny16")
    ap.add_argument("--lines", type=int, default=20000)
    ap.add_argument("--rounds", type=int, default=20)
    a = ap.parse_args()
    # within the limits: 50 names, 90 numbers
    text = "v0 = 1;\n" + "".join("v%d = v%d * 2 + %d;\n" % (i % 50, (i - 1) % 50, i % 90)
                                 for i in range(1, a.lines - 1)) + "b + 1."
    uri = "file:///bench.t16"
    server = subprocess.Popen([a.lsp], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              env=dict(os.environ, TINY16=a.tiny16))
    reader = Reader(server)
    send(server, {"jsonrpc": "2.0", "id": 1, "method": "initialize",
                  "params": {"processId": None, "rootUri": None, "capabilities": {}}})
    reader.next()
    send(server, {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {
        "textDocument": {"uri": uri, "languageId": "tiny16", "version": 1, "text": text}}})
    reader.diagnostics(1)
    rounds = []
    for r in range(a.rounds):
        version = r + 2
        started = time.perf_counter()
        send(server, {"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
            "textDocument": {"uri": uri, "version": version},
            "contentChanges": [{"range": {"start": {"line": 0, "character": 5},
                                          "end": {"line": 0, "character": 6}},
                                "text": str(r % 10)}]}})
        got = reader.diagnostics(version)
        rounds.append(time.perf_counter() - started)
        assert len(got["params"]["diagnostics"]) == 1, got
        time.sleep(0.05)
    send(server, {"jsonrpc": "2.0", "id": 2, "method": "shutdown"})
    send(server, {"jsonrpc": "2.0", "method": "exit"})
    server.wait()
    checks = []
    with tempfile.NamedTemporaryFile("w", suffix=".t16") as f:
        f.write(text)
        f.flush()
        for _ in range(a.rounds):
            started = time.perf_counter()
            subprocess.run([a.tiny16, "--check", f.name], stderr=subprocess.DEVNULL)
            checks.append(time.perf_counter() - started)
    ms = lambda xs: "median %.1f ms, slowest %.1f ms" % (statistics.median(xs) * 1000,
                                                          max(xs) * 1000)
    print("%d lines, %d bytes, %d rounds" % (a.lines, len(text), a.rounds))
    print("change to diagnostics in tiny16-lsp: " + ms(rounds))
    print("tiny16 --check, as a process:        " + ms(checks))
    print("ratio of the medians: %.1f" % (statistics.median(rounds) / statistics.median(checks)))


if __name__ == "__main__":
    main()
