# cmake -DCOMPILER=<mingw g++> -DSOURCE_DIR=<top> -DGLOBS=<glob|glob...> -DINCLUDES=<dir|dir...> -P MingwSyntaxCheck.cmake
#
# Compiles every file matching the globs (relative to SOURCE_DIR, collected when the test runs) with the
# mingw-w64 compiler, -fsyntax-only, against the host's Qt 5 headers: the Windows side of the Qt-facing
# files has at least to compile. Fails when a file does not compile, or when no file matched.

string(REPLACE "|" ";" globs "${GLOBS}")
string(REPLACE "|" ";" includes "${INCLUDES}")
set(files)
foreach(glob ${globs})
    file(GLOB_RECURSE found ${SOURCE_DIR}/${glob})
    list(APPEND files ${found})
endforeach()
list(REMOVE_DUPLICATES files)
list(SORT files)
if(NOT files)
    message(FATAL_ERROR "no file matched ${GLOBS}")
endif()

set(include_flags)
foreach(dir ${includes})
    if(dir MATCHES "qt5")
        list(APPEND include_flags -isystem ${dir})
    else()
        list(APPEND include_flags -I${dir})
    endif()
endforeach()

set(failed)
foreach(file ${files})
    file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
    execute_process(
        COMMAND ${COMPILER} -std=c++17 -fsyntax-only -Wall -Wextra -Werror -Wno-attributes
            -DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0601 -DQT_NO_MESSAGELOGCONTEXT -DQT_NO_CAST_FROM_BYTEARRAY
            -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB -DQT_NETWORK_LIB
            ${include_flags} ${file}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(result EQUAL 0)
        message(STATUS "compiles for Windows: ${shown}")
    else()
        message(STATUS "DOES NOT COMPILE for Windows: ${shown}\n${output}")
        list(APPEND failed ${shown})
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "not compiling for Windows: ${failed}")
endif()
