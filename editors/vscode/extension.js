// SPDX-License-Identifier: MIT
// The language client: tiny16-lsp (tiny16.server.path), started with no
// arguments, speaks the Language Server Protocol over its standard input and
// output and gives the warnings of the check as the program is typed. The
// settings under tiny16 go to it at the start and on every change.
const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

let client;

function activate(context) {
  const settings = vscode.workspace.getConfiguration('tiny16');
  const command = settings.get('server.path') || 'tiny16-lsp';
  const server = { command, args: [], transport: TransportKind.stdio };
  client = new LanguageClient('tiny16', 'tiny16', server, {
    documentSelector: [{ scheme: 'file', language: 'tiny16' }, { scheme: 'untitled', language: 'tiny16' }],
    initializationOptions: { tiny16: { disable: settings.get('disable') || [] } },
    synchronize: { configurationSection: 'tiny16' },
  });
  context.subscriptions.push(client);
  context.subscriptions.push(vscode.workspace.onDidChangeConfiguration((e) => {
    if (e.affectsConfiguration('tiny16.server.path')) {
      vscode.window.showInformationMessage('tiny16: the new server path is taken when the window is reloaded');
    }
  }));
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
