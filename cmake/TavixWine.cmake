# Cross-building the Qt-free Win32 core with mingw-w64 and running its test programs under Wine.
#
# When the mingw-w64 compiler and Wine are found (Debian: g++-mingw-w64-x86-64-posix, wine64):
#   TAVIX_WINE_FOUND             ON
#   tavix_add_wine_test(<name> SOURCES <files...> [DEPENDS <files...>] [LIBS <libs...>] [TIMEOUT <s>] [LABEL <l>])
#       builds <name>.exe (static, wmain) as a custom command and registers a CTest test that runs it under
#       Wine, headless, in the Wine prefix of the build folder. The prefix is created afresh once per CTest
#       run by the fixture test tavix_wineprefix_setup and its wineserver is ended by tavix_wineprefix_cleanup.
#   tavix_add_mingw_syntax_check(<name> SOURCE_GLOBS <globs...> [LABEL <l>])
#       a CTest test that compiles every matching file with the mingw-w64 compiler against the system's
#       Qt 5 headers, -fsyntax-only.

find_program(TAVIX_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix)
find_program(TAVIX_WINE NAMES wine64 wine HINTS /usr/lib/wine /usr/lib64/wine)
find_program(TAVIX_WINESERVER NAMES wineserver wineserver64 HINTS /usr/lib/wine /usr/lib64/wine)

if(TAVIX_MINGW_CXX AND TAVIX_WINE AND TAVIX_WINESERVER AND NOT WIN32)
    set(TAVIX_WINE_FOUND ON)
else()
    set(TAVIX_WINE_FOUND OFF)
endif()

set(TAVIX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine/prefix)
set(TAVIX_WINE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/tavix-wine.sh)
set(TAVIX_MINGW_FLAGS -std=c++17 -O1 -Wall -Wextra -static -municode -DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0601)

function(tavix_wine_fixture label)
    if(TEST tavix_wineprefix_setup)
        return()
    endif()
    add_test(NAME tavix_wineprefix_setup
        COMMAND bash ${TAVIX_WINE_SCRIPT} setup ${TAVIX_WINE_PREFIX} ${TAVIX_WINE} ${TAVIX_WINESERVER})
    add_test(NAME tavix_wineprefix_cleanup
        COMMAND bash ${TAVIX_WINE_SCRIPT} cleanup ${TAVIX_WINE_PREFIX} ${TAVIX_WINE} ${TAVIX_WINESERVER})
    # The first creation of a prefix can take a while on a cold machine.
    set_tests_properties(tavix_wineprefix_setup PROPERTIES FIXTURES_SETUP tavix_wineprefix TIMEOUT 600
        LABELS "${label}")
    set_tests_properties(tavix_wineprefix_cleanup PROPERTIES FIXTURES_CLEANUP tavix_wineprefix TIMEOUT 120
        LABELS "${label}")
endfunction()

function(tavix_add_wine_test name)
    cmake_parse_arguments(W "" "TIMEOUT;LABEL" "SOURCES;DEPENDS;LIBS" ${ARGN})
    if(NOT W_TIMEOUT)
        set(W_TIMEOUT 600)
    endif()
    if(NOT W_LABEL)
        set(W_LABEL platform)
    endif()
    set(exe ${CMAKE_CURRENT_BINARY_DIR}/win/${name}.exe)
    set(libs)
    foreach(lib ${W_LIBS})
        list(APPEND libs -l${lib})
    endforeach()
    add_custom_command(OUTPUT ${exe}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/win
        COMMAND ${TAVIX_MINGW_CXX} ${TAVIX_MINGW_FLAGS} -I${CMAKE_SOURCE_DIR}/src ${W_SOURCES} -o ${exe} ${libs}
        DEPENDS ${W_SOURCES} ${W_DEPENDS}
        COMMENT "Cross-building ${name}.exe with mingw-w64"
        VERBATIM)
    add_custom_target(${name}_exe ALL DEPENDS ${exe})

    tavix_wine_fixture(${W_LABEL})
    add_test(NAME ${name}
        COMMAND bash ${TAVIX_WINE_SCRIPT} run ${TAVIX_WINE_PREFIX} ${TAVIX_WINE} ${TAVIX_WINESERVER} ${exe})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED tavix_wineprefix TIMEOUT ${W_TIMEOUT}
        LABELS "${W_LABEL}")
endfunction()

function(tavix_add_mingw_syntax_check name)
    cmake_parse_arguments(S "" "LABEL" "SOURCE_GLOBS" ${ARGN})
    if(NOT S_LABEL)
        set(S_LABEL platform)
    endif()
    # The headers of the Qt modules the program uses, as installed for the host.
    get_target_property(qt_core_includes Qt5::Core INTERFACE_INCLUDE_DIRECTORIES)
    set(includes ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/src)
    foreach(module Core Gui Widgets Network)
        if(TARGET Qt5::${module})
            get_target_property(module_includes Qt5::${module} INTERFACE_INCLUDE_DIRECTORIES)
            list(APPEND includes ${module_includes})
        endif()
    endforeach()
    # The host's mkspec describes Linux; a Windows compile has no use for it.
    list(FILTER includes EXCLUDE REGEX "mkspecs")
    list(REMOVE_DUPLICATES includes)
    string(REPLACE ";" "|" includes_arg "${includes}")
    string(REPLACE ";" "|" globs_arg "${S_SOURCE_GLOBS}")
    add_test(NAME ${name}
        COMMAND ${CMAKE_COMMAND} -DCOMPILER=${TAVIX_MINGW_CXX} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
            "-DGLOBS=${globs_arg}" "-DINCLUDES=${includes_arg}"
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/MingwSyntaxCheck.cmake)
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS "${S_LABEL}")
endfunction()
