// SPDX-License-Identifier: MIT
// The grammar as doc/language.md gives it, in its ```ebnf block, read into
// rules and drawn as railroad diagrams (with npm's railroad-diagrams) when
// the page is built: [{ name, text, svg }], one for each rule, in order.
//   rule = name "=" choice "."    choice = sequence { "|" sequence }
//   sequence = { name | "text" | "{" choice "}" | "(" choice ")" | "[" choice "]" }

export function rulesOf(doc) {
  const block = /```ebnf\n([\s\S]*?)```/.exec(doc);
  if (!block) throw new Error('doc/language.md has no ebnf block');
  return block[1].split('\n').filter((l) => l.trim() !== '').map((line) => {
    const tokens = line.match(/"[^"]*"|[A-Za-z]\w*|[=|{}()[\].]/g) ?? [];
    let at = 0;
    const want = (t) => {
      if (tokens[at] !== t) throw new Error(`the grammar's line does not read at "${tokens[at] ?? 'its end'}": ${line}`);
      at += 1;
    };
    const choice = () => {
      const options = [sequence()];
      while (tokens[at] === '|') {
        at += 1;
        options.push(sequence());
      }
      return options.length === 1 ? options[0] : { choice: options };
    };
    const sequence = () => {
      const items = [];
      for (;;) {
        const t = tokens[at];
        if (t === undefined || '|})].'.includes(t)) break;
        at += 1;
        const closing = { '{': '}', '(': ')', '[': ']' }[t];
        if (closing) {
          const inner = choice();
          want(closing);
          items.push(t === '{' ? { many: inner } : t === '[' ? { maybe: inner } : inner);
        } else if (t.startsWith('"')) {
          items.push({ terminal: t.slice(1, -1) });
        } else if (t === '=') {
          throw new Error(`the grammar's line does not read: ${line}`);
        } else {
          items.push({ rule: t });
        }
      }
      return { sequence: items };
    };
    const name = tokens[at++];
    want('=');
    const body = choice();
    want('.');
    if (at !== tokens.length) throw new Error(`the grammar's line goes on after its end: ${line}`);
    return { name, text: line.trim().replace(/\s+/g, ' '), body };
  });
}

// A rule's body as a railroad diagram, with rr the railroad-diagrams module:
// names of rules are boxes of their own, the rest of the words (name,
// number, any) are the symbols they stand for.
export function diagramOf(rr, rule, names) {
  const draw = (node) => {
    if (node.terminal !== undefined) return rr.Terminal(node.terminal);
    if (node.rule !== undefined) return names.has(node.rule) ? rr.NonTerminal(node.rule) : rr.Terminal(node.rule);
    if (node.many) return rr.ZeroOrMore(draw(node.many));
    if (node.maybe) return rr.Optional(draw(node.maybe));
    if (node.choice) return rr.Choice(0, ...node.choice.map(draw));
    const items = node.sequence.map(draw);
    return items.length === 0 ? rr.Skip() : items.length === 1 ? items[0] : rr.Sequence(...items);
  };
  return rr.Diagram(draw(rule.body)).toString();
}
