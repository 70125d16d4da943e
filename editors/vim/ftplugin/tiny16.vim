" SPDX-License-Identifier: MIT
" A comment stands between apostrophes; a tab is not a character of the
" language, so indenting puts in blanks; :make checks the program.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

setlocal comments= commentstring='%s'
setlocal expandtab tabstop=8
compiler tiny16

let b:undo_ftplugin = 'setlocal comments< commentstring< expandtab< tabstop< makeprg< errorformat<'
