# SQLite 3 and jsoncpp, prepared by scripts/setup.sh from Debian's source
# packages into a cache outside the work tree.
if(DEFINED ENV{ALTIVO_DEPS})
    set(ALTIVO_DEPS_DEFAULT $ENV{ALTIVO_DEPS})
else()
    set(ALTIVO_DEPS_DEFAULT $ENV{HOME}/.cache/altivo-deps)
endif()
set(ALTIVO_DEPS ${ALTIVO_DEPS_DEFAULT} CACHE PATH "Prepared dependency sources and builds")

if(NOT EXISTS ${ALTIVO_DEPS}/sqlite/sqlite3.c)
    message(FATAL_ERROR "SQLite sources missing in ${ALTIVO_DEPS}: run scripts/setup.sh")
endif()
add_library(sqlite3 STATIC ${ALTIVO_DEPS}/sqlite/sqlite3.c)
target_include_directories(sqlite3 SYSTEM PUBLIC ${ALTIVO_DEPS}/sqlite)
target_compile_definitions(sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DQS=0)
target_compile_options(sqlite3 PRIVATE -w)

set(ALTIVO_JSONCPP ${ALTIVO_DEPS}/jsoncpp-${ALTIVO_ARCH})
if(NOT EXISTS ${ALTIVO_JSONCPP}/lib/libjsoncpp.a)
    message(FATAL_ERROR "jsoncpp for ${ALTIVO_ARCH} missing in ${ALTIVO_DEPS}: run scripts/setup.sh")
endif()
add_library(jsoncpp STATIC IMPORTED GLOBAL)
set_target_properties(jsoncpp PROPERTIES
    IMPORTED_LOCATION ${ALTIVO_JSONCPP}/lib/libjsoncpp.a
    INTERFACE_INCLUDE_DIRECTORIES ${ALTIVO_JSONCPP}/include)
