# SPDX-License-Identifier: MIT
# Cross build for Linux on another machine with Debian's g++ for it; the
# preset names its triple in TINY16_TRIPLE (s390x-linux-gnu, ...). The
# presets link statically, so that qemu-user runs the binary as it is.
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${TINY16_TRIPLE}")
set(CMAKE_CXX_COMPILER ${TINY16_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TINY16_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The compiler checks read this file again, in a project of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TINY16_TRIPLE)
