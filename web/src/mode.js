// SPDX-License-Identifier: MIT
// The language for the editor: comments between apostrophes over lines, the
// two keywords in lower case, numbers, names, operators, "$" as the end
// symbol, and every other character marked, since it delivers the symbol
// before it once more.
import { StreamLanguage } from '@codemirror/language';

export const tiny16Language = StreamLanguage.define({
  name: 'tiny16',
  startState: () => ({ inComment: false, atStart: true }),
  token(stream, state) {
    if (state.inComment) {
      if (stream.skipTo("'")) {
        stream.next();
        state.inComment = false;
      } else {
        stream.skipToEnd();
      }
      return 'comment';
    }
    // A byte order mark at the very start is passed over, as the scanner does.
    if (state.atStart) {
      state.atStart = false;
      if (stream.eat('\ufeff')) return null;
    }
    if (stream.eatSpace()) return null;
    const c = stream.next();
    if (c === "'") {
      state.inComment = true;
      return 'comment';
    }
    if (/[0-9]/.test(c)) {
      stream.eatWhile(/[0-9]/);
      return 'number';
    }
    if (/[A-Za-z]/.test(c)) {
      stream.eatWhile(/[A-Za-z0-9]/);
      const word = stream.current();
      return word === 'input' || word === 'print' ? 'keyword' : 'variableName';
    }
    if (c === '$') return 'meta';
    if ('=+-*/'.includes(c)) return 'operator';
    if ('();.'.includes(c)) return 'punctuation';
    if (c === '\r') return null;
    return 'invalid';
  },
  languageData: { commentTokens: {} },
});
