# Sanitizer and fuzzing builds (clang from Debian: clang, libclang-rt-14-dev).
#
#   -DTAVIX_SANITIZE=address,undefined   the whole build under AddressSanitizer (with LeakSanitizer) and UBSan
#   -DTAVIX_SANITIZE=thread              the whole build under ThreadSanitizer
#   -DTAVIX_FUZZ=ON                      the libFuzzer targets of tests/fuzz; implies address,undefined when
#                                        TAVIX_SANITIZE is empty, and adds coverage instrumentation to everything
#
# Any undefined behaviour ends the program (-fno-sanitize-recover=all), so a report fails its test.
# A heap object kept until exit by design is marked with Platform::keepUntilExit (src/platform/keptobject.h).
set(TAVIX_SANITIZE "" CACHE STRING "Sanitizers to build with (clang), e.g. address,undefined or thread")
option(TAVIX_FUZZ "Build the libFuzzer targets of tests/fuzz (clang)" OFF)

if(TAVIX_FUZZ AND NOT TAVIX_SANITIZE)
    set(TAVIX_SANITIZE address,undefined)
endif()

if(TAVIX_SANITIZE)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TAVIX_SANITIZE and TAVIX_FUZZ need clang: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    if(TAVIX_SANITIZE MATCHES "thread" AND TAVIX_FUZZ)
        message(FATAL_ERROR "TAVIX_FUZZ builds with address,undefined, not with thread")
    endif()
    set(sanitize_flags -fsanitize=${TAVIX_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    if(TAVIX_FUZZ)
        list(APPEND sanitize_flags -fsanitize=fuzzer-no-link)
    endif()
    add_compile_options(${sanitize_flags})
    add_link_options(-fsanitize=${TAVIX_SANITIZE})
    set(TAVIX_SANITIZER_DIR ${CMAKE_SOURCE_DIR}/tests/sanitizers)
endif()

# The environment every test of a sanitizer build runs in: the first report ends the run with a failure;
# leak suppressions match Qt's frames only with the slow unwinder (Debian's Qt has no frame pointers);
# ThreadSanitizer learns about Qt's QMutex through a preloaded shim.
# tavix_sanitizer_environment(<out> [<leak suppressions file>]): lsan.supp unless another file is named.
function(tavix_sanitizer_environment out)
    set(leaks ${TAVIX_SANITIZER_DIR}/lsan.supp)
    if(ARGC GREATER 1)
        set(leaks ${ARGV1})
    endif()
    set(env)
    if(TAVIX_SANITIZE MATCHES "address")
        list(APPEND env
            "ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1"
            "LSAN_OPTIONS=fast_unwind_on_malloc=0:suppressions=${leaks}:print_suppressions=0")
    endif()
    if(TAVIX_SANITIZE MATCHES "undefined")
        list(APPEND env "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
    endif()
    if(TAVIX_SANITIZE MATCHES "thread")
        list(APPEND env
            "TSAN_OPTIONS=halt_on_error=1:ignore_noninstrumented_modules=1:suppressions=${TAVIX_SANITIZER_DIR}/tsan.supp"
            "LD_PRELOAD=$<TARGET_FILE:tavix_tsan_qmutex>")
    endif()
    set(${out} ${env} PARENT_SCOPE)
endfunction()
