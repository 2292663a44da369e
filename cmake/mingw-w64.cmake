# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX thread model,
# so that std::thread and std::mutex work). The runtime libraries are linked
# statically: the programs run under Wine without extra DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GFW_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GFW_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GFW_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${GFW_MINGW_PREFIX}-windres)

# GFW_WINDOWS_DEPS: the Qt and minizip trees for mingw-w64 (./run windows-deps).
set(CMAKE_FIND_ROOT_PATH /usr/${GFW_MINGW_PREFIX} ${GFW_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# C99 printf formats (%llu, PRIX64, %zu) instead of the old runtime's own.
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Lets ctest and gtest discovery start the programs.
find_program(GFW_WINE64 NAMES wine64 wine PATHS /usr/lib/wine)
if(GFW_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GFW_WINE64})
endif()
