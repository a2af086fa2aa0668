# mingw-w64 with posix threads, so std::thread and std::mutex work.
set(CMAKE_C_COMPILER ${ALTIVO_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ALTIVO_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ALTIVO_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ALTIVO_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Static runtime: the binaries must import nothing but Windows DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
