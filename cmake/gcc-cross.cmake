# Cross build with any GCC cross toolchain for ARM Linux, given
#   FX_CROSS_PREFIX    the tools' name prefix, with a path if they are not on
#                      PATH (e.g. /opt/armv4t/bin/arm-unknown-linux-gnueabi-)
#   FX_SYSROOT         the target's root: C library, SDL 1.2 and its headers
#   FX_CROSS_TRIPLET   (optional) the multiarch folder name in the sysroot's
#                      lib/ and include/, when it has one
#   FX_CROSS_FLAGS     (optional) compiler flags for the target's processor
#   FX_CROSS_EMULATOR  (optional) the command that runs the target's programs
#                      here, as a list (e.g. "qemu-arm;-cpu;ti925t;-L;/sysroot")
# as -D options, in the environment of the same names, or set by a toolchain
# file that includes this one (armel-debian.cmake).
#
# The handheld itself has an ARM920T (ARMv4T, no floating-point unit) and
# needs a toolchain whose C library is built for that core, with GCC 10 or
# later for C++20 (Debian's armel C library uses ARMv5 instructions):
#   cmake -S . -B build-gp2x -DCMAKE_TOOLCHAIN_FILE=cmake/gcc-cross.cmake \
#     -DFX_CROSS_PREFIX=/opt/armv4t/bin/arm-unknown-linux-gnueabi- \
#     -DFX_SYSROOT=/opt/armv4t/sysroot \
#     "-DFX_CROSS_FLAGS=-march=armv4t -mtune=arm920t -mfloat-abi=soft" \
#     "-DFX_CROSS_EMULATOR=qemu-arm;-cpu;ti925t;-L;/opt/armv4t/sysroot" \
#     -DFX_HANDHELD=ON -DFX_DESKTOP_TOOLS=OFF -DFX_BUILD_TESTS=OFF \
#     -DFX_BUILD_BENCHMARKS=OFF
# (ti925t is qemu's ARMv4T core.) The build runs its own tools (sample
# pictures, font) through the emulator; without one, build only the programs
# (--target fadefx driftfx) and take the pictures and font.mxf from any other
# build's run/ folder: they are the same bytes on every machine.
set(CMAKE_SYSTEM_NAME Linux)
if(NOT CMAKE_SYSTEM_PROCESSOR)
  set(CMAKE_SYSTEM_PROCESSOR arm)
endif()

foreach(var FX_CROSS_PREFIX FX_SYSROOT FX_CROSS_TRIPLET FX_CROSS_FLAGS FX_CROSS_EMULATOR)
  if(NOT ${var} AND DEFINED ENV{${var}})
    set(${var} "$ENV{${var}}")
  endif()
endforeach()
if(NOT FX_CROSS_PREFIX OR NOT FX_SYSROOT)
  message(FATAL_ERROR "gcc-cross.cmake needs FX_CROSS_PREFIX and FX_SYSROOT")
endif()
# try_compile projects read this file again: hand them the same values.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
     FX_CROSS_PREFIX FX_SYSROOT FX_CROSS_TRIPLET FX_CROSS_FLAGS FX_CROSS_EMULATOR)

set(CMAKE_C_COMPILER "${FX_CROSS_PREFIX}gcc")
set(CMAKE_CXX_COMPILER "${FX_CROSS_PREFIX}g++")
set(CMAKE_SYSROOT "${FX_SYSROOT}")
if(FX_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${FX_CROSS_EMULATOR}")
endif()
set(CMAKE_C_FLAGS_INIT "${FX_CROSS_FLAGS}")
# -Wno-psabi: no notes that GCC 7.1 changed how some arguments are passed on
# ARM; everything here is built by one compiler.
set(CMAKE_CXX_FLAGS_INIT "${FX_CROSS_FLAGS} -Wno-psabi")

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
