-- SPDX-License-Identifier: MIT
-- Neovim's own client on tiny16-lsp: a program with two warnings shows both
-- at their places, a hover names a variable; the program mended, they go. TINY16_LSP names the server,
-- PROGRAM the file; the run ends with :cquit on the first thing amiss.
local function fail(what)
  io.stderr:write('neovim: ' .. what .. '\n')
  vim.cmd('cquit 1')
end

local function waitFor(what, seconds, ready)
  if not vim.wait(seconds * 1000, ready, 20) then fail('no ' .. what .. ' within ' .. seconds .. ' s') end
end

vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('PROGRAM')))
local buf = vim.api.nvim_get_current_buf()
local client = vim.lsp.start_client({
  name = 'tiny16',
  cmd = { os.getenv('TINY16_LSP') },
  root_dir = vim.fn.fnamemodify(os.getenv('PROGRAM'), ':h'),
  flags = { debounce_text_changes = 20 },
})
if not client then fail('the server did not start') end
vim.lsp.buf_attach_client(buf, client)

waitFor('two warnings', 15, function() return #vim.diagnostic.get(buf) == 2 end)
local found = vim.diagnostic.get(buf)
table.sort(found, function(a, b) return a.lnum < b.lnum end)
-- Neovim counts columns in bytes: "'é😀\t' a " is 12 bytes before the '+'.
local want = { { 0, 12, 0, 13 }, { 1, 2, 1, 3 } }
for i, d in ipairs(found) do
  local w = want[i]
  local got = { d.lnum, d.col, d.end_lnum, d.end_col }
  if vim.inspect(got) ~= vim.inspect(w) then
    fail('warning ' .. i .. ' at ' .. vim.inspect(got) .. ', not ' .. vim.inspect(w))
  end
  if d.severity ~= vim.diagnostic.severity.WARN or d.source ~= 'tiny16' then
    fail('warning ' .. i .. ' is ' .. vim.inspect(d))
  end
  local code = d.code or (d.user_data and d.user_data.lsp and d.user_data.lsp.code)
  if code ~= 'assign' then fail('warning ' .. i .. ' has the code ' .. tostring(code)) end
end

-- A hover on the 'a', asked at the cursor as Neovim counts it.
vim.api.nvim_win_set_cursor(0, { 1, 10 })
local answers = vim.lsp.buf_request_sync(buf, 'textDocument/hover', vim.lsp.util.make_position_params(), 5000)
local answer = answers and answers[client] and answers[client].result
local text = answer and answer.contents and answer.contents.value or ''
if not text:find('^a: variable 0') then fail('the hover on a says ' .. vim.inspect(answers)) end

-- One character changed on each line: the '=' each assignment wants.
vim.api.nvim_buf_set_text(buf, 0, 12, 0, 13, { '=' })
vim.api.nvim_buf_set_text(buf, 1, 2, 1, 3, { '=' })
waitFor('end of the warnings', 15, function() return #vim.diagnostic.get(buf) == 0 end)

vim.lsp.stop_client(client)
waitFor('end of the server', 10, function() return vim.lsp.get_client_by_id(client) == nil end)
vim.cmd('qall!')
