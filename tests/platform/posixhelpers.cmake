# Helper programs of the POSIX platform tests: a stand-in program that sleeps and a program that
# installs the crash handler and then crashes.
add_executable(tavix_sleeper ${CMAKE_CURRENT_LIST_DIR}/helpers/sleeper.cpp)

add_executable(tavix_crashprobe ${CMAKE_CURRENT_LIST_DIR}/helpers/crashprobe.cpp)
target_link_libraries(tavix_crashprobe PRIVATE tavixplatform)
# Exported symbols let backtrace_symbols_fd name the probe's own frames.
set_target_properties(tavix_crashprobe PROPERTIES ENABLE_EXPORTS ON)
target_compile_options(tavix_crashprobe PRIVATE -O0)

foreach(test_target tst_processes tst_serversupervision)
    if(TARGET ${test_target})
        target_compile_definitions(${test_target} PRIVATE TAVIX_SLEEPER="$<TARGET_FILE:tavix_sleeper>")
        add_dependencies(${test_target} tavix_sleeper)
    endif()
endforeach()
if(TARGET tst_crashhandler)
    target_compile_definitions(tst_crashhandler PRIVATE TAVIX_CRASHPROBE="$<TARGET_FILE:tavix_crashprobe>")
    add_dependencies(tst_crashhandler tavix_crashprobe)
endif()
# The test worlds' stand-in update service.
if(TARGET tavixtestsupport)
    target_compile_definitions(tavixtestsupport PRIVATE TAVIX_SLEEPER="$<TARGET_FILE:tavix_sleeper>")
    add_dependencies(tavixtestsupport tavix_sleeper)
endif()
