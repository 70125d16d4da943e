// SPDX-License-Identifier: MIT
// The language client: tiny16-lsp, started with no arguments, speaks the
// Language Server Protocol over its standard input and output and gives the
// warnings of the check as the program is typed.
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

let client;

function activate(context) {
  const server = { command: 'tiny16-lsp', args: [], transport: TransportKind.stdio };
  client = new LanguageClient('tiny16', 'tiny16', server, {
    documentSelector: [{ scheme: 'file', language: 'tiny16' }, { scheme: 'untitled', language: 'tiny16' }],
  });
  context.subscriptions.push(client);
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
