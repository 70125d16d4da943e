// SPDX-License-Identifier: MIT
// A run walked through a step at a time, from its trace: the events that
// tiny16 --trace=json writes, one for each symbol read, each grammar routine
// entered and left, each operation, group value, assignment, print and input.
// What the page shows at a step is the trace replayed up to it: the routines
// open, each with its value so far and the operator it waits on, the
// variables, the group value, the output, and the span of text the step
// completes. A trace of version 2 gives byte offsets, the `)` read back,
// the output's own bytes and the run's errors as events; one of version 1
// leaves the page to work them out, as far as the events tell.
import { markEnd, offsetsOf } from './places.js';

export const kStepCap = 200000;  // events of one run that the page holds
const kSnapshotEvery = 2048;     // events between the states a replay keeps

const kOperators = { Mul: ['*', '/'], Expr: ['+', '-'] };
const kValued = new Set(['Expr', 'Mul', 'Operand']);  // the routines that give a value
const kSymbolOperator = { SADD: '+', SSUB: '-', SMUL: '*', SDIV: '/' };

// The symbols in plain words, and the routines, each as it explains itself.
const kSpelt = { LPAIR: '(', RPAIR: ')', SASSIGN: '=', SADD: '+', SSUB: '-', SMUL: '*', SDIV: '/',
  SSEMICOLON: ';', SPERIOD: '.' };
export const kRoutines = {
  Program: 'Program: the whole text, a sequence of statements and its end',
  StatSeq: 'StatSeq: statements, one after another, while a ";" follows',
  Stat: 'Stat: one statement: an assignment, an input or a print',
  Expr: 'Expr: a sum of products, and what follows a ")"',
  Mul: 'Mul: a product of operands, joined by * and /',
  Operand: 'Operand: a name, a number, a group in "(" and ")", or a ")" that reads back the group value',
};

export function symbolWords(e) {
  const again = e.repeated ? ' again, for a character the language does not know' : '';
  switch (e.symbol) {
    case 'SID': return `the name ${e.name ?? ''}${again}`;
    case 'SCONST': return `the number ${e.value}${again}`;
    case 'SPRINT': return `the keyword print${again}`;
    case 'SINPUT': return `the keyword input${again}`;
    case 'SEOF': return e.dollar ? `\`$\`, the end symbol${again}` : `the end of the text${again}`;
    default: return kSpelt[e.symbol] ? `\`${kSpelt[e.symbol]}\`${again}` : e.symbol;
  }
}

// The events a step goes to, by how far a step goes: a statement (what it
// writes or reads), an expression (each operation, group, and `)` read
// back), or a symbol; the first event, an error, the end and the cut are
// stops whatever the choice.
const kAlways = new Set(['error', 'end', 'cut']);
const kStopsAt = {
  statement: new Set(['assign', 'print', 'input']),
  expression: new Set(['operation', 'group', 'readback', 'assign', 'print', 'input']),
  symbol: new Set(['symbol']),
};

export function isStop(e, by) {
  const at = kStopsAt[by] ?? kStopsAt.symbol;
  return kAlways.has(e.event) || at.has(e.event) || (by === 'expression' && e.readsBack !== undefined);
}

// The stops of events from index from on, pushed onto stops.
export function stopsOf(events, by, stops = [], from = 0) {
  for (let i = from; i < events.length; ++i) if (i === 0 || isStop(events[i], by)) stops.push(i);
  return stops;
}

// Places in the text for the events, batch after batch: from and to, the
// character offsets of each symbol, from of each routine entered, and from
// and to where an event of version 2 gives byte offsets. A trace of version
// 1 has no `readback`: the Operand entered at a `)` reads back the group
// value, and its enter event gets readsBack, the value, and the `)`'s place.
export class Placer {
  constructor(text) {
    this.text = text;
    this.version = 1;
    this.symbol = null;
    this.group = 0;
    this.chars = null;  // the character offset of each byte offset, made when first asked for
  }

  charAt(byte) {
    if (!this.chars) {
      const t = this.text;
      const chars = [];
      for (let i = 0; i < t.length; ++i) {
        const c = t.codePointAt(i);
        const n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        for (let k = 0; k < n; ++k) chars.push(i);
        if (c > 0xffff) ++i;
      }
      chars.push(t.length);
      this.chars = Int32Array.from(chars);
    }
    return this.chars[Math.min(Math.max(byte, 0), this.chars.length - 1)];
  }

