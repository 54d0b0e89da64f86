# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix threads), for use with
# `cmake --preset windows`. The image libraries come from scripts/windows-deps' cache folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(host x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${host}-gcc-posix)
set(CMAKE_CXX_COMPILER ${host}-g++-posix)
set(CMAKE_RC_COMPILER ${host}-windres)

if(DEFINED ENV{VANTOREL_WINDOWS_DEPS})
    set(VANTOREL_WINDOWS_DEPS "$ENV{VANTOREL_WINDOWS_DEPS}" CACHE PATH "scripts/windows-deps' folder")
elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(VANTOREL_WINDOWS_DEPS "$ENV{XDG_CACHE_HOME}/vantorel/mingw64" CACHE PATH "scripts/windows-deps' folder")
else()
    set(VANTOREL_WINDOWS_DEPS "$ENV{HOME}/.cache/vantorel/mingw64" CACHE PATH "scripts/windows-deps' folder")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${host} ${VANTOREL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The MinGW run-time, C++ library and threads linked in, so the programs need only Windows' own
# DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run under Wine (wine64 is not on PATH; this finds it).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/wine)

# JUCE's CMake support and juceaide are the build machine's own.
file(GLOB juce_config_dirs /usr/lib/*-linux-gnu/cmake/JUCE-7.0.5)
list(GET juce_config_dirs 0 JUCE_DIR)
set(JUCE_DIR ${JUCE_DIR} CACHE PATH "JUCE's CMake support on the build machine")

# MinGW's zlib as a static library, like the rest, so nothing needs a DLL Windows does not have.
set(ZLIB_USE_STATIC_LIBS ON)
