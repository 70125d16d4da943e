// SPDX-License-Identifier: MIT
// VS Code's problem matchers on the messages in $MESSAGES: the $gcc pattern,
// as the C/C++ extension ships it, and the extension's own $tiny16, each
// line matched as a task's output is; one JSON object a line in $OUT.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const gcc = {
  regexp: '^(.*?):(\\d+):(\\d*):?\\s+(?:fatal\\s+)?(warning|error):\\s+(.*)$',
  file: 1, line: 2, column: 3, severity: 4, message: 5,
};
const manifest = JSON.parse(fs.readFileSync(path.join(here, '../vscode/package.json'), 'utf8'));
const tiny16 = manifest.contributes.problemPatterns.find((p) => p.name === 'tiny16');

const found = [];
for (const line of fs.readFileSync(process.env.MESSAGES, 'utf8').split('\n')) {
  for (const [name, pattern] of [['gcc', gcc], ['tiny16', tiny16]]) {
    const m = new RegExp(pattern.regexp).exec(line);
    if (!m) continue;
    found.push(JSON.stringify({
      matcher: name, file: m[pattern.file], line: Number(m[pattern.line]),
      column: Number(m[pattern.column]), severity: m[pattern.severity], text: m[pattern.message],
      code: pattern.code ? m[pattern.code] ?? null : null,
    }));
  }
}
fs.writeFileSync(process.env.OUT, found.join('\n') + '\n');
