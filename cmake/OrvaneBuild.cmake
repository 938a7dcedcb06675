# Project-wide compiler flags: strict warnings everywhere, sanitizers on request.
add_compile_options(-Wall -Wextra)
if(ORVANE_WERROR)
    add_compile_options(-Werror)
endif()
if(ORVANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()

# The sanitizer build covers the code that reads bytes from disks, images and files a user
# hands us, and the tests of that code: the engine and its on-disk readers, raid-linearize,
# raid-detect, the file-system view, the POSIX helpers, the store and the message library. The window, setup and
# the artwork are built once, in the optimised build: under sanitizers they would double the
# test time for code that reads nothing a user hands it. A new folder whose code reads such
# bytes is listed here, with its test folder. Paths are relative to the source root.
set(ORVANE_SANITIZED_FOLDERS
    lib lib/posix lib/geometry lib/ondisk lib/io lib/assemble lib/output lib/prompts lib/cli
    lib/detect lib/view lib/platform lib/desktop
    apps apps/raid-linearize apps/raid-detect apps/raid-mount apps/raid apps/raid/flow apps/msglib
    tests tests/layout tests/support tests/posix tests/engine tests/ondisk tests/cli tests/linearize tests/detect
    tests/view tests/platform tests/msglib)

# The test command (scripts/test.sh) runs every test once: the tests of the folders above in the
# sanitizer build, all others in the optimised build, which then leaves the former out. Built
# twice they were a third of the run's compile time for no test the sanitizer build does not
# already run. The shared test helpers (tests/support) are built in both.
option(ORVANE_SKIP_SANITIZED_TESTS
       "Leave out the test programs the sanitizer build runs (scripts/test.sh runs them there)" OFF)
set(ORVANE_TEST_FOLDERS_OF_BOTH_BUILDS tests tests/support tests/layout)

# Adds each listed folder that holds a CMakeLists.txt; folders still without one are skipped,
# so a subsystem can land on its own. The sanitizer build adds only ORVANE_SANITIZED_FOLDERS.
function(orvane_add_present_subdirectories)
    foreach(dir IN LISTS ARGN)
        file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
        if(ORVANE_SANITIZE AND NOT path IN_LIST ORVANE_SANITIZED_FOLDERS)
            continue()
        endif()
        if(ORVANE_SKIP_SANITIZED_TESTS AND NOT ORVANE_SANITIZE AND path IN_LIST ORVANE_SANITIZED_FOLDERS
           AND path MATCHES "^tests/" AND NOT path IN_LIST ORVANE_TEST_FOLDERS_OF_BOTH_BUILDS)
            continue()
        endif()
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# Precompiled headers: Qt's and GoogleTest's headers are most of the compile time of a source
# that uses them (4 of 5 seconds for a window test, 3 of 3.3 for a widget), paid again by every
# file. The test programs (orvane_add_gtest) and the Qt libraries (top CMakeLists.txt) get them.
option(ORVANE_PRECOMPILED_HEADERS "Precompile the standard, Qt and GoogleTest headers" ON)
set(ORVANE_PCH_STANDARD <algorithm> <chrono> <cstdint> <cstring> <filesystem> <fstream>
    <functional> <map> <memory> <optional> <sstream> <string> <string_view> <thread> <vector>)
set(ORVANE_PCH_QT_Core <QByteArray> <QDir> <QFile> <QObject> <QString> <QStringList> <QTimer>)
set(ORVANE_PCH_QT_Gui ${ORVANE_PCH_QT_Core} <QColor> <QFont> <QImage> <QPainter> <QPixmap>)
set(ORVANE_PCH_QT_Widgets ${ORVANE_PCH_QT_Gui} <QApplication> <QDialog> <QLabel> <QPushButton>
    <QWidget>)

# ccache caches what is compiled against a precompiled header only with these settings (env.sh
# makes ccache the launcher).
if(ORVANE_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set(CMAKE_CXX_COMPILER_LAUNCHER env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# orvane_precompile_headers(<target> [QT Core|Gui|Widgets] [GTEST]): precompiles the standard
# headers, the common headers of the Qt module the target links, and GoogleTest (with QTest for
# a Qt test). It only adds includes: every source still includes what it uses.
#
# GCC 12 reports some of libstdc++'s own inlined code (-Warray-bounds, -Wstringop-overflow) in a
# source compiled against a precompiled header, where it stays silent without one. Such a
# source is compiled without: set_source_files_properties(<file> PROPERTIES
# SKIP_PRECOMPILE_HEADERS ON), with a comment saying which warning.
function(orvane_precompile_headers target)
    if(NOT ORVANE_PRECOMPILED_HEADERS)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 arg "GTEST" "QT" "")
    set(headers ${ORVANE_PCH_STANDARD})
    if(arg_QT)
        list(APPEND headers ${ORVANE_PCH_QT_${arg_QT}})
    endif()
    if(arg_GTEST)
        list(APPEND headers <gtest/gtest.h>)
        if(arg_QT)
            list(APPEND headers <QTest>)
        endif()
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Every test gets a time limit, so a hung call costs a minute, not the run.
set(ORVANE_TEST_TIMEOUT 60 CACHE STRING "Seconds each test may take before ctest stops it")

include(GoogleTest)

# orvane_add_gtest(<name> [QT] [TESTS <globs>...] [SOURCES <files>...] LIBS <libraries>...
#                  [TIMEOUT <seconds>] [PROPERTIES <test properties>...])
#
# One GoogleTest program of a test folder, its tests known to ctest, each with a time limit.
# A new test folder (tests/detect, say) holds *_test.cpp files and a CMakeLists.txt of one call:
#
#     orvane_add_gtest(detect_tests LIBS orvane_detect orvane_test_support GTest::gtest_main)
#
# and is listed in tests/CMakeLists.txt (and in ORVANE_SANITIZED_FOLDERS above when its code
# reads untrusted bytes). A *_test.cpp added later joins the program at the next build. The
# program gets precompiled headers (orvane_precompile_headers above).
#   TESTS       the test sources, as globs in this folder (default: *_test.cpp)
#   SOURCES     further sources: a main.cpp, fixtures, helpers
#   QT          a Qt program: links Qt Widgets and QTest, runs on the offscreen platform
#   TIMEOUT     seconds one test may take (default ORVANE_TEST_TIMEOUT): raise it only for
#               tests that must build large images, never to hide a slow wait
#   PROPERTIES  further ctest properties of every test (ENVIRONMENT is set by QT)
# Include directories, definitions and dependencies are added to <name> as to any target.
function(orvane_add_gtest name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "QT" "TIMEOUT" "TESTS;SOURCES;LIBS;PROPERTIES")
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT ${ORVANE_TEST_TIMEOUT})
    endif()
    if(NOT arg_TESTS)
        set(arg_TESTS *_test.cpp)
    endif()
    list(TRANSFORM arg_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    file(GLOB test_sources CONFIGURE_DEPENDS ${arg_TESTS})
    if(NOT test_sources)
        message(FATAL_ERROR "${name}: no test sources match ${arg_TESTS}")
    endif()
    add_executable(${name} ${test_sources} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LIBS})
    set(properties TIMEOUT ${arg_TIMEOUT})
    if(arg_QT)
        target_link_libraries(${name} PRIVATE Qt6::Widgets Qt6::Test)
        list(APPEND properties ENVIRONMENT QT_QPA_PLATFORM=offscreen)
        set(pch QT Widgets GTEST)
    else()
        set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        set(pch GTEST)
    endif()
    # Making a precompiled header costs about one parse: it pays from three sources on.
    list(LENGTH test_sources source_count)
    if(source_count GREATER_EQUAL 3)
        orvane_precompile_headers(${name} ${pch})
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES ${properties} ${arg_PROPERTIES})
endfunction()
