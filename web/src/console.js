// SPDX-License-Identifier: MIT
// The console: output put on the screen in batches, at most one batch a
// frame, each batch costing what it holds and nothing for what is shown
// already; a cap on what one run keeps, with a note of what was cut; and an
// input line for a read that waits, which takes every click and key in the
// console while it is there.

const kFrameBudget = 1 << 14;  // characters put on the screen in one frame
const kAnnounced = 40;         // lines of a run that a screen reader is told as they come

export class Console {
  constructor(box, cap) {
    this.box = box;
    this.cap = cap;
    this.queue = [];       // [text, kind] waiting for the next frame
    this.pieces = [];      // what is kept, for copy and download
    this.kept = 0;
    this.cut = 0;
    this.tail = null;      // the block of the line still open
    this.line = null;      // the input line, while a read waits
    this.scheduled = false;
    this.drained = [];     // called once the queue is empty
    this.lines = 0;        // line ends written since the last clear
    box.addEventListener('click', () => {
      if (this.line && document.getSelection().isCollapsed) this.line.focus();
    });
    box.addEventListener('keydown', (e) => {
      if (this.line && e.target === box && !e.ctrlKey && !e.metaKey && !e.altKey) this.line.focus();
    });
  }

  // The output goes; an input line that waits for a read stays, with its name.
  clear() {
    const line = this.line;
    this.box.textContent = '';
    this.queue = [];
    this.pieces = [];
    this.kept = this.cut = 0;
    this.tail = null;
    this.line = null;
    this.drained = [];
    this.lines = 0;
    this.box.setAttribute('aria-live', 'polite');
    if (line) {
      const focused = document.activeElement === line;
      this.box.append(line);
      this.line = line;
      if (focused) line.focus({ preventScroll: true });
    }
  }

  // What is written and not on the screen yet is not put there: the run has ended.
  drop() {
    let n = this.queue.reduce((k, [text]) => k + text.length, 0);
    this.kept -= n;
    while (n > 0) {
      const last = this.pieces.pop();
      if (last.length > n) this.pieces.push(last.slice(0, last.length - n));
      n -= Math.min(n, last.length);
    }
    this.queue = [];
    this.drained = [];
  }

  get text() {
    return this.pieces.join('');
  }

  // Whether a screen reader is no longer told of each line: a long run
  // would drown it. The page says how long the output was instead.
  get muted() {
    return this.lines > kAnnounced;
  }

  // text goes on the screen in the colour of kind: out, err or echo.
  write(text, kind) {
    const before = this.muted;
    for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) this.lines += 1;
    if (this.muted && !before) this.box.setAttribute('aria-live', 'off');
    if (this.kept + text.length > this.cap) {
      this.cut += this.kept + text.length - this.cap;
      text = text.slice(0, Math.max(0, this.cap - this.kept));
    }
    if (text === '') return;
    this.kept += text.length;
    this.pieces.push(text);
    this.queue.push([text, kind]);
    this.schedule();
  }

  // fn runs once everything written is on the screen.
  whenShown(fn) {
    this.drained.push(fn);
    this.schedule();
  }

  // A line of its own after the output, not counted against the cap.
  note(text) {
    const p = document.createElement('div');
    p.className = 'note';
    p.textContent = text;
    this.line?.remove();
    this.box.append(p);
    if (this.line) this.box.append(this.line);
    this.box.scrollTop = this.box.scrollHeight;
  }

  // A frame now, or soon where frames do not come (a hidden tab).
  schedule() {
    if (this.scheduled) return;
    this.scheduled = true;
    let done = false;
    const go = () => {
      if (done) return;
      done = true;
      this.scheduled = false;
      this.flush();
    };
    requestAnimationFrame(go);
    setTimeout(go, 100);
  }

  flush() {
    let budget = kFrameBudget;
    while (this.queue.length > 0 && budget > 0) {
      const [text, kind] = this.queue[0];
      const part = text.length <= budget ? text : text.slice(0, budget);
      if (part.length === text.length) this.queue.shift();
      else this.queue[0][0] = text.slice(part.length);
      budget -= part.length;
      this.put(part, kind);
    }
    this.box.scrollTop = this.box.scrollHeight;
    if (this.queue.length > 0) {
      this.schedule();
      return;
    }
    const fns = this.drained;
    this.drained = [];
    for (const fn of fns) fn();
  }

  // Finished lines close the open block, so that a later batch never lays
  // out again what an earlier one put there.
  put(text, kind) {
    const end = text.lastIndexOf('\n') + 1;
    if (end > 0) {
      this.span(text.slice(0, end), kind);
      this.tail = null;
    }
    if (end < text.length) this.span(text.slice(end), kind);
  }

  span(text, kind) {
    if (!this.tail) {
      this.tail = document.createElement('div');
      this.box.insertBefore(this.tail, this.line?.parentNode === this.box ? this.line : null);
    }
    const s = document.createElement('span');
    s.className = kind;
    s.textContent = text;
    this.tail.append(s);
  }

  // An input line after what is shown, named by the prompt before it. Enter
  // gives the line and its line end to send; Ctrl+D gives the line without
  // one, and on an empty line the end of input, as at a terminal.
  ask(send, hadFocus) {
    this.whenShown(() => {
      if (this.line) return;
      const line = document.createElement('input');
      line.type = 'text';
      line.dataset.testid = 'stdin';
      line.inputMode = 'numeric';
      line.enterKeyHint = 'send';
      line.autocomplete = 'off';
      line.spellcheck = false;
      line.placeholder = 'a number, then Enter';
      const prompt = this.tail ? this.tail.textContent.trim() : '';
      line.setAttribute('aria-label', prompt || 'standard input');
      line.addEventListener('keydown', (e) => {
        const eof = e.key === 'd' && e.ctrlKey && !e.altKey && !e.metaKey;
        if (e.key !== 'Enter' && !eof) return;
        e.preventDefault();
        const text = line.value + (eof ? '' : '\n');
        const focused = document.activeElement === line;
        this.closeLine();
        if (text !== '') this.write(text, 'echo');
        send(text, eof && text === '', focused);
      });
      (this.tail || this.box).append(line);
      this.line = line;
      this.box.scrollTop = this.box.scrollHeight;
      if (hadFocus !== false) line.focus({ preventScroll: true });
    });
  }

  closeLine() {
    this.line?.remove();
    this.line = null;
  }
}
