# One function per kind of deliverable, so every target of a kind is built alike.

# Every DLL and exe is Authenticode-signed as it is built, so the trusted loader
# meets signed files in the build exactly as in an installation. The build
# makes its own throwaway certificates into the build folder (never committed):
# the maker's, whose subject names the company as the trusted-signer list
# expects, and two for tests of refusal: a foreign company and a name that
# only contains the maker's word inside a longer word.
set(ALTIVO_SIGN_PE ${CMAKE_CURRENT_LIST_DIR}/sign-pe.sh)
set(ALTIVO_SIGNING_DIR ${CMAKE_BINARY_DIR}/signing)
set(ALTIVO_SIGNING_SUBJECT_maker "Corvanti GmbH")
set(ALTIVO_SIGNING_SUBJECT_foreign "Foreign Tools Ltd")
set(ALTIVO_SIGNING_SUBJECT_wordpart "Corvantix Labs")
set(altivo_certificate_files)
foreach(id maker foreign wordpart)
    set(crt ${ALTIVO_SIGNING_DIR}/${id}.crt)
    set(key ${ALTIVO_SIGNING_DIR}/${id}.key)
    add_custom_command(OUTPUT ${crt} ${key}
        COMMAND bash ${ALTIVO_SIGN_PE} certificate ${crt} ${key} ${ALTIVO_SIGNING_SUBJECT_${id}}
        DEPENDS ${ALTIVO_SIGN_PE} VERBATIM)
    list(APPEND altivo_certificate_files ${crt} ${key})
endforeach()
add_custom_target(altivo_signing_certificates DEPENDS ${altivo_certificate_files})

# Signs a target's output in place after every link, once its debug
# information has moved to build/<arch>/symbols (cmake/split-debug.sh).
set(ALTIVO_SYMBOLS ${CMAKE_BINARY_DIR}/symbols)
function(altivo_sign target)
    add_dependencies(${target} altivo_signing_certificates)
    # A changed split links every output again, so none keeps what the old one left.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/split-debug.sh)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/split-debug.sh ${ALTIVO_TRIPLET} $<TARGET_FILE:${target}>
            ${ALTIVO_BIN} ${ALTIVO_SYMBOLS}
        VERBATIM)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND bash ${ALTIVO_SIGN_PE} sign ${ALTIVO_SIGNING_DIR}/maker.crt ${ALTIVO_SIGNING_DIR}/maker.key
            $<TARGET_FILE:${target}>
        VERBATIM)
endfunction()

# A copy of a signed target's output for signature tests, at the top of bin:
# altivo_signature_variant(<custom target> FROM <target> OUTPUT <file name> SIGNER none|foreign|wordpart)
function(altivo_signature_variant name)
    cmake_parse_arguments(A "" "FROM;OUTPUT;SIGNER" "" ${ARGN})
    set(out ${ALTIVO_BIN}/${A_OUTPUT})
    if(A_SIGNER STREQUAL "none")
        set(step strip $<TARGET_FILE:${A_FROM}> ${out})
    else()
        set(step sign ${ALTIVO_SIGNING_DIR}/${A_SIGNER}.crt ${ALTIVO_SIGNING_DIR}/${A_SIGNER}.key
            $<TARGET_FILE:${A_FROM}> ${out})
    endif()
    add_custom_command(OUTPUT ${out} COMMAND bash ${ALTIVO_SIGN_PE} ${step}
        DEPENDS ${A_FROM} ${ALTIVO_SIGN_PE} VERBATIM)
    add_custom_target(${name} DEPENDS ${out})
    add_dependencies(${name} altivo_signing_certificates)
endfunction()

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
    altivo_sign(${name})
endfunction()

# A module DLL in modules\<Name>\<Name>.dll with the contract's entry points
# 1 to 14, or 1 to 15 with GUI (a module with its own page). The module's own
# source defines NewModule(), which entry point 1 calls.
# altivo_module(<Name> SOURCES ... [GUI] [DEF <file.def>] [LIBS ...] [FOLDER modules|products])
function(altivo_module name)
    cmake_parse_arguments(A "GUI" "DEF;FOLDER" "SOURCES;LIBS" ${ARGN})
    set(entry_sources ${ALTIVO_FRAMEWORK_DIR}/exports/ModuleExports.cpp)
    set(default_def ${ALTIVO_FRAMEWORK_DIR}/exports/ModuleExports.def)
    if(A_GUI)
        list(APPEND entry_sources ${ALTIVO_FRAMEWORK_DIR}/exports/GuiModuleExport.cpp)
        set(default_def ${ALTIVO_FRAMEWORK_DIR}/exports/GuiModuleExports.def)
    endif()
    if(NOT A_DEF)
        set(A_DEF ${default_def})
    endif()
    if(NOT A_FOLDER)
        set(A_FOLDER modules)
    endif()
    altivo_dll(${name} DEF ${A_DEF} DIR ${A_FOLDER}/${name}
        SOURCES ${A_SOURCES} ${entry_sources}
        LIBS altivo_framework ${A_LIBS})