  place(events) {
    const byPlace = events.filter((e) => e.offset === undefined && e.line !== undefined
      && (e.event === 'symbol' || e.event === 'enter'));
    const at = offsetsOf(this.text, byPlace);
    byPlace.forEach((e, i) => { e.from = at[i]; });
    for (const e of events) {
      if (e.event === 'trace') this.version = e.version ?? 1;
      if (e.offset !== undefined) {
        e.from = this.charAt(e.offset);
        if (e.end !== undefined) e.to = this.charAt(e.end);
      }
      if (e.event === 'symbol') {
        if (e.to === undefined && e.from >= 0) e.to = Math.max(e.from, markEnd(this.text, e.from));
        if (e.symbol === 'SEOF' && this.text[e.from] === '$') e.dollar = true;
        this.symbol = e;
      } else if (e.event === 'group') {
        this.group = e.value;
      } else if (e.event === 'enter' && e.rule === 'Operand' && this.version < 2 && this.symbol?.symbol === 'RPAIR') {
        e.readsBack = this.group;
        e.paren = { from: this.symbol.from, to: this.symbol.to };
      }
    }
  }
}

const label = (name, index) => `${name}[${index}]`;

// The state after each event, one event at a time, with a state kept every
// few thousand events, so that a step back costs what a step forward does.
export class Replay {
  constructor(events) {
    this.events = events;
    this.kept = [];  // kept[k]: the state after event (k + 1) * kSnapshotEvery - 1
    this.reset();
  }

  reset() {
    this.at = -1;          // the last event replayed
    this.version = 1;
    this.frames = [];      // { rule, value, waits, from, by }, by the symbol of the operator waited on
    this.variables = new Map();  // index -> { name, value }
    this.changed = -1;     // the index of the variable last written
    this.group = 0;        // expr_res
    this.output = '';
    this.symbol = null;    // the last symbol event
    this.previous = null;  // the symbol event before it
    this.paren = null;     // the last `(` read
    this.span = null;      // { from, to } of what the last event completes
    this.status = null;
  }

  save() {
    return { at: this.at, version: this.version, frames: this.frames.map((f) => ({ ...f })),
      variables: new Map(this.variables), changed: this.changed, group: this.group, output: this.output,
      symbol: this.symbol, previous: this.previous, paren: this.paren, span: this.span, status: this.status };
  }

  restore(state) {
    Object.assign(this, state, { frames: state.frames.map((f) => ({ ...f })), variables: new Map(state.variables) });
  }

  // Replays up to and with event i, from the nearest state kept before it where i lies behind.
  to(i) {
    i = Math.min(i, this.events.length - 1);
    if (i < this.at) {
      const k = Math.min(Math.floor((i + 1) / kSnapshotEvery), this.kept.length) - 1;
      if (k >= 0) this.restore(this.kept[k]);
      else this.reset();
    }
    while (this.at < i) {
      this.apply(this.events[++this.at]);
      const k = (this.at + 1) / kSnapshotEvery - 1;
      if (Number.isInteger(k) && k === this.kept.length) this.kept.push(this.save());
    }
    return this;
  }

  // The span from a routine's start to the end of the symbol before the one looked ahead at.
  upTo(frame) {
    const end = this.previous?.to;
    if (!frame || frame.from === undefined || frame.from < 0 || end === undefined) return null;
    return end > frame.from ? { from: frame.from, to: end } : null;
  }

  innermost(rule) {
    for (let k = this.frames.length - 1; k >= 0; --k) if (this.frames[k].rule === rule) return this.frames[k];
    return null;
  }

  // Writes of the output: a trace of version 2 gives the bytes themselves.
  write(text) {
    this.output += text;
  }

  apply(e) {
    const top = this.frames[this.frames.length - 1];
    const own = e.to !== undefined && e.from !== undefined && e.event !== 'symbol' ? { from: e.from, to: e.to } : null;
    const formatted = this.version < 2;
    this.span = null;
    switch (e.event) {
      case 'trace':
        this.version = e.version ?? 1;
        break;
      case 'symbol':
        this.previous = this.symbol;
        this.symbol = e;
        if (e.symbol === 'LPAIR') this.paren = e;
        if (e.symbol === 'SID' && e.name && !this.variables.has(e.index)) {
          this.variables.set(e.index, { name: e.name, value: 0 });
        }
        break;
      case 'enter':
        this.frames.push({ rule: e.rule, value: null, waits: '', from: e.from, by: null, first: this.symbol?.symbol });
        if (e.readsBack !== undefined) this.span = e.paren;
        break;
      case 'leave': {
        this.frames.pop();
        const parent = this.frames[this.frames.length - 1];
        if (parent && e.value !== undefined && kValued.has(parent.rule)) {
          if (parent.waits === '') parent.value = e.value;
          this.waitOn(parent);
        }
        break;
      }
      case 'operation':
        this.span = this.upTo(top);
        if (top) {
          top.value = e.value;
          top.waits = '';
          this.waitOn(top);
        }
        break;
      case 'group': {
        const open = this.innermost('Operand');
        const end = this.symbol?.to;
        this.span = own ?? (open && end > open.from ? { from: open.from, to: end } : null);
        this.group = e.value;
        break;
      }
      case 'readback':
        this.span = own ?? (this.symbol ? { from: this.symbol.from, to: this.symbol.to } : null);
        break;
      case 'assign':
        this.span = own ?? this.upTo(this.innermost('Stat'));
        this.setVariable(e.name, e.index, e.value);
        if (formatted) this.write(`${label(e.name, e.index)} = ${e.value}\n`);
        break;
      case 'print':
        this.span = own ?? this.upTo(this.innermost('Stat'));
        if (formatted) this.write(`PRINT ${e.value}\n`);
        break;
      case 'input':
        this.span = own ?? this.upTo(this.innermost('Stat'));
        if (formatted) this.write(`INPUT ${label(e.name, e.index)} : `);
        if (e.echo) this.write(e.echo);
        if (e.read !== false) this.setVariable(e.name, e.index, e.value);
        break;
      case 'output':
        this.write(e.text ?? '');
        break;
      case 'error':
        this.span = own ?? this.errorPlace();
        this.errorSpan = this.span;
        this.write(`${e.text ?? 'error'}\n`);
        this.failed = true;
        break;
      case 'end':
        this.status = e.status;
        if (formatted && e.status === 0) this.write('STOP\n\n\n');
        // The end of a run that failed stands where its error does.
        if (e.status !== 0 && this.failed) this.span = this.errorSpan ?? null;
        if (e.status !== 0 && !this.failed) {
          this.span = this.errorPlace();
          // A print writes "PRINT " before it works out its value.
          if (formatted && this.innermost('Stat')?.first === 'SPRINT') this.write('PRINT ');
          if (e.stderr) this.write(e.stderr.replace(/\r\n/g, '\n'));
        }
        break;
      default:
        break;
    }
  }

