# Windows x86-64 with Debian's mingw-w64 compilers (posix thread model), the codecs from
# scripts/build-win64-deps, Debian's JUCE, and Wine to run what is built (tests, the tools).
# VORL_WIN64_DEPS is the codecs' prefix; it defaults to build-win64/deps in this checkout.

set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR AMD64)

set (CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set (CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set (CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if (DEFINED ENV{VORL_WIN64_DEPS})
    set (VORL_WIN64_DEPS "$ENV{VORL_WIN64_DEPS}")
elseif (NOT VORL_WIN64_DEPS)
    get_filename_component (VORL_WIN64_DEPS "${CMAKE_CURRENT_LIST_DIR}/../../build-win64/deps" ABSOLUTE)
endif()
set (VORL_WIN64_DEPS "${VORL_WIN64_DEPS}" CACHE PATH "Prefix of the codecs built for Windows")
list (APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORL_WIN64_DEPS)

set (CMAKE_FIND_ROOT_PATH "${VORL_WIN64_DEPS}" /usr/x86_64-w64-mingw32)
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's JUCE is sources and CMake scripts only, the same for every target.
set (JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "")

# pkg-config sees the mingw .pc files only.
set (ENV{PKG_CONFIG_LIBDIR} "${VORL_WIN64_DEPS}/lib/pkgconfig:${VORL_WIN64_DEPS}/share/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig")
set (ENV{PKG_CONFIG_PATH} "")
set (ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Self-contained binaries: no libstdc++, libgcc or winpthread DLLs beside them.
set (CMAKE_EXE_LINKER_FLAGS_INIT -static)
set (CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set (CMAKE_MODULE_LINKER_FLAGS_INIT -static)

# Wine 8 keeps its loader out of PATH.
find_program (VORL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if (VORL_WINE)
    set (CMAKE_CROSSCOMPILING_EMULATOR "${VORL_WINE}")
endif()
