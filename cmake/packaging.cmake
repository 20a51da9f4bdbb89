# What the SDK holds beyond the library itself (the ready-built sample, the
# receiver tool with its manual page, a recording to play, the SDK README,
# the licence and the changelog, a toolchain file for cross-building against
# the Windows package) and the release packages:
# `cpack` in a build tree makes enscan-<version>-win32.zip (Windows), or
# enscan-<version>-linux-x86_64.tar.gz and a .deb (Linux).

# ---- run paths: an installed copy runs from wherever it is unpacked ----

if(NOT WIN32)
  file(RELATIVE_PATH _enscan_bin_to_lib "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
  set_target_properties(enscan PROPERTIES INSTALL_RPATH "$ORIGIN")
  if(TARGET enscan_tool)
    # The tool links the simulated driver, installed in lib/enscan/.
    set_target_properties(enscan_tool PROPERTIES
      INSTALL_RPATH "$ORIGIN/${_enscan_bin_to_lib};$ORIGIN/${_enscan_bin_to_lib}/enscan")
    install(TARGETS enscan_tool COMPONENT tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/enscan.1 COMPONENT tool
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
elseif(TARGET enscan_tool)
  # enscan.exe beside enscan.dll and DEMODLIB.dll, which it loads from there.
  install(TARGETS enscan_tool COMPONENT tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# ---- the sample, ready-built for Windows beside the two DLLs ----

if(WIN32)
  add_executable(enscan_receiver ${CMAKE_CURRENT_SOURCE_DIR}/examples/receiver.c)
  set_target_properties(enscan_receiver PROPERTIES OUTPUT_NAME receiver)
  target_link_libraries(enscan_receiver PRIVATE enscan user32)
  install(TARGETS enscan_receiver COMPONENT simulator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# A recording for the simulated driver to play.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/tests/data/corpus/data.fic
  DESTINATION ${CMAKE_INSTALL_DATADIR}/enscan/recordings COMPONENT simulator)

# ---- Windows: an MSVC import library, and a toolchain file ----

if(WIN32)
  find_program(ENSCAN_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 llvm-dlltool-15 llvm-dlltool-16
               PATHS /usr/lib/llvm-14/bin /usr/lib/llvm-15/bin /usr/lib/llvm-16/bin)
  if(ENSCAN_LLVM_DLLTOOL)
    # The same import library that MSVC's `lib /def:enscan.def` makes.
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/enscan.lib
      COMMAND ${ENSCAN_LLVM_DLLTOOL} -m i386 -d ${CMAKE_CURRENT_SOURCE_DIR}/enscan.def
              -D enscan.dll -l ${CMAKE_CURRENT_BINARY_DIR}/enscan.lib
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/enscan.def VERBATIM)
    add_custom_target(enscan_msvc_implib ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/enscan.lib)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/enscan.lib DESTINATION ${CMAKE_INSTALL_LIBDIR})
  else()
    message(STATUS "llvm-dlltool not found: the package gets no enscan.lib (MSVC users make it from enscan.def)")
  endif()
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/cmake/templates/toolchain-mingw-i686.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/enscan)
endif()

# ---- the SDK README, the licence and the changelog: in the doc folder, and
# at the top of an unpacked tree ----

set(ENSCAN_DOCS "")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/templates/README.sdk.md.in
               ${CMAKE_CURRENT_BINARY_DIR}/sdk/doc/README.md @ONLY)
set(ENSCAN_DOCS "${CMAKE_INSTALL_DOCDIR}/")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/templates/README.sdk.md.in
               ${CMAKE_CURRENT_BINARY_DIR}/sdk/top/README.md @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sdk/doc/README.md ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE
  ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Not at the top of a system prefix (/usr/README.md): only where the tree
# is the SDK's own folder.
install(CODE "
  if(NOT CMAKE_INSTALL_PREFIX MATCHES \"^(/usr|/usr/local)/?$\" AND NOT \"\$ENV{ENSCAN_PACKAGE_IS_DEB}\")
    file(INSTALL \"${CMAKE_CURRENT_BINARY_DIR}/sdk/top/README.md\" \"${CMAKE_CURRENT_SOURCE_DIR}/LICENSE\"
         \"${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}\")
  endif()")

# ---- the .deb's copyright file (Debian's machine-readable format) ----

if(NOT WIN32)
  # The licence text from LICENSE, as the format wants it: each line indented
  # by one space, an empty line written as " .".
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE _enscan_license)
  string(FIND "${_enscan_license}" "Permission is hereby granted" _enscan_permission_at)
  string(SUBSTRING "${_enscan_license}" ${_enscan_permission_at} -1 _enscan_permission)
  string(STRIP "${_enscan_permission}" _enscan_permission)
  string(REPLACE "\n\n" "\n.\n" _enscan_permission "${_enscan_permission}")
  string(REPLACE "\n" "\n " _enscan_permission "${_enscan_permission}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/deb/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: enscan\n"
       "Upstream-Contact: enscan developers <enscan@localhost>\n"
       "\n"
       "Files: *\n"
       "Copyright: 2026-2027 the enscan developers\n"
       "License: Expat\n"
       "\n"
       "License: Expat\n"
       " ${_enscan_permission}\n")
  # Only in the .deb: /usr/share/doc/enscan/copyright is where Debian looks.
  install(CODE "
    if(\"\$ENV{ENSCAN_PACKAGE_IS_DEB}\")
      file(INSTALL \"${CMAKE_CURRENT_BINARY_DIR}/deb/copyright\"
           DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
    endif()")
endif()

# ---- CPack ----

set(CPACK_PACKAGE_NAME enscan)
set(CPACK_PACKAGE_VENDOR "enscan")
set(CPACK_PACKAGE_CONTACT "enscan developers <enscan@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "DAB FIC decoder: the Multiplex Configuration Information of an ensemble")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(WIN32)
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_GENERATOR TGZ DEB)
  # One package: the library (with its soname in the shlibs file), what an
  # application is built with, the tool and the simulated driver.
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  # The driver's radio front end uses FFTW (single precision).
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1 (>= 3.0), libfftw3-single3 (>= 3.3)")
  # The shlibs file names the library's SONAME, so that packages built
  # against it depend on this package from this version on.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/deb/shlibs
       "libenscan ${PROJECT_VERSION_MAJOR} enscan (>= ${PROJECT_VERSION})\n")
  # ldconfig runs once dpkg has unpacked or removed the library.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/deb/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/deb/shlibs
      ${CMAKE_CURRENT_BINARY_DIR}/deb/triggers)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "enscan decodes the Fast Information Channel of a DAB broadcast (EN 300 401)\ninto the ensemble, its services, labels and components. The package holds\nthe shared library, its header, pkg-config and CMake files, the receiver\ntool, a simulated driver with a recording, and the SDK documentation.")
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/cpack-options.cmake)
endif()
set(CPACK_PACKAGE_FILE_NAME "enscan-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
include(CPack)
