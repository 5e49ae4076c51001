# tavix_add_test(<name> SOURCES <files...> [LABEL <label>] [TIMEOUT <seconds>] [LIBS <targets...>] [ENV <VAR=value...>])
#
# Builds one QtTest executable and registers it with CTest. Every test runs offscreen, in a UTF-8 locale,
# with the paths of the built program and of the source tree compiled in. In a sanitizer build (TavixSanitize.cmake)
# the sanitizers' options, suppressions and the ThreadSanitizer shim are set as well.
function(tavix_add_test name)
    cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    if(NOT T_LABEL)
        set(T_LABEL unit)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE tavixcore Qt5::Test ${T_LIBS})
    if(TARGET tavixtestsupport)
        target_link_libraries(${name} PRIVATE tavixtestsupport)
    endif()
    tavix_reuse_precompiled(${name} tavixtestpch)
    target_compile_definitions(${name} PRIVATE
        TAVIX_PROGRAM="$<TARGET_FILE:TavixSoftwareUpdate>"
        TAVIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        TAVIX_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_dependencies(${name} TavixSoftwareUpdate)
    add_test(NAME ${name} COMMAND ${name})
    # Sanitizer builds run slower, and a sanitizer's report fails the test.
    tavix_sanitizer_environment(sanitizer_env)
    if(TAVIX_SANITIZE)
        math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_LABEL}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;${sanitizer_env};${T_ENV}")
endfunction()