endfunction()

# A program at the top of bin.
function(altivo_program name)
    cmake_parse_arguments(A "CONSOLE" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_link_options(${name} PRIVATE -municode $<$<NOT:$<BOOL:${A_CONSOLE}>>:-mwindows>)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
    altivo_sign(${name})
endfunction()

# What a test checks is compiled at -O2 in the libraries it links; its own
# sources, mostly GoogleTest's macros, compile a fifth faster at -O1.
set(ALTIVO_TEST_PROGRAM_OPTIONS $<$<COMPILE_LANGUAGE:CXX>:-O1>)

# A GoogleTest program under Wine. One Wine process runs all its cases, since a
# process start costs more than most cases; a case that needs a process of its
# own (a process-wide state of Wine or of a DLL it cannot reset) is named in
# ALONE, one that must not share the machine with any other test in SERIAL,
# and a long program is split into SHARDS processes that run side by side.
# Every one links the shared test support (tests/support).
# altivo_test(<name> SOURCES ... [LIBS ...] [DEPENDS targets the tests load at run time]
#             [FIXTURES ctest fixtures every test needs, such as a local server]
#             [RESOURCE_LOCK names: tests holding one lock never run at the same time]
#             [ALONE Suite.Case ...] [SERIAL Suite.Case ...] [SHARDS n])
function(altivo_test name)
    cmake_parse_arguments(A "" "SHARDS" "SOURCES;LIBS;DEPENDS;FIXTURES;RESOURCE_LOCK;ALONE;SERIAL" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_compile_options(${name} PRIVATE ${ALTIVO_TEST_PROGRAM_OPTIONS})
    set_target_properties(${name} PROPERTIES ALTIVO_TEST_PROGRAM TRUE)
    target_link_libraries(${name} PRIVATE ${A_LIBS} altivo_test_support GTest::gtest_main)
    altivo_sign(${name})
    add_dependencies(${name} test_goldens ${A_DEPENDS})
    if(NOT ALTIVO_ARCH STREQUAL "x86_64")
        return()
    endif()
    set(test_properties TIMEOUT 1800)
    if(A_FIXTURES)
        # Escaped: several fixtures stay one value of the property list.
        string(REPLACE ";" "\\;" fixtures "${A_FIXTURES}")
        list(APPEND test_properties FIXTURES_REQUIRED "${fixtures}")
    endif()
    set(own_cases ${A_ALONE} ${A_SERIAL})
    set(filter)
    if(own_cases)
        list(JOIN own_cases ":" excluded)
        set(filter --gtest_filter=-${excluded})
    endif()
    if(NOT A_SHARDS)
        set(A_SHARDS 1)
    endif()
    if(A_SHARDS EQUAL 1)
        add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 ${filter} WORKING_DIRECTORY ${ALTIVO_BIN})
        set_tests_properties(${name} PROPERTIES ${test_properties})
    else()
        math(EXPR last "${A_SHARDS} - 1")
        foreach(shard RANGE ${last})
            add_test(NAME ${name}/${shard} COMMAND ${name} --gtest_brief=1 ${filter} WORKING_DIRECTORY ${ALTIVO_BIN})
            set_tests_properties(${name}/${shard} PROPERTIES ${test_properties}
                ENVIRONMENT "GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${shard}")
        endforeach()
    endif()
    foreach(case ${own_cases})
        add_test(NAME ${name}:${case} COMMAND ${name} --gtest_brief=1 --gtest_filter=${case}
            WORKING_DIRECTORY ${ALTIVO_BIN})
        set_tests_properties(${name}:${case} PROPERTIES ${test_properties})
        if(case IN_LIST A_SERIAL)
            set_tests_properties(${name}:${case} PROPERTIES RUN_SERIAL TRUE)
        endif()
    endforeach()
    if(A_RESOURCE_LOCK)
        # Set apart: a list inside the property list would be read as more properties.
        get_directory_property(own_tests TESTS)
        foreach(test ${own_tests})
            if(test STREQUAL name OR test MATCHES "^${name}[/:]")
                set_tests_properties(${test} PROPERTIES RESOURCE_LOCK "${A_RESOURCE_LOCK}")
            endif()
        endforeach()
    endif()
endfunction()

# A ctest fixture of links and decoys planted from the Linux side by
# tests/support/plant-links.sh before the tests that require it, and removed
# after them (x86_64 only: only that build runs tests):
# altivo_link_fixture(<fixture> <layout file>...)
function(altivo_link_fixture fixture)
    if(NOT ALTIVO_ARCH STREQUAL "x86_64")
        return()
    endif()
    set(script ${CMAKE_SOURCE_DIR}/tests/support/plant-links.sh)
    add_test(NAME ${fixture}_plant COMMAND bash ${script} plant ${CMAKE_BINARY_DIR} ${ARGN})
    add_test(NAME ${fixture}_remove COMMAND bash ${script} remove ${CMAKE_BINARY_DIR} ${ARGN})
    set_tests_properties(${fixture}_plant PROPERTIES FIXTURES_SETUP ${fixture})
    set_tests_properties(${fixture}_remove PROPERTIES FIXTURES_CLEANUP ${fixture})
endfunction()

# A DLL that other binaries link at load time, with its import library made
# from its .def by dlltool. The .def carries the stdcall decorations (Name@8)
# so that i686 callers find their decorated symbols; the DLL exports the
# undecorated names. Callers link <Name>_import.
# altivo_linked_dll(<Name> DEF <file.def> SOURCES ... [INCLUDE dir] [LIBS ...])
function(altivo_linked_dll name)
    cmake_parse_arguments(A "" "DEF;INCLUDE" "SOURCES;LIBS" ${ARGN})
    add_library(${name} SHARED ${A_SOURCES} ${A_DEF})
    set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
    target_link_options(${name} PRIVATE -Wl,--kill-at -Wl,--enable-stdcall-fixup)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
    altivo_sign(${name})
    if(A_INCLUDE)
        target_include_directories(${name} PRIVATE ${A_INCLUDE})
    endif()

    set(implib ${CMAKE_BINARY_DIR}/lib/lib${name}.imp.a)
    if(ALTIVO_ARCH STREQUAL "i686")
        set(dlltool_def ${A_DEF})
        set(kill_at -k)
    else()
        # x64 has no decorations: strip them (Name@8, not the ordinals " @6")
        # for the import library.
        set(dlltool_def ${CMAKE_CURRENT_BINARY_DIR}/${name}.undecorated.def)
        add_custom_command(OUTPUT ${dlltool_def}
            COMMAND sed -E "s/^([[:space:]]*[A-Za-z_][A-Za-z0-9_]*)@[0-9]+/\\1/" ${A_DEF} > ${dlltool_def}
            DEPENDS ${A_DEF} VERBATIM)
        set(kill_at)
    endif()
    add_custom_command(OUTPUT ${implib}
        COMMAND ${ALTIVO_TRIPLET}-dlltool ${kill_at} -d ${dlltool_def} -D ${name}.dll -l ${implib}
        DEPENDS ${dlltool_def} VERBATIM)
    add_custom_target(${name}_implib DEPENDS ${implib} ${name})

    add_library(${name}_import INTERFACE)
    add_dependencies(${name}_import ${name}_implib)
    target_link_libraries(${name}_import INTERFACE ${implib})
    if(A_INCLUDE)
        target_include_directories(${name}_import INTERFACE ${A_INCLUDE})
    endif()
endfunction()

# What ships: the target's file goes into the product installation (cmake/Installation.cmake) in the
# folder it has below bin. Tests, probes and their doubles are never shipped: they stay in bin, the
# test installation.
function(altivo_ship target)
    set_property(GLOBAL APPEND PROPERTY ALTIVO_SHIPPED_TARGETS ${target})
endfunction()

# Files that ship as they are or as the build makes them:
# altivo_ship_files(DIR <folder in the installation, "." for the top> FILES <absolute paths> [DEPENDS <targets>])
function(altivo_ship_files)
    cmake_parse_arguments(A "" "DIR" "FILES;DEPENDS" ${ARGN})
    foreach(file ${A_FILES})
        set_property(GLOBAL APPEND PROPERTY ALTIVO_SHIPPED_FILES "${A_DIR}|${file}")
    endforeach()
    if(A_DEPENDS)
        set_property(GLOBAL APPEND PROPERTY ALTIVO_SHIPPED_FILE_MAKERS ${A_DEPENDS})
    endif()
endfunction()
