# The tree's layout: libraries under lib/, programs under apps/ (docs/architecture.md).
#
# orvane_add_library(<name> [DEPENDS <libraries>...] [LINK <other targets>...] [QT] [PIC])
#
# Declares the library lib/<name>: target orvane_<name>, its sources lib/<name>/src/*.cpp, its
# headers under lib/<name>/include/orvane/<name>/, included as "orvane/<name>/Header.h".
# DEPENDS names the project's libraries it builds on (by folder name); they are linked PUBLIC
# and are the only libraries whose headers it may include, with theirs in turn. LINK adds
# outside targets (Qt, Threads, FUSE). QT keeps Qt's code generators on; PIC builds
# position-independent code (for libraries a shared object links).
#
# The same declarations feed the include check below: dependencies are written once.
function(orvane_add_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "QT;PIC" "" "DEPENDS;LINK")
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h)
    if(sources)
        add_library(orvane_${name} STATIC ${sources} ${headers})
        set(scope PUBLIC)
    else()
        add_library(orvane_${name} INTERFACE ${headers})
        set(scope INTERFACE)
    endif()
    target_include_directories(orvane_${name} ${scope} ${CMAKE_CURRENT_SOURCE_DIR}/include)
    list(TRANSFORM arg_DEPENDS PREPEND orvane_ OUTPUT_VARIABLE dependency_targets)
    target_link_libraries(orvane_${name} ${scope} ${dependency_targets} ${arg_LINK})
    if(sources AND NOT arg_QT)
        set_target_properties(orvane_${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    endif()
    if(sources AND arg_PIC)
        set_target_properties(orvane_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    set_property(GLOBAL APPEND PROPERTY ORVANE_LIBRARIES ${name})
    set_property(GLOBAL PROPERTY ORVANE_LIBRARY_DEPENDS_${name} ${arg_DEPENDS})
endfunction()

# The include check: every C++ file's quoted includes, against the declared dependencies.
# It runs at every build whose sources changed and fails it on
#   - an include written from the project root ("lib/...", "apps/...", "tests/...");
#   - a library including a header of a library it does not build on, or of a program;
#   - a program including a header of another program;
#   - a library header included by another path than "orvane/<library>/...".
# cmake/CheckIncludes.cmake says how each include is judged.
function(orvane_add_include_check)
    get_property(libraries GLOBAL PROPERTY ORVANE_LIBRARIES)
    set(table "set(ORVANE_LIBRARIES ${libraries})\n")
    foreach(library IN LISTS libraries)
        get_property(depends GLOBAL PROPERTY ORVANE_LIBRARY_DEPENDS_${library})
        string(APPEND table "set(ORVANE_LIBRARY_DEPENDS_${library} ${depends})\n")
    endforeach()
    set(table_file ${CMAKE_BINARY_DIR}/orvane-libraries.cmake)
    file(CONFIGURE OUTPUT ${table_file} CONTENT "${table}")
    file(GLOB_RECURSE checked CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/lib/*.cpp ${PROJECT_SOURCE_DIR}/lib/*.h
         ${PROJECT_SOURCE_DIR}/apps/*.cpp ${PROJECT_SOURCE_DIR}/apps/*.h
         ${PROJECT_SOURCE_DIR}/tests/*.cpp ${PROJECT_SOURCE_DIR}/tests/*.h
         ${PROJECT_SOURCE_DIR}/bench/*.cpp ${PROJECT_SOURCE_DIR}/bench/*.h)
    list(FILTER checked EXCLUDE REGEX "/tests/layout/")
    set(stamp ${CMAKE_BINARY_DIR}/orvane-include-check.stamp)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DTABLE=${table_file}
                -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${checked} ${table_file} ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
        COMMENT "Checking that every include follows the libraries' dependencies"
        VERBATIM)
    add_custom_target(orvane_include_check ALL DEPENDS ${stamp})
endfunction()
