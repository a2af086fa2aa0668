# The product installation, build/<arch>/installation: what a user's machine gets and nothing else,
# laid out as the product ships (programs and DLLs at the top, modules\<Name>\, products\<Name>\,
# grafix\, language\, the configuration files). scripts/run.sh builds and starts only this;
# scripts/check-installation.sh holds it to tests/golden/installation.txt.
set(ALTIVO_INSTALLATION ${CMAKE_BINARY_DIR}/installation)

get_property(shipped_targets GLOBAL PROPERTY ALTIVO_SHIPPED_TARGETS)
get_property(shipped_files GLOBAL PROPERTY ALTIVO_SHIPPED_FILES)
get_property(file_makers GLOBAL PROPERTY ALTIVO_SHIPPED_FILE_MAKERS)

set(installed)
foreach(target ${shipped_targets})
    get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT folder)
        set(folder ${ALTIVO_BIN})
    endif()
    file(RELATIVE_PATH below ${ALTIVO_BIN} ${folder})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set(file_name ${target}.exe)
    else()
        set(file_name ${target}.dll)
    endif()
    set(out ${ALTIVO_INSTALLATION}/${below}/${file_name})
    cmake_path(NORMAL_PATH out)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${out}
        DEPENDS ${target} $<TARGET_FILE:${target}> VERBATIM)
    list(APPEND installed ${out})
endforeach()

foreach(entry ${shipped_files})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 below)
    list(GET parts 1 file)
    get_filename_component(file_name ${file} NAME)
    set(out ${ALTIVO_INSTALLATION}/${below}/${file_name})
    cmake_path(NORMAL_PATH out)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${out}
        DEPENDS ${file} ${file_makers} VERBATIM)
    list(APPEND installed ${out})
endforeach()

add_custom_target(altivo_installation ALL DEPENDS ${installed})