  // Where a run that ends early ended: the `/` of a divide error, which a
  // Mul waits on, or else the last symbol read, as the `(` at the nesting limit.
  errorPlace() {
    const at = (s) => (s && s.from >= 0 ? { from: s.from, to: s.to } : null);
    for (let k = this.frames.length - 1; k >= 0; --k) {
      if (this.frames[k].waits === '/') return at(this.frames[k].by);
    }
    return at(this.symbol);
  }

  // A frame of Expr or Mul whose next symbol is one of its operators waits on it.
  waitOn(frame) {
    const op = kSymbolOperator[this.symbol?.symbol];
    if (op && kOperators[frame.rule]?.includes(op)) {
      frame.waits = op;
      frame.by = this.symbol;
    }
  }

  setVariable(name, index, value) {
    this.variables.set(index, { name: name || this.variables.get(index)?.name || '', value });
    this.changed = index;
  }
}

const kStatusWords = { 0: 'ran to its end', 2: 'the source or the output failed', 3: 'divide error',
  4: 'a limit was exceeded' };

// What happens at an event, in a few plain words for the live region.
export function describe(e) {
  switch (e?.event) {
    case 'trace': return 'the run starts';
    case 'symbol': return `reads ${symbolWords(e)} at ${e.line}:${e.column}`;
    case 'enter':
      if (e.readsBack !== undefined) return `the \`)\` reads back the group value ${e.readsBack}`;
      return `enters ${e.rule} at ${e.line}:${e.column}`;
    case 'leave': return `leaves ${e.rule}${e.value !== undefined ? ` with ${e.value}` : ''}`;
    case 'operation': return `${e.left} ${e.operator} ${e.right} is ${e.value}${e.wrapped ? ', wrapped' : ''}`;
    case 'group': return `the group value is ${e.value}`;
    case 'readback': return `the \`)\` reads back the group value ${e.value}`;
    case 'assign': return `${label(e.name, e.index)} = ${e.value}`;
    case 'print': return `prints ${e.value}`;
    case 'input': return e.read === false ? `reads no number for ${label(e.name, e.index)}`
      : `reads ${e.value} into ${label(e.name, e.index)}`;
    case 'output': return 'writes';
    case 'warning': return `warning: ${e.text ?? ''}`;
    case 'error': return e.text ?? 'an error';
    case 'end':
      if (e.status === 3) return 'Divide error: the run ends with status 3';
      if (e.status === 4) return `the run ends with status 4: ${e.limit || kStatusWords[4]}`;
      return `the run ends with status ${e.status}`;
    case 'cut': return `the run went on: ${e.more} more events were not kept (the stepper holds the first ${e.held})`;
    case 'stopped': return 'Stop ended the run here: the steps after it were not made';
    default: return '';
  }
}

// The parse tree so far: each routine entered, its children, and its value once left.
export function treeOf(events, upTo) {
  const root = { rule: '', children: [], value: undefined, open: true };
  const path = [root];
  for (let i = 0; i <= upTo && i < events.length; ++i) {
    const e = events[i];
    if (e.event === 'enter') {
      const node = { rule: e.rule, children: [], value: undefined, open: true, line: e.line, column: e.column };
      path[path.length - 1].children.push(node);
      path.push(node);
    } else if (e.event === 'leave' && path.length > 1) {
      const node = path.pop();
      node.open = false;
      node.value = e.value;
    }
  }
  return root.children;
}
