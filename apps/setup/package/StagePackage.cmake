# Fills STAGE_ROOT/ovsetupdir from MANIFEST (lines "source|staged name"), packs it and puts
# the pack behind the self-extracting script HEADER: the installer ARCHIVE. The folder is made
# afresh, so nothing of an earlier staging survives. Programs (by extension or by their ELF
# header: the command-line programs have none), libraries and scripts are staged executable
# (0755), everything else 0644. With STRIP set,
# the staged programs and libraries lose their debugging sections: the package carries what
# runs, the build folder keeps what debugs.
cmake_minimum_required(VERSION 3.25)

set(folder ${STAGE_ROOT}/ovsetupdir)
file(REMOVE_RECURSE ${folder})
file(MAKE_DIRECTORY ${folder})
# Whatever the builder's umask: the installer refuses a folder writable by others.
file(CHMOD ${folder} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)

file(STRINGS ${MANIFEST} lines)
foreach(line IN LISTS lines)
    string(REPLACE "|" ";" parts "${line}")
    list(GET parts 0 source)
    list(GET parts 1 name)
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "staging: ${source} (for ${name}) does not exist")
    endif()
    file(SIZE "${source}" size)
    if(size EQUAL 0)
        message(FATAL_ERROR "staging: ${source} (for ${name}) is empty")
    endif()
    file(COPY_FILE "${source}" "${folder}/${name}")
    file(READ "${source}" magic LIMIT 4 HEX)
    if(STRIP AND magic STREQUAL "7f454c46")
        execute_process(COMMAND ${STRIP} --strip-debug "${folder}/${name}" RESULT_VARIABLE stripped)
        if(NOT stripped EQUAL 0)
            message(FATAL_ERROR "staging: stripping ${name} failed")
        endif()
    endif()
    if(name MATCHES "\\.(exe|dll|bat)$" OR magic STREQUAL "7f454c46")
        file(CHMOD "${folder}/${name}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
             GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
        file(CHMOD "${folder}/${name}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
endforeach()

set(pack ${STAGE_ROOT}/ovsetupdir.tar.gz)
file(REMOVE ${ARCHIVE} ${pack})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${pack} --format=gnutar ovsetupdir
                WORKING_DIRECTORY ${STAGE_ROOT} RESULT_VARIABLE packed)
if(NOT packed EQUAL 0)
    message(FATAL_ERROR "staging: packing ${pack} failed")
endif()
execute_process(COMMAND cat ${HEADER} ${pack} OUTPUT_FILE ${ARCHIVE} RESULT_VARIABLE joined)
if(NOT joined EQUAL 0)
    message(FATAL_ERROR "staging: writing ${ARCHIVE} failed")
endif()
file(CHMOD ${ARCHIVE} FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
