// SPDX-License-Identifier: MIT
// The TextMate grammar through vscode-textmate and vscode-oniguruma, the
// engine VS Code itself uses: a sample program, token by token.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const textmate = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const grammarPath = path.join(__dirname, '../syntaxes/tiny16.tmLanguage.json');

async function loadGrammar() {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (s) => new oniguruma.OnigString(s),
    }),
    loadGrammar: async (scope) =>
      scope === 'source.tiny16'
        ? textmate.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath)
        : null,
  });
  return registry.loadGrammar('source.tiny16');
}

// Each token as its text and its innermost scope, without the language's
// suffix; blanks outside everything are left out.
function tokens(grammar, lines) {
  const found = [];
  let stack = textmate.INITIAL;
  for (const line of lines) {
    const r = grammar.tokenizeLine(line, stack);
    for (const t of r.tokens) {
      const text = line.slice(t.startIndex, t.endIndex);
      const scope = t.scopes[t.scopes.length - 1].replace(/\.tiny16$/, '');
      if (scope === 'source' && text.trim() === '') continue;
      found.push([text, scope]);
    }
    stack = r.ruleStack;
  }
  return found;
}

const kComment = 'comment.block';
const kQuote = 'punctuation.definition.comment';
const kName = 'variable.other';
const kNumber = 'constant.numeric';
const kKeyword = 'keyword.control';
const kOperator = 'keyword.operator.arithmetic';
const kUnknown = 'invalid.illegal.unknown-char';

test('a program, token by token', async () => {
  const grammar = await loadGrammar();
  const program = [
    "'sum' input a;\tb_c = a + 12 * (3 - 4) / 5;",
    "print printer. $ 'x $ y 'over",
    "lines' \u00e9, 9print INPUT",
    'print 1\x1a; print 2.',
    'print 3.',
  ];
  assert.deepEqual(tokens(grammar, program), [
    ["'", kQuote], ['sum', kComment], ["'", kQuote],
    ['input', kKeyword], ['a', kName], [';', 'punctuation.separator.statement'],
    ['\t', kUnknown], ['b', kName], ['_', kUnknown], ['c', kName],
    ['=', 'keyword.operator.assignment'], ['a', kName], ['+', kOperator], ['12', kNumber],
    ['*', kOperator], ['(', 'punctuation.parenthesis'], ['3', kNumber], ['-', kOperator],
    ['4', kNumber], [')', 'punctuation.parenthesis'], ['/', kOperator], ['5', kNumber],
    [';', 'punctuation.separator.statement'],
    // A "$" ends a comment, as the scanner reads it; a comment goes on over lines.
    ['print', kKeyword], ['printer', kName], ['.', 'punctuation.terminator.program'],
    ['$', 'keyword.other.end'], ["'", kQuote], ['x ', kComment], ['$', 'keyword.other.end'],
    ['y', kName], ["'", kQuote], ['over', kComment],
    ['lines', kComment], ["'", kQuote], ['\u00e9', kUnknown], [',', kUnknown],
    ['9', kNumber], ['print', kKeyword], ['INPUT', kName],
    // Nothing after a Ctrl-Z is read.
    ['print', kKeyword], ['1', kNumber], ['\x1a', 'comment.unread'], ['; print 2.', 'comment.unread'],
    ['print 3.', 'comment.unread'],
  ]);
  // A Ctrl-Z in a comment ends the text too.
  assert.deepEqual(tokens(grammar, ["'a\x1a b'"]), [
    ["'", kQuote], ['a', kComment], ['\x1a', 'comment.unread'], [" b'", 'comment.unread'],
  ]);
});
