// SPDX-License-Identifier: MIT
// VS Code's problem matchers on the messages in $MESSAGES: the $gcc pattern,
// as the C/C++ extension ships it, and the extension's own $tiny16, each
// line matched as a task's output is; one JSON object a line in $OUT. Then
// the same on $UNITS, the messages of -fdiagnostics-column-unit=utf-16, each
// with the character it lands on: VS Code's column counts the UTF-16 code
// units of its line from 1, a tab one, and its lines end at CR LF, LF or CR.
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
for (const [messages, units] of [[process.env.MESSAGES, false], [process.env.UNITS, true]]) {
  for (const line of fs.readFileSync(messages, 'utf8').split('\n')) {
    for (const [name, pattern] of [['gcc', gcc], ['tiny16', tiny16]]) {
      const m = new RegExp(pattern.regexp).exec(line);
      if (!m) continue;
      const f = {
        matcher: name, units, file: m[pattern.file], line: Number(m[pattern.line]),
        column: Number(m[pattern.column]), severity: m[pattern.severity], text: m[pattern.message],
        code: pattern.code ? m[pattern.code] ?? null : null,
      };
      if (units) {
        const text = fs.readFileSync(path.join(process.env.WORK, f.file), 'utf8');
        const lines = text.split(/\r\n|\n|\r/);
        f.at = (lines[f.line - 1] ?? '').charAt(f.column - 1);
      }
      found.push(JSON.stringify(f));
    }
  }
}
fs.writeFileSync(process.env.OUT, found.join('\n') + '\n');
