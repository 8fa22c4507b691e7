# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads).
# Used by scripts/test-windows and by scripts/setup-windows for the static libraries it builds.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVEK_MINGW_TRIPLE x86_64-w64-mingw32)
# The unsuffixed compilers use win32 threads, without std::thread and std::mutex.
set(CMAKE_C_COMPILER ${ORVEK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVEK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVEK_MINGW_TRIPLE}-windres)

# The static Windows builds of libpng, libjpeg, FLAC, Vorbis and Ogg made by scripts/setup-windows.
if(NOT ORVEK_WINDOWS_DEPS)
  if(DEFINED ENV{ORVEK_WINDOWS_DEPS})
    set(ORVEK_WINDOWS_DEPS "$ENV{ORVEK_WINDOWS_DEPS}")
  else()
    set(ORVEK_WINDOWS_DEPS "$ENV{HOME}/.cache/orvek-windows/deps")
  endif()
endif()
set(ORVEK_WINDOWS_DEPS "${ORVEK_WINDOWS_DEPS}" CACHE PATH "Prefix of the cross-built static libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVEK_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVEK_MINGW_TRIPLE} ${ORVEK_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the cross-built libraries, with the dependencies a static link needs.
set(ENV{PKG_CONFIG_LIBDIR} "${ORVEK_WINDOWS_DEPS}/lib/pkgconfig:/usr/${ORVEK_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

# JUCE's CMake package is the build machine's; its juceaide runs here, the modules are compiled for Windows.
set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "JUCE's CMake package")

# A fully static link: the plug-in and the host import only Windows system DLLs.
set(ORVEK_STATIC_LINK "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${ORVEK_STATIC_LINK}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${ORVEK_STATIC_LINK}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${ORVEK_STATIC_LINK}")
