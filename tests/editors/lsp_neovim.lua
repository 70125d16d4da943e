-- SPDX-License-Identifier: MIT
-- Neovim's own client on tiny16-lsp, started by the snippet of doc/editors.md
-- for this Neovim: a program with two warnings shows both at their places, a
-- hover names a variable, a quick fix mends the first, a rename renames the
-- other name, and the second mended by hand, none is left. DOC names the
-- page, PROGRAM the file, and tiny16-lsp is on PATH; the run ends with
-- :cquit on the first thing amiss.
local function fail(what)
  io.stderr:write('neovim: ' .. what .. '\n')
  vim.cmd('cquit 1')
end

local function waitFor(what, seconds, ready)
  if not vim.wait(seconds * 1000, ready, 20) then fail('no ' .. what .. ' within ' .. seconds .. ' s') end
end

-- The page's Lua blocks: the first for Neovim 0.7, the second for later ones.
local blocks = {}
local page = io.open(os.getenv('DOC')):read('*a')
for code in page:gmatch('```lua\n(.-)```') do table.insert(blocks, code) end
if #blocks ~= 2 then fail('doc/editors.md has ' .. #blocks .. ' Lua blocks, not 2') end
local snippet = vim.lsp.start and blocks[2] or blocks[1]
assert(load(snippet))()

vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('PROGRAM')))
local buf = vim.api.nvim_get_current_buf()
if vim.bo[buf].filetype ~= 'tiny16' then fail('the file type is ' .. vim.bo[buf].filetype) end
local client
waitFor('client', 10, function()
  for _, c in pairs(vim.lsp.buf_get_clients(buf)) do client = c end
  return client ~= nil
end)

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

-- A hover at the cursor as Neovim counts it, asked until the trace is read.
local function hoverAt(line, col)
  vim.api.nvim_win_set_cursor(0, { line, col })
  local text = ''
  vim.wait(5000, function()
    local answers = vim.lsp.buf_request_sync(buf, 'textDocument/hover', vim.lsp.util.make_position_params(), 1000)
    local answer = answers and answers[client.id] and answers[client.id].result
    text = answer and answer.contents and answer.contents.value or ''
    return text ~= ''
  end, 50)
  return text
end
local text = hoverAt(1, 10)
if not text:find('^a: variable 0') then fail('the hover on a says ' .. text) end

-- The quick fix of the first warning, on the '+'.
vim.api.nvim_win_set_cursor(0, { 1, 12 })
local params = vim.lsp.util.make_range_params()
params.context = { diagnostics = {} }
local answers = vim.lsp.buf_request_sync(buf, 'textDocument/codeAction', params, 5000)
local actions = answers and answers[client.id] and answers[client.id].result or {}
if #actions ~= 1 or actions[1].kind ~= 'quickfix' then fail('the fixes are ' .. vim.inspect(actions)) end
vim.lsp.util.apply_workspace_edit(actions[1].edit, client.offset_encoding)
local first = vim.api.nvim_buf_get_lines(buf, 0, 1, true)[1]
if not first:find(' a = 5;$') then fail('the fix made ' .. first) end
waitFor('one warning', 15, function() return #vim.diagnostic.get(buf) == 1 end)

-- b renamed with Neovim's own rename, once the trace of the text is read.
if not hoverAt(2, 0):find('^b: variable 1') then fail('no hover on b') end
vim.lsp.buf.rename('count')
waitFor('rename', 10, function() return vim.api.nvim_buf_get_lines(buf, 1, 2, true)[1] == 'count - 2.' end)

-- The second by hand.
vim.api.nvim_buf_set_text(buf, 1, 6, 1, 7, { '=' })
waitFor('end of the warnings', 15, function() return #vim.diagnostic.get(buf) == 0 end)

vim.lsp.stop_client(client.id)
waitFor('end of the server', 10, function() return vim.lsp.get_client_by_id(client.id) == nil end)
vim.cmd('qall!')
