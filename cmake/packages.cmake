# SPDX-License-Identifier: MIT
# What is installed, and the packages cpack makes of it: a .deb and a .tar.gz
# for Linux, a .zip for Windows, the source as one .tar.gz. Each names the
# machine it is for.
include(GNUInstallDirs)

set(TINY16_CONTACT "tiny16 authors <tiny16@example.org>" CACHE STRING
  "Who answers for the packages: a name and a mail address in angle brackets")
set(CPACK_PACKAGE_CONTACT "${TINY16_CONTACT}")
set(CPACK_PACKAGE_VENDOR "the tiny16 authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interpreter of a small statement language over 16-bit integers")
set(CPACK_PACKAGE_DESCRIPTION "\
tiny16 runs programs of a very small statement language: assignment, input
and print, with + - * / and parentheses, where every value is a 16-bit
integer that wraps modulo 65536. It reads the source file once and executes
each statement the moment it has recognised it, and writes its output byte
for byte as programs for it expect.")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The archive unpacks to tiny16.exe with the README, HACKING.md, doc/, the licence and the
  # examples beside it; the expected outputs end their lines in CR LF, as
  # tiny16.exe writes them.
  install(TARGETS tiny16 RUNTIME DESTINATION .)
  install(FILES README.md HACKING.md LICENSE DESTINATION .)
  install(DIRECTORY doc DESTINATION . FILES_MATCHING PATTERN "*.md")
  install(DIRECTORY examples DESTINATION . PATTERN "*.out" EXCLUDE)
  file(GLOB outs RELATIVE ${PROJECT_SOURCE_DIR}/examples ${PROJECT_SOURCE_DIR}/examples/*.out)
  foreach(out IN LISTS outs)
    configure_file(examples/${out} ${CMAKE_BINARY_DIR}/examples/${out} @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_BINARY_DIR}/examples/${out} DESTINATION examples)
  endforeach()
  set(CPACK_GENERATOR ZIP)
else()
  install(TARGETS tiny16 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The language server is a component of its own, which the packages leave
  # out: it needs the C++ library, and the .deb holds tiny16 alone.
  if(TARGET tiny16_lsp)
    install(TARGETS tiny16_lsp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lsp
      EXCLUDE_FROM_ALL)
  endif()
  # So is the judge, for the same reason, with its manual page.
  if(TARGET tiny16_judge)
    install(TARGETS tiny16_judge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT judge
      EXCLUDE_FROM_ALL)
    install(FILES man/tiny16-judge.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT judge
      EXCLUDE_FROM_ALL)
  endif()
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/tiny16)
  # doc/ stays a folder beside the README, so that the links between them hold.
  install(FILES README.md HACKING.md DESTINATION ${doc})
  install(DIRECTORY doc/ DESTINATION ${doc}/doc FILES_MATCHING PATTERN "*.md")

  # The licence as Debian's machine-readable copyright file, from LICENSE:
  # its terms, from "Permission", with each line indented by one space and
  # an empty line as " .".
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(FIND "${licence}" "Permission" terms)
  string(SUBSTRING "${licence}" ${terms} -1 licence)
  string(REGEX REPLACE "\n+$" "" licence "${licence}")
  string(REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REPLACE "\n" "\n " licence "${licence}")
  file(WRITE ${CMAKE_BINARY_DIR}/copyright "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tiny16
Upstream-Contact: ${TINY16_CONTACT}

Files: *
Copyright: 2026 the tiny16 authors
License: MIT
 ${licence}
")
  install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${doc})
  install(FILES LICENSE DESTINATION ${doc} COMPONENT licence EXCLUDE_FROM_ALL)

  # The releases, newest first, in the form of a Debian changelog; the
  # version at the top is the project's.
  file(WRITE ${CMAKE_BINARY_DIR}/changelog "\
tiny16 (1.0) unstable; urgency=medium

  * The first release: the interpreter, its manual page, the packages for
    Linux and Windows, and the build for the browser.

 -- ${TINY16_CONTACT}  Wed, 23 Dec 2026 12:00:00 +0000
")
  file(STRINGS ${CMAKE_BINARY_DIR}/changelog top LIMIT_COUNT 1)
  if(NOT top MATCHES "^tiny16 \\(${PROJECT_VERSION}\\)")
    message(FATAL_ERROR "The changelog's newest entry is not version ${PROJECT_VERSION}")
  endif()

  # The manual page and the changelog compressed as Debian wants them: at
  # most, with no name or time in the header, so that every build is the same.
  find_program(TINY16_GZIP gzip)
  if(TINY16_GZIP)
    set(man ${CMAKE_BINARY_DIR}/tiny16.1.gz)
    add_custom_command(OUTPUT ${man} ${CMAKE_BINARY_DIR}/changelog.gz
      COMMAND ${TINY16_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/man/tiny16.1 > ${man}
      COMMAND ${TINY16_GZIP} -9n -c ${CMAKE_BINARY_DIR}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
      DEPENDS man/tiny16.1 ${CMAKE_BINARY_DIR}/changelog VERBATIM)
    add_custom_target(tiny16_docs ALL DEPENDS ${man} ${CMAKE_BINARY_DIR}/changelog.gz)
    install(FILES ${man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${doc})
  else()
    install(FILES man/tiny16.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${CMAKE_BINARY_DIR}/changelog DESTINATION ${doc})
  endif()

  # Debian's name of the machine the binary is built for. A build for one
  # that is not known here makes no .deb rather than one with a wrong name;
  # neither does a static build (Debian links dynamically) nor a cross build
  # (dpkg-shlibdeps reads the dependencies from this machine's libraries).
  set(processor ${CMAKE_SYSTEM_PROCESSOR})
  if(processor MATCHES "^(x86_64|AMD64|amd64)$")
    set(deb_arch amd64)
  elseif(processor MATCHES "^(aarch64|arm64)$")
    set(deb_arch arm64)
  elseif(processor MATCHES "^i[3-6]86$")
    set(deb_arch i386)
  elseif(processor MATCHES "^(s390x|ppc64el|riscv64)$")
    set(deb_arch ${processor})
  elseif(processor MATCHES "^(ppc64le|powerpc64le)$")
    set(deb_arch ppc64el)
  endif()
  set(CPACK_GENERATOR TGZ)
  if(deb_arch AND NOT TINY16_STATIC AND NOT CMAKE_CROSSCOMPILING)
    list(PREPEND CPACK_GENERATOR DEB)
  else()
    message(STATUS "cpack makes the tarball only: no .deb from a static or cross build, nor for a machine without a Debian name")
  endif()
  set(CPACK_SYSTEM_NAME Linux-${processor})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
  set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the libraries the binary links, as dependencies
  # The tarball carries LICENSE beside the copyright file; the .deb has the
  # copyright file alone, as Debian wants.
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack-options.cmake)
  file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "\
if(CPACK_GENERATOR STREQUAL \"TGZ\" AND NOT CPACK_INSTALLED_DIRECTORIES)
  set(CPACK_INSTALL_CMAKE_PROJECTS \"${CMAKE_BINARY_DIR};tiny16;ALL;/;${CMAKE_BINARY_DIR};tiny16;licence;/\")
endif()
")
endif()

# The source package is what the project holds and nothing else: no build
# folder, no package made before it, no git or npm state.
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" top "${PROJECT_SOURCE_DIR}")
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" here "${CMAKE_BINARY_DIR}")
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME tiny16-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES
  "^${here}/"
  "^${top}/build/"
  "^${top}/web/node_modules/"
  "^${top}/editors/vscode/(node_modules|build)/"
  "^${top}/editors/vscode/LICENSE$"
  "/[.]git$" "/[.]git/"
  "/_CPack_Packages/"
  "[.](deb|zip|tar[.]gz|tar[.]bz2|tar[.]xz|tar[.]Z)$"
  "~$" "[.]swp$")
include(CPack)
