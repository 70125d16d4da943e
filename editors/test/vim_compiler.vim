" SPDX-License-Identifier: MIT
" :compiler tiny16 on a real file: :make runs tiny16 --check on $PROGRAM, and
" each entry of the quickfix list is visited; $OUT gets the entries and where
" the cursor landed.
set nocompatible
let &runtimepath = $EDITORS . '/vim,' . &runtimepath
filetype plugin on
execute 'edit ' . fnameescape($PROGRAM)
silent make
let s:lines = []
let s:n = 0
for s:e in getqflist()
  let s:n += 1
  if !s:e.valid
    continue
  endif
  execute 'silent cc ' . s:n
  let s:before = col('.') > 1 ? getline('.')[: col('.') - 2] : ''
  call add(s:lines, json_encode({'file': bufname(s:e.bufnr), 'line': s:e.lnum,
        \ 'column': s:e.col, 'vcol': s:e.vcol, 'type': s:e.type, 'text': s:e.text,
        \ 'filetype': &filetype, 'at_line': line('.'),
        \ 'at_column': strdisplaywidth(s:before) + 1, 'at': getline('.')[col('.') - 1]}))
endfor
call writefile(s:lines, $OUT)
qall!
