# Cross build with any GCC cross toolchain for ARM Linux, given
#   FX_CROSS_PREFIX   the tools' name prefix, with a path if they are not on
#                     PATH (e.g. /opt/toolchain/bin/arm-linux-)
#   FX_SYSROOT        the target's root: C library, SDL 1.2 and its headers
#   FX_CROSS_TRIPLET  (optional) the multiarch folder name in the sysroot's
#                     lib/ and include/, when it has one
#   FX_CROSS_FLAGS    (optional) compiler flags for the target's processor
# as -D options, in the environment of the same names, or set by a toolchain
# file that includes this one (armel-debian.cmake).
#
# For the handheld itself (ARM920T, ARMv4T, no floating-point unit) with its
# own toolchain:
#   cmake -S . -B build-gp2x -DCMAKE_TOOLCHAIN_FILE=cmake/gcc-cross.cmake \
#     -DFX_CROSS_PREFIX=/opt/gp2x/bin/arm-linux- -DFX_SYSROOT=/opt/gp2x \
#     "-DFX_CROSS_FLAGS=-march=armv4t -mtune=arm920t -msoft-float" \
#     -DFX_HANDHELD=ON -DFX_DESKTOP_TOOLS=OFF -DFX_BUILD_TESTS=OFF \
#     -DFX_BUILD_BENCHMARKS=OFF
# Such a toolchain needs C++20 (GCC 10 or later). Without an emulator
# (CMAKE_CROSSCOMPILING_EMULATOR) the build cannot run its own tools: the
# sample pictures and the font are then not made.
set(CMAKE_SYSTEM_NAME Linux)
if(NOT CMAKE_SYSTEM_PROCESSOR)
  set(CMAKE_SYSTEM_PROCESSOR arm)
endif()

foreach(var FX_CROSS_PREFIX FX_SYSROOT FX_CROSS_TRIPLET FX_CROSS_FLAGS)
  if(NOT ${var} AND DEFINED ENV{${var}})
    set(${var} "$ENV{${var}}")
  endif()
endforeach()
if(NOT FX_CROSS_PREFIX OR NOT FX_SYSROOT)
  message(FATAL_ERROR "gcc-cross.cmake needs FX_CROSS_PREFIX and FX_SYSROOT")
endif()
# try_compile projects read this file again: hand them the same values.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
     FX_CROSS_PREFIX FX_SYSROOT FX_CROSS_TRIPLET FX_CROSS_FLAGS CMAKE_CROSSCOMPILING_EMULATOR)

set(CMAKE_C_COMPILER "${FX_CROSS_PREFIX}gcc")
set(CMAKE_CXX_COMPILER "${FX_CROSS_PREFIX}g++")
set(CMAKE_SYSROOT "${FX_SYSROOT}")
set(CMAKE_C_FLAGS_INIT "${FX_CROSS_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${FX_CROSS_FLAGS}")

# Headers, libraries and packages from the sysroot only; programs from the host.
set(CMAKE_FIND_ROOT_PATH "${FX_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(FX_CROSS_TRIPLET)
  set(CMAKE_LIBRARY_ARCHITECTURE "${FX_CROSS_TRIPLET}")
endif()

# pkg-config (SDL) reads the sysroot's .pc files and puts their paths in it.
set(pc_dirs "${FX_SYSROOT}/usr/lib/pkgconfig" "${FX_SYSROOT}/usr/share/pkgconfig")
if(FX_CROSS_TRIPLET)
  list(PREPEND pc_dirs "${FX_SYSROOT}/usr/lib/${FX_CROSS_TRIPLET}/pkgconfig")
endif()
string(JOIN ":" pc_path ${pc_dirs})
set(ENV{PKG_CONFIG_LIBDIR} "${pc_path}")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${FX_SYSROOT}")
unset(ENV{PKG_CONFIG_PATH})
