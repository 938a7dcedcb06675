# Checks every quoted include of the tree under ROOT against the libraries' dependencies
# (TABLE: the file orvane_add_include_check writes, ORVANE_LIBRARIES and one
# ORVANE_LIBRARY_DEPENDS_<library> per library). Fails with one line per bad include.
#
#   cmake -DROOT=<source tree> -DTABLE=<table file> -P CheckIncludes.cmake
#
# How an include "P" in a file F is judged:
#   "orvane/<L>/..."   a library header. From lib/<M>: L is M or one M builds on, directly or
#                      through others. From a program, a test or a benchmark: any library.
#   "X.h"              a header beside F, or at the root of F's program (or a file Qt
#                      generates: ui_*.h, moc_*, *.moc).
#   "<dir>/X.h"        from apps/<A>: a header under apps/<A>/ (a program's own root). From
#                      tests and benchmarks: a header of a program (they reach its parts).
#                      From lib/: never (a library includes only libraries).
# Any include whose first folder is a top folder of the tree (lib, apps, tests, bench) is
# written from the project root and refused everywhere.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT OR NOT TABLE)
    message(FATAL_ERROR "usage: cmake -DROOT=<dir> -DTABLE=<file> -P CheckIncludes.cmake")
endif()
include(${TABLE})

# The libraries each library may include: itself and its dependencies' closure.
foreach(library IN LISTS ORVANE_LIBRARIES)
    set(reach ${library})
    set(queue ${ORVANE_LIBRARY_DEPENDS_${library}})
    while(queue)
        list(POP_FRONT queue next)
        if(NOT next IN_LIST reach)
            list(APPEND reach ${next})
            list(APPEND queue ${ORVANE_LIBRARY_DEPENDS_${next}})
        endif()
    endwhile()
    set(reach_${library} ${reach})
endforeach()

file(GLOB_RECURSE files RELATIVE ${ROOT}
     ${ROOT}/lib/*.cpp ${ROOT}/lib/*.h ${ROOT}/apps/*.cpp ${ROOT}/apps/*.h
     ${ROOT}/tests/*.cpp ${ROOT}/tests/*.h ${ROOT}/bench/*.cpp ${ROOT}/bench/*.h)
list(FILTER files EXCLUDE REGEX "^tests/layout/")
set(faults)
foreach(file IN LISTS files)
    file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    get_filename_component(folder ${file} DIRECTORY)
    string(REGEX MATCH "^(lib|apps)/([^/]+)" owner "${file}")
    set(kind ${CMAKE_MATCH_1})
    set(unit ${CMAKE_MATCH_2})
    if(NOT owner)
        set(kind outside) # tests and benchmarks
    endif()
    if(kind STREQUAL "lib" AND NOT unit IN_LIST ORVANE_LIBRARIES)
        continue() # a library this build leaves out (the sanitizer build builds no Qt Widgets)
    endif()
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" path "${line}")
        set(why)
        if(path MATCHES "^(lib|apps|tests|bench)/")
            set(why "written from the project root")
        elseif(path MATCHES "^orvane/([^/]+)/")
            set(target ${CMAKE_MATCH_1})
            if(NOT IS_DIRECTORY ${ROOT}/lib/${target}/include/orvane/${target})
                set(why "no library is called ${target}")
            elseif(kind STREQUAL "lib" AND NOT target IN_LIST reach_${unit})
                set(why "library ${unit} does not build on library ${target}")
            endif()
        elseif(NOT path MATCHES "/")
            if(NOT EXISTS ${ROOT}/${folder}/${path} AND NOT path MATCHES "^(ui_|moc_)|\\.moc$"
               AND NOT kind STREQUAL "outside"
               AND NOT (kind STREQUAL "apps" AND EXISTS ${ROOT}/apps/${unit}/${path}))
                set(why "not beside the file: a library header is included as orvane/<library>/")
            endif()
        elseif(kind STREQUAL "lib")
            set(why "a library includes only libraries, as orvane/<library>/")
        elseif(kind STREQUAL "apps" AND NOT EXISTS ${ROOT}/apps/${unit}/${path})
            set(why "not a header of program ${unit}")
        endif()
        if(why)
            list(APPEND faults "${file}: #include \"${path}\": ${why}")
        endif()
    endforeach()
endforeach()

# One unwrapped line per fault, so that each names its file and reason whole.
foreach(fault IN LISTS faults)
    message(NOTICE "${fault}")
endforeach()
if(faults)
    list(LENGTH faults count)
    message(FATAL_ERROR "${count} include(s) against the layout (docs/architecture.md)")
endif()
