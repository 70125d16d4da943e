// SPDX-License-Identifier: MIT
// A run walked through a step at a time, from its trace: the events that
// tiny16 --trace=json writes, one for each symbol read, each grammar routine
// entered and left, each operation, group value, assignment, print and input.
// What the page shows at a step is the trace replayed up to it: the routines
// open, each with its value so far and the operator it waits on, the
// variables, the group value and the output.

export const kStepCap = 200000;  // events of one run that the page holds

const kOperators = { Mul: ['*', '/'], Expr: ['+', '-'] };
const kValued = new Set(['Expr', 'Mul', 'Operand']);  // the routines that give a value
const kSymbolOperator = { SADD: '+', SSUB: '-', SMUL: '*', SDIV: '/' };

// The events a step goes to, by how far a step goes: a statement (what it
// writes or reads), an expression (each operation and group), or a symbol;
// the first event and the end are stops whatever the choice.
const kStopsAt = {
  statement: new Set(['assign', 'print', 'input', 'end']),
  expression: new Set(['operation', 'group', 'assign', 'print', 'input', 'end']),
  symbol: new Set(['symbol', 'end']),
};

export function stopsOf(events, by) {
  const at = kStopsAt[by] ?? kStopsAt.symbol;
  const stops = [];
  events.forEach((e, i) => {
    if (i === 0 || at.has(e.event)) stops.push(i);
  });
  return stops;
}

const label = (name, index) => `${name}[${index}]`;

// The state after each event, one event at a time.
export class Replay {
  constructor(events) {
    this.events = events;
    this.reset();
  }

  reset() {
    this.at = -1;          // the last event replayed
    this.frames = [];      // { rule, value, waits }
    this.variables = new Map();  // index -> { name, value }
    this.changed = -1;     // the index of the variable last written
    this.group = 0;        // expr_res
    this.output = '';
    this.symbol = null;    // the last symbol event
    this.status = null;
  }

  // Replays up to and with event i, from the start where i lies behind.
  to(i) {
    if (i < this.at) this.reset();
    while (this.at < i && this.at + 1 < this.events.length) this.apply(this.events[++this.at]);
    return this;
  }

  apply(e) {
    const top = this.frames[this.frames.length - 1];
    switch (e.event) {
      case 'symbol':
        this.symbol = e;
        if (e.symbol === 'SID' && e.name && !this.variables.has(e.index)) {
          this.variables.set(e.index, { name: e.name, value: 0 });
        }
        break;
      case 'enter':
        this.frames.push({ rule: e.rule, value: null, waits: '' });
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
        if (top) {
          top.value = e.value;
          top.waits = '';
          this.waitOn(top);
        }
        break;
      case 'group':
        this.group = e.value;
        break;
      case 'assign':
        this.write(e.name, e.index, e.value);
        this.output += `${label(e.name, e.index)} = ${e.value}\n`;
        break;
      case 'print':
        this.output += `PRINT ${e.value}\n`;
        break;
      case 'input':
        this.output += `INPUT ${label(e.name, e.index)} : `;
        if (e.read !== false) this.write(e.name, e.index, e.value);
        break;
      case 'end':
        this.status = e.status;
        if (e.status === 0) this.output += 'STOP\n\n\n';
        break;
      default:
        break;
    }
  }

  // A frame of Expr or Mul whose next symbol is one of its operators waits on it.
  waitOn(frame) {
    const op = kSymbolOperator[this.symbol?.symbol];
    if (op && kOperators[frame.rule]?.includes(op)) frame.waits = op;
  }

  write(name, index, value) {
    this.variables.set(index, { name: name || this.variables.get(index)?.name || '', value });
    this.changed = index;
  }
}

// What happens at an event, in a few words for the live region.
export function describe(e) {
  switch (e?.event) {
    case 'trace': return 'the run starts';
    case 'symbol': return `reads ${e.symbol}${e.name ? ` ${e.name}` : ''}${e.value !== undefined ? ` ${e.value}` : ''}`
      + ` at ${e.line}:${e.column}`;
    case 'enter': return `enters ${e.rule} at ${e.line}:${e.column}`;
    case 'leave': return `leaves ${e.rule}${e.value !== undefined ? ` with ${e.value}` : ''}`;
    case 'operation': return `${e.left} ${e.operator} ${e.right} is ${e.value}${e.wrapped ? ', wrapped' : ''}`;
    case 'group': return `the group value is ${e.value}`;
    case 'assign': return `${label(e.name, e.index)} = ${e.value}`;
    case 'print': return `prints ${e.value}`;
    case 'input': return e.read === false ? `reads no number for ${label(e.name, e.index)}`
      : `reads ${e.value} into ${label(e.name, e.index)}`;
    case 'end': return `the run ends with status ${e.status}`;
    default: return '';
  }
}
