# The Windows side of the platform layer, on a Linux host: the Qt-free Win32 core and its test program
# cross-built with mingw-w64 and run under Wine, and the Qt adapters compiled for Windows.
include(TavixWine)
if(NOT TAVIX_WINE_FOUND)
    message(STATUS "mingw-w64 or Wine not found: the Windows platform tests are left out")
    return()
endif()

file(GLOB win32_core CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/win32/*.cpp)
file(GLOB win32_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/win32/*.h
    ${CMAKE_CURRENT_LIST_DIR}/win/*.h)
tavix_add_wine_test(tst_win32core
    SOURCES ${win32_core} ${CMAKE_CURRENT_LIST_DIR}/win/tst_win32core.cpp
    DEPENDS ${win32_headers}
    LIBS wininet dbghelp shell32 ws2_32
    LABEL platform)

tavix_add_mingw_syntax_check(tst_win_adapters_compile SOURCE_GLOBS "src/*_win.cpp" LABEL platform)
