# Project-wide compiler flags: strict warnings everywhere, sanitizers on request.
add_compile_options(-Wall -Wextra)
if(ORVANE_WERROR)
    add_compile_options(-Werror)
endif()
if(ORVANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()

# Adds each listed folder that holds a CMakeLists.txt; folders still without one are skipped,
# so a subsystem can land on its own.
function(orvane_add_present_subdirectories)
    foreach(dir IN LISTS ARGN)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()
