" SPDX-License-Identifier: MIT
" tiny16 as its scanner reads it: comments between apostrophes over lines, the
" two keywords in lower case, numbers, names, operators, '$' as the end
" symbol, and every other character marked, since it delivers the symbol
" before it once more. A '$' inside a comment ends the comment, and a Ctrl-Z
" anywhere ends the text: nothing after it is read.
if exists('b:current_syntax')
  finish
endif

syntax case match
" Where two items start at one place, the one defined last wins.
syntax match tiny16Unknown /[^ \r\n]/
syntax match tiny16Operator /[-+*/=]/
syntax match tiny16Delimiter /[();.]/
syntax match tiny16Number /[0-9]\+/
syntax match tiny16Name /[A-Za-z][A-Za-z0-9]*/
syntax match tiny16Keyword /\%(input\|print\)[A-Za-z0-9]\@!/
syntax match tiny16End /\$/
syntax region tiny16Comment start=/'/ end=/'/ end=/[$\x1a]/me=s-1
syntax region tiny16Unread start=/\%x1a/ end=/\%$/

highlight default link tiny16Unknown Error
highlight default link tiny16Operator Operator
highlight default link tiny16Delimiter Delimiter
highlight default link tiny16Number Number
highlight default link tiny16Name Identifier
highlight default link tiny16Keyword Statement
highlight default link tiny16End Special
highlight default link tiny16Comment Comment
highlight default link tiny16Unread Comment

let b:current_syntax = 'tiny16'
