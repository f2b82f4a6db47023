# Cross-builds for 64-bit Windows with Debian's mingw-w64. The -posix compilers are the ones with
# std::thread. VORNIK_WINDOWS_PREFIX is where the dependencies built for Windows are installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-gcc-ranlib-posix CACHE FILEPATH "")

set(VORNIK_WINDOWS_PREFIX "" CACHE PATH "Where the dependencies built for Windows are installed")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORNIK_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${VORNIK_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the prefix's own .pc files, never the build machine's.
if(VORNIK_WINDOWS_PREFIX)
    set(ENV{PKG_CONFIG_LIBDIR} ${VORNIK_WINDOWS_PREFIX}/lib/pkgconfig)
    set(ENV{PKG_CONFIG_PATH} "")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# mingw-w64's headers declare localtime_r, gmtime_r and M_PI with these, as glibc's always do.
set(CMAKE_C_FLAGS_INIT "-D_POSIX_THREAD_SAFE_FUNCTIONS=200112L -D_USE_MATH_DEFINES")
set(CMAKE_CXX_FLAGS_INIT "-D_POSIX_THREAD_SAFE_FUNCTIONS=200112L -D_USE_MATH_DEFINES")

# The C and C++ runtimes go into each program; only SDL2.dll and the thread library lie beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
