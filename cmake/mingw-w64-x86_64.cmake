# Cross compiling for 64-bit Windows with Debian's MinGW-w64 (the posix
# thread model, which std::thread needs). Programs run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# OMBRIX_MINGW_ROOTS: more prefixes holding Windows builds of libraries
# (scripts/windows-deps.sh's cache, ../shared/qt6-mingw).
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OMBRIX_MINGW_ROOTS)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${OMBRIX_MINGW_ROOTS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# pkg-config looks in those prefixes only, never at the build machine's
# own libraries.
set(_ombrix_pc "")
foreach(root IN LISTS OMBRIX_MINGW_ROOTS)
  list(APPEND _ombrix_pc "${root}/lib/pkgconfig" "${root}/share/pkgconfig")
endforeach()
list(JOIN _ombrix_pc ":" _ombrix_pc)
set(ENV{PKG_CONFIG_LIBDIR} "${_ombrix_pc}")
set(ENV{PKG_CONFIG_PATH} "")
