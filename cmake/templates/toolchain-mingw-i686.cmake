# Cross-building an application for 32-bit Windows on Linux against this
# package, with Debian's MinGW-w64 (apt-get install g++-mingw-w64-i686-posix):
#
#   cmake -S app -B build -DCMAKE_TOOLCHAIN_FILE=<package>/lib/cmake/enscan/toolchain-mingw-i686.cmake
#
# find_package(enscan) then finds this package with no further setting, and
# with Wine installed, ctest and add_test run the programs under it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# The package's own top folder, three levels above this file.
get_filename_component(_enscan_package_root "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 "${_enscan_package_root}")
list(APPEND CMAKE_PREFIX_PATH "${_enscan_package_root}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(_enscan_wine NAMES wine)
if(_enscan_wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${_enscan_wine}")
endif()
