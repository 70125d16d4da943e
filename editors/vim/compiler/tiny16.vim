" SPDX-License-Identifier: MIT
" :compiler tiny16 -- :make reads the program through with tiny16 --check and
" lists its warnings and limit messages. The column is the one the screen
" shows (a tab to the next multiple of 8, a wide character two, a combining
" mark none), so it is read as a virtual column; the ftplugin keeps
" 'tabstop' at 8 for it.
if exists('current_compiler')
  finish
endif
let current_compiler = 'tiny16'
if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

" %:S quotes the file name for the shell, whatever it holds.
CompilerSet makeprg=tiny16\ --check\ %:S
CompilerSet errorformat=%f:%l:%v:\ %trror:\ %m,
                       \%f:%l:%v:\ %tarning:\ %m,
                       \%f:%l:%v:\ %tote:\ %m,
                       \tiny16:\ %m

let &cpo = s:cpo_save
unlet s:cpo_save
