# Precompiled headers. Most of a file's compile was reading windows.h and the
# standard library again; one header compiled per build and reused by every
# target of the same flags spares most of that reading where few compilers run
# at once (cmake/pch/Product.hxx says what it may hold). GCC reads the plain
# header where a macro that matters differs (-Winvalid-pch says so), but crashes
# where the optimisation level differs: each owner is compiled as its users are.
#
# Two owners of the one header: the product's, and the test programs' one at
# their own optimisation. Every other target of ours reuses one of them, except
# the native Bootcompact (freestanding flags) and targets with C sources.
set(ALTIVO_PCH_DIR ${CMAKE_SOURCE_DIR}/cmake/pch)

add_library(altivo_pch_product STATIC ${ALTIVO_PCH_DIR}/Empty.cpp)
target_precompile_headers(altivo_pch_product PRIVATE
    "$<$<COMPILE_LANGUAGE:CXX>:${ALTIVO_PCH_DIR}/Product.hxx>")
if(ALTIVO_TESTS)
    add_library(altivo_pch_tests STATIC ${ALTIVO_PCH_DIR}/Empty.cpp)
    target_compile_options(altivo_pch_tests PRIVATE ${ALTIVO_TEST_PROGRAM_OPTIONS})
    target_precompile_headers(altivo_pch_tests PRIVATE
        "$<$<COMPILE_LANGUAGE:CXX>:${ALTIVO_PCH_DIR}/Product.hxx>")
endif()

function(altivo_pch_for_target target)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$")
        return()
    endif()
    if(target MATCHES "^altivo_pch_")
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    set(cxx FALSE)
    foreach(source ${sources})
        if(source MATCHES "\\.c$")
            return()
        elseif(source MATCHES "\\.cpp$")
            set(cxx TRUE)
        endif()
    endforeach()
    if(NOT cxx)
        return()
    endif()
    set(owner altivo_pch_product)
    get_target_property(test_program ${target} ALTIVO_TEST_PROGRAM)
    if(test_program)
        set(owner altivo_pch_tests)
    endif()
    target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()

# Every target of ours, below the folder given; called once at the end of the
# top folder, when all targets exist.
function(altivo_precompile_headers dir)
    if(dir MATCHES "/bootcompact$")
        return()
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        altivo_pch_for_target(${target})
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        string(FIND "${subdir}" "${CMAKE_SOURCE_DIR}/" inside)
        if(inside EQUAL 0)
            altivo_precompile_headers(${subdir})
        endif()
    endforeach()
endfunction()
