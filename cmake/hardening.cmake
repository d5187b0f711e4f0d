# SPDX-License-Identifier: MIT
# lolex_hardening_flags(<compile> <link> <libraries>): sets the three
# variables to the compile options, link options and link libraries of the
# hardening that Debian builds with, each one only where the toolchain
# takes it:
#   - the stack protector (-fstack-protector-strong) and the C library's
#     checked functions (_FORTIFY_SOURCE=2, not in a Debug build, which does
#     not optimise). Where the C library lacks them (MinGW-w64), libssp has
#     them: GCC's driver links it when the link has the flag too, and other
#     drivers are given -lssp;
#   - full RELRO (-z relro -z now), where the linker has -z (GNU ld, gold,
#     lld on ELF; not MinGW-w64's or macOS's).
# A _FORTIFY_SOURCE that the user's flags set (CMAKE_CXX_FLAGS, which
# carries CXXFLAGS and what a packager adds from CPPFLAGS, or
# CMAKE_CXX_FLAGS_<CONFIG>) stands: a packager's -D_FORTIFY_SOURCE=3 is not
# lowered, and a -U_FORTIFY_SOURCE is not undone.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

function(lolex_hardening_flags compile_var link_var libraries_var)
    # A program with a stack buffer and a checked copy into it, so that the
    # check needs what a real build needs from the libraries.
    set(probe [[
        #include <cstring>
        int main(int argc, char** argv) {
            char copy[64];
            std::strncpy(copy, argv[0], sizeof copy - 1);
            copy[sizeof copy - 1] = 0;
            return copy[argc % 8];
        }]])
    set(CMAKE_REQUIRED_QUIET ON)
    set(CMAKE_REQUIRED_FLAGS "-O2 -fstack-protector-strong -D_FORTIFY_SOURCE=2")
    check_cxx_source_compiles("${probe}" lolex_have_stack_protector)
    set(libraries)
    if(NOT lolex_have_stack_protector)
        set(CMAKE_REQUIRED_LIBRARIES ssp)
        check_cxx_source_compiles("${probe}" lolex_have_stack_protector_with_ssp)
        if(lolex_have_stack_protector_with_ssp)
            set(libraries ssp)
        endif()
    endif()

    set(compile)
    set(link)
    if(lolex_have_stack_protector OR lolex_have_stack_protector_with_ssp)
        # The configurations whose flags set _FORTIFY_SOURCE themselves.
        set(own_level)
        foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES CMAKE_BUILD_TYPE)
            string(TOUPPER "${config}" upper)
            if("${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${upper}}" MATCHES "_FORTIFY_SOURCE")
                list(APPEND own_level ${config})
            endif()
        endforeach()
        set(fortify "$<AND:$<NOT:$<CONFIG:Debug>>,$<NOT:$<IN_LIST:$<CONFIG>,${own_level}>>>")
        if(CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
            set(fortify 0)
        endif()
        set(compile -fstack-protector-strong "$<${fortify}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
        set(link -fstack-protector-strong)
    else()
        message(STATUS "Hardening: this toolchain has no stack protector; built without it")
    endif()

    check_linker_flag(CXX "LINKER:-z,relro,-z,now" lolex_have_relro)
    if(lolex_have_relro)
        list(APPEND link "LINKER:-z,relro,-z,now")
    endif()

    set(${compile_var} "${compile}" PARENT_SCOPE)
    set(${link_var} "${link}" PARENT_SCOPE)
    set(${libraries_var} "${libraries}" PARENT_SCOPE)
endfunction()
