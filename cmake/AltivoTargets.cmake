# One function per kind of deliverable, so every target of a kind is built alike.

# On i686 the stdcall exports listed in a .def come out undecorated.
function(altivo_exports target def)
    target_sources(${target} PRIVATE ${def})
    if(ALTIVO_ARCH STREQUAL "i686")
        target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
    endif()
endfunction()

# A DLL beside the programs: altivo_dll(<Name> DEF <file.def> SOURCES ... [LIBS ...])
function(altivo_dll name)
    cmake_parse_arguments(A "" "DEF;DIR" "SOURCES;LIBS" ${ARGN})
    add_library(${name} SHARED ${A_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
    if(A_DIR)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ALTIVO_BIN}/${A_DIR})
    endif()
    if(A_DEF)
        altivo_exports(${name} ${A_DEF})
    endif()
    target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()

# A module DLL in modules\<Name>\<Name>.dll with the contract's exports.
# altivo_module(<Name> SOURCES ... [DEF <file.def>] [LIBS ...] [FOLDER modules|products])
function(altivo_module name)
    cmake_parse_arguments(A "" "DEF;FOLDER" "SOURCES;LIBS" ${ARGN})
    if(NOT A_DEF)
        set(A_DEF ${ALTIVO_FRAMEWORK_DIR}/ModuleExports.def)
    endif()
    if(NOT A_FOLDER)
        set(A_FOLDER modules)
    endif()
    altivo_dll(${name} DEF ${A_DEF} DIR ${A_FOLDER}/${name}
        SOURCES ${A_SOURCES} ${ALTIVO_FRAMEWORK_DIR}/ModuleExports.cpp
        LIBS altivo_framework ${A_LIBS})
endfunction()

# A program at the top of bin.
function(altivo_program name)
    cmake_parse_arguments(A "CONSOLE" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_link_options(${name} PRIVATE -municode $<$<NOT:$<BOOL:${A_CONSOLE}>>:-mwindows>)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()

# A GoogleTest program; each of its tests becomes one ctest test under Wine.
# altivo_test(<name> SOURCES ... [LIBS ...] [DEPENDS targets the tests load at run time])
function(altivo_test name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main)
    if(A_DEPENDS)
        add_dependencies(${name} ${A_DEPENDS})
    endif()
    if(ALTIVO_ARCH STREQUAL "x86_64")
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
            WORKING_DIRECTORY ${ALTIVO_BIN} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
    endif()
endfunction()
