# SPDX-License-Identifier: MIT
# The folders that an install or a package makes are rwxr-xr-x (the
# permissions of CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS), whatever the
# umask of whoever installs or packages: CMake and CPack make them with the
# umask applied, so that a umask of 077 would give drwx------ folders.
#
# Included by the install before it installs anything (install(CODE), with
# LOLEX_INSTALL_FOLDERS set to the folders it installs into, each relative
# to the prefix or absolute): every one of them that does not exist yet, and
# every missing folder above it, is made with those permissions; folders
# that exist already are left as they are.
#
# Run by cpack on what it is about to pack (CPACK_PRE_BUILD_SCRIPTS): every
# folder in the package gets those permissions, and so does every file that
# its owner may run (the scripts, the program); every other file is
# rw-r--r--. The files keep no mode of the umask under which they were
# checked out, unpacked or written.

# cpack runs this script with no policies set, and would warn of each one
# that it meets; these are the project's, from its cmake_minimum_required.
cmake_policy(VERSION 3.20)

set(permissions ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS} ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
if(NOT permissions)
    set(permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                    WORLD_READ WORLD_EXECUTE)
endif()
list(REMOVE_DUPLICATES permissions)

if(CPACK_TEMPORARY_DIRECTORY)
    # The glob does not follow symbolic links (CMP0009, set by the version).
    file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
    list(FILTER entries EXCLUDE REGEX "^$")
    set(made "${CPACK_TEMPORARY_DIRECTORY}")
    set(files)
    foreach(entry IN LISTS entries)
        if(IS_SYMLINK "${entry}")
            continue()
        elseif(IS_DIRECTORY "${entry}")
            list(APPEND made "${entry}")
        else()
            list(APPEND files "${entry}")
        endif()
    endforeach()
    file(CHMOD ${made} DIRECTORY_PERMISSIONS ${permissions})
    # CMake cannot tell whether a file may be run; find(1) can.
    execute_process(COMMAND find "${CPACK_TEMPORARY_DIRECTORY}" -type f -perm -u+x
                    OUTPUT_VARIABLE executables COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" executables "${executables}")
    list(FILTER executables EXCLUDE REGEX "^$")
    if(files)
        file(CHMOD ${files} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
    if(executables)
        file(CHMOD ${executables} FILE_PERMISSIONS ${permissions})
    endif()
    return()
endif()

foreach(folder IN LISTS LOLEX_INSTALL_FOLDERS)
    if(NOT IS_ABSOLUTE "${folder}")
        set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
    endif()
    set(folder "$ENV{DESTDIR}${folder}")
    set(missing)
    set(above "")
    while(NOT EXISTS "${folder}" AND NOT above STREQUAL folder)
        list(APPEND missing "${folder}")
        set(above "${folder}")
        get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
    if(missing)
        file(MAKE_DIRECTORY ${missing})
        file(CHMOD ${missing} DIRECTORY_PERMISSIONS ${permissions})
    endif()
endforeach()
