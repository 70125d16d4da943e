" SPDX-License-Identifier: MIT
" Vim's own 'errorformat', untouched: the messages in $MESSAGES as the
" quickfix list reads them, one entry a line in $OUT.
execute 'cgetfile ' . fnameescape($MESSAGES)
let s:lines = []
for s:e in getqflist()
  if s:e.valid
    call add(s:lines, json_encode({'file': bufname(s:e.bufnr), 'line': s:e.lnum,
          \ 'column': s:e.col, 'vcol': s:e.vcol, 'type': s:e.type, 'text': s:e.text}))
  endif
endfor
call writefile(s:lines, $OUT)
qall!
