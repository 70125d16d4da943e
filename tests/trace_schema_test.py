#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Every line of the JSON trace against doc/trace.schema.json, with Debian's
# python3-jsonschema: the traces of the examples, as run and as checked, and
# of programs that between them give every event the schema knows. The
# output events of a run carry its standard output, byte for byte.
#   trace_schema_test.py TINY16 SCHEMA EXAMPLES_DIR
import json
import os
import subprocess
import sys
import tempfile

import jsonschema

tiny16, schema_path, examples = sys.argv[1:4]
with open(schema_path, encoding="utf-8") as f:
    schema = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)

# Each: options, the source (or None for a file that is not there), standard input.
programs = [
    (["-W"], "x = 200 * 200; print ) + 1; input a; y = a_b.", ""),
    (["-W"], "print (1 + 2) * 3) - 4.", ""),
    (["-W"], "print 1 / 0.", ""),
    # Warnings whose words hold a tab's escape, a UTF-8 character, a byte of none, a control byte.
    (["-W"], "x = 1 +\t2; y = 2 +\xc3\xa9 3; z = 3 +\xff\x01 4; w = 1 +\"\\ 2.", ""),
    ([], "print 7 / 0.", ""),
    ([], "print abcdefgh.", ""),
    ([], "print " + "(" * 40 + "1.", ""),
    (["--check"], "input a; x = 1 / 0.", ""),
    (["--check"], None, ""),
    ([], None, ""),
]
for name in sorted(os.listdir(examples)):
    if name.endswith(".t16"):
        with open(os.path.join(examples, name), "rb") as f:
            text = f.read().decode("latin-1")
        stdin_path = os.path.join(examples, name[:-4] + ".in")
        stdin = open(stdin_path, encoding="latin-1").read() if os.path.exists(stdin_path) else "\n"
        programs.append(([], text, stdin))
        programs.append((["--check"], text, ""))

seen = set()
notes = 0
failures = 0
with tempfile.TemporaryDirectory() as folder:
    for i, (options, source, stdin) in enumerate(programs):
        path = os.path.join(folder, f"p{i}.t16")
        if source is not None:
            with open(path, "wb") as f:
                f.write(source.encode("latin-1"))
        run = subprocess.run([tiny16, *options, "--trace=json", "--", path],
                             input=stdin.encode("latin-1"), capture_output=True, timeout=60)
        shown = (source or "(none)")[:40]
        output = ""
        for n, line in enumerate(run.stderr.decode("utf-8").splitlines(), 1):
            try:
                event = json.loads(line)
                validator.validate(event)
            except (ValueError, jsonschema.ValidationError) as e:
                print(f"{shown!r} {options}, line {n}: {line}\n  {e}")
                failures += 1
                continue
            seen.add(event["event"])
            notes += event.get("severity") == "note"
            if event["event"] == "output":
                output += event["text"]
        if output.encode("latin-1") != run.stdout:
            print(f"{shown!r} {options}: the output events carry {output!r}, "
                  f"standard output is {run.stdout!r}")
            failures += 1

kinds = {d["properties"]["event"]["const"] for d in schema["$defs"].values()
         if isinstance(d, dict) and "event" in d.get("properties", {})}
if kinds - seen:
    print("events the schema knows that no trace gave:", sorted(kinds - seen))
    failures += 1
if notes == 0:
    print("no note was given")
    failures += 1
print(f"{len(programs)} traces, {len(seen)} kinds of event, {failures} failures")
sys.exit(1 if failures else 0)
