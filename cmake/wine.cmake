# SPDX-License-Identifier: MIT
# The tests of a Windows build made on Linux (or another Unix) run under
# wine: unless the toolchain file names an emulator of its own, the build's
# programs are run through cmake/run-under-wine, with a wine prefix in the
# build tree.
include_guard(GLOBAL)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(LOLEX_WINE NAMES wine wine64 PATHS /usr/lib/wine)
    find_program(LOLEX_WINESERVER NAMES wineserver PATHS /usr/lib/wine)
    if(NOT LOLEX_WINE OR NOT LOLEX_WINESERVER)
        message(FATAL_ERROR "The tests of a Windows build run under wine (Debian: wine, wine64). "
            "To build the program alone, configure with -DBUILD_TESTING=OFF.")
    endif()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/run-under-wine
        ${PROJECT_BINARY_DIR}/wine-prefix ${LOLEX_WINE} ${LOLEX_WINESERVER})
    # The prefix takes wine several seconds to make: it is made now, so that
    # the first test programs, listing their tests during the build, do not
    # wait for it.
    if(NOT EXISTS ${PROJECT_BINARY_DIR}/wine-prefix/.made-by-lolex)
        message(STATUS "Making the wine prefix ${PROJECT_BINARY_DIR}/wine-prefix")
        execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} COMMAND_ERROR_IS_FATAL ANY)
    endif()
endif()
