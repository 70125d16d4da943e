# SPDX-License-Identifier: MIT
"""Writes the benchmark's workloads, and the same programs for the peers."""
import random

NAME_CHARS = "abcdefghijklmnopqrstuvwxyz"


def names_and_constants(rng):
    names = set()
    while len(names) < 100:
        names.add("".join(rng.choice(NAME_CHARS) for _ in range(rng.randint(1, 6))))
    names = sorted(n for n in names if n not in ("input", "print"))
    constants = [1, 2, 3, 7] + rng.sample(range(8, 1000), 96)
    return names, constants


def statement_mix(count, seed=1):
    """(tiny16 text, operation) for `count` short statements over 100 names and 100 constants."""
    rng = random.Random(seed)
    names, constants = names_and_constants(rng)
    # Every name and constant appears first in a fixed order, so indices are known.
    out = [("%s = %d" % (n, c), ("set", n, c)) for n, c in zip(names, constants)]
    while len(out) < count:
        x, y, z = (rng.choice(names) for _ in range(3))
        c = rng.choice(constants)
        kind = rng.randrange(5)
        if kind == 0:
            out.append(("%s = %s + 1" % (x, x), ("add1", x)))
        elif kind == 1:
            out.append(("%s = %s * 3 - %s / 7" % (x, y, z), ("mix", x, y, z)))
        elif kind == 2:
            out.append(("print %s + %s" % (x, y), ("print", x, y)))
        elif kind == 3:
            out.append(("%s = (%s + 2) * %s" % (x, y, z), ("group", x, y, z)))
        else:
            out.append(("%s = %s - %d" % (x, y, c), ("subc", x, y, c)))
    return out[:count], names


def write_w2(path, count):
    mix, _ = statement_mix(count)
    with open(path, "w", newline="") as f:
        f.write(";\r\n".join(text for text, _ in mix))
        f.write(".\r\n")


def write_w2_peers(folder, count):
    """The W2 mix as bc, mawk and Lua programs that write the same lines."""
    mix, names = statement_mix(count)
    index = {n: i for i, n in enumerate(names)}
    # Peer variable names get a prefix, so that none is a keyword there.
    v = lambda n: "v" + n
    bc, awk, lua = [], [], []
    bc.append("define w(x) { x = x % 65536; if (x < 0) x += 65536; if (x >= 32768) x -= 65536; return (x); }")
    awk.append("function w(x) { x = x % 65536; if (x < 0) x += 65536; if (x >= 32768) x -= 65536; return x }")
    awk.append("function q(a, b) { return int(a / b) }")
    awk.append("BEGIN {")
    lua.append("local function w(x) x = x % 65536; if x >= 32768 then x = x - 65536 end; return x end")
    lua.append("local function q(a, b) local r = a // b; if r < 0 and r * b ~= a then r = r + 1 end; return r end")
    lua.append("local out = io.write")
    lua.append("V = {}")
    for _, op in mix:
        kind = op[0]
        if kind == "print":
            x, y = op[1], op[2]
            bc.append('print "PRINT ", w(%s + %s), "\\n"' % (v(x), v(y)))
            awk.append('printf "PRINT %%d\\n", w(%s + %s)' % (v(x), v(y)))
            lua.append('out("PRINT ", w(V.%s + V.%s), "\\n")' % (v(x), v(y)))
            continue
        x = op[1]
        if kind == "set":
            e_bc = e_awk = e_lua = str(op[2])
        elif kind == "add1":
            e_bc = e_awk = e_lua = "%s + 1" % v(x)
            e_lua = "V.%s + 1" % v(x)
        elif kind == "mix":
            y, z = op[2], op[3]
            e_bc = "%s * 3 - %s / 7" % (v(y), v(z))
            e_awk = "%s * 3 - q(%s, 7)" % (v(y), v(z))
            e_lua = "V.%s * 3 - q(V.%s, 7)" % (v(y), v(z))
        elif kind == "group":
            y, z = op[2], op[3]
            e_bc = e_awk = "(%s + 2) * %s" % (v(y), v(z))
            e_lua = "(V.%s + 2) * V.%s" % (v(y), v(z))
        else:
            y, c = op[2], op[3]
            e_bc = e_awk = "%s - %d" % (v(y), c)
            e_lua = "V.%s - %d" % (v(y), c)
        line = "%s[%d] = " % (x, index[x])
        bc.append('%s = w(%s); print "%s", %s, "\\n"' % (v(x), e_bc, line, v(x)))
        awk.append('%s = w(%s); printf "%s%%d\\n", %s' % (v(x), e_awk, line, v(x)))
        lua.append('V.%s = w(%s); out("%s", V.%s, "\\n")' % (v(x), e_lua, line, v(x)))
    bc.append('print "STOP\\n\\n\\n"')
    bc.append("quit")
    awk.append('printf "STOP\\n\\n\\n"')
    awk.append("}")
    lua.append('out("STOP\\n\\n\\n")')
    for name, lines in (("w2.bc", bc), ("w2.awk", awk), ("w2.lua", lua)):
        with open("%s/%s" % (folder, name), "w") as f:
            f.write("\n".join(lines) + "\n")


def write_w1(path, size, awk_path=None):
    """CR LF lines, almost all comments and blanks; a statement every few thousand lines."""
    rng = random.Random(2)
    words = ["the", "value", "of", "counter", "is", "kept", "here", "and", "then", "printed",
             "once", "more", "after", "every", "step", "in", "this", "program"]
    lines, awk, written, k = [], [], 0, 0
    f = open(path, "w", newline="")
    g = open(awk_path, "w") if awk_path else None
    if g:
        g.write("BEGIN {\n")
    while written < size:
        k += 1
        if k % 5000 == 0:
            line = "  n = n + 1;"
            if g:
                g.write('n = n + 1; printf "n[0] = %d\\n", n\n')
        elif k % 7 == 0:
            line = ""
            if g:
                g.write("\n")
        else:
            text = " ".join(rng.choice(words) for _ in range(rng.randint(6, 14)))
            line = " " * rng.choice((0, 2, 4, 8)) + "'" + text + "'"
            if g:
                g.write("# " + text + "\n")
        f.write(line + "\r\n")
        written += len(line) + 2
    f.write("print n.\r\n")
    f.close()
    if g:
        g.write('printf "PRINT %d\\nSTOP\\n\\n\\n", n\n}\n')
        g.close()


def write_w3(path, input_path, count):
    rng = random.Random(3)
    with open(path, "w", newline="") as f:
        f.write(";\r\n".join("input %s" % rng.choice(("a", "b", "c", "dd", "e1")) for _ in range(count)))
        f.write(".\r\n")
    with open(input_path, "w") as f:
        f.write("\n".join(str(rng.randint(-40000, 40000)) for _ in range(count)))
        f.write("\n")


def write_w4(nested_path, sum_path, groups):
    with open(nested_path, "w") as f:
        f.write("print " + "(" * groups + "1" + ")" * groups + ".")
    with open(sum_path, "w") as f:
        f.write("print " + "+".join(["(1)"] * groups) + ".")
