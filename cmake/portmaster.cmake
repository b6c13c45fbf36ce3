# Cross build for PortMaster's Linux handhelds (preset portmaster): aarch64
# programs linked dynamically against glibc, needing no symbol version newer
# than the oldest firmware's glibc (2.30), with libstdc++ and libgcc linked in
# (-static-libstdc++ -static-libgcc: the devices' own are of any age).
#
# The compiler is bullseye's g++-aarch64-linux-gnu (GCC 10.2 with glibc
# 2.31's aarch64 headers and libraries) from the root that
# scripts/portmaster-toolchain.sh makes; SDL 1.2's headers and library, and
# the SDL 2 under it, come from the arm64 root of scripts/portmaster-sysroot.sh,
# which qemu-aarch64 also runs the programs in. Either folder may be given
# as FX_PORTMASTER_TOOLCHAIN or FX_PORTMASTER_SYSROOT (-D or environment).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

foreach(var FX_PORTMASTER_TOOLCHAIN FX_PORTMASTER_SYSROOT)
  if(NOT ${var} AND DEFINED ENV{${var}})
    set(${var} "$ENV{${var}}")
  endif()
endforeach()
if(NOT FX_PORTMASTER_TOOLCHAIN)
  execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/../scripts/portmaster-toolchain.sh"
                  OUTPUT_VARIABLE FX_PORTMASTER_TOOLCHAIN OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scripts/portmaster-toolchain.sh could not make the aarch64 compiler")
  endif()
endif()
if(NOT FX_PORTMASTER_SYSROOT)
  execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/../scripts/portmaster-sysroot.sh"
                  OUTPUT_VARIABLE FX_PORTMASTER_SYSROOT OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scripts/portmaster-sysroot.sh could not make the arm64 root")
  endif()
endif()
set(FX_PORTMASTER_TOOLCHAIN "${FX_PORTMASTER_TOOLCHAIN}" CACHE PATH "bullseye's aarch64 cross compiler's root")
set(FX_PORTMASTER_SYSROOT "${FX_PORTMASTER_SYSROOT}" CACHE PATH "the arm64 root with SDL 2 and sdl12-compat")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FX_PORTMASTER_TOOLCHAIN FX_PORTMASTER_SYSROOT)

set(bin "${FX_PORTMASTER_TOOLCHAIN}/bin/aarch64-linux-gnu-")
set(CMAKE_C_COMPILER "${bin}gcc")
set(CMAKE_CXX_COMPILER "${bin}g++")
foreach(tool ar ranlib strip objcopy objdump nm readelf)
  string(TOUPPER "${tool}" var)
  set(CMAKE_${var} "${bin}${tool}" CACHE FILEPATH "")
endforeach()
# The compiler keeps its own C library (bullseye's, in its root); SDL's
# library is linked from the arm64 root, whose own needs (a newer glibc)
# are the device's business, not the link's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc -Wl,--allow-shlib-undefined")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libstdc++ -static-libgcc")

find_program(FX_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${FX_QEMU_AARCH64};-L;${FX_PORTMASTER_SYSROOT}")

set(CMAKE_FIND_ROOT_PATH "${FX_PORTMASTER_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# pkg-config (sdl) reads the arm64 root's files and puts its paths in them.
set(ENV{PKG_CONFIG_LIBDIR} "${FX_PORTMASTER_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${FX_PORTMASTER_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${FX_PORTMASTER_SYSROOT}")
unset(ENV{PKG_CONFIG_PATH})
