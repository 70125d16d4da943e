" SPDX-License-Identifier: MIT
" Programs of tiny16 end in .t16.
autocmd BufRead,BufNewFile *.t16 setfiletype tiny16
