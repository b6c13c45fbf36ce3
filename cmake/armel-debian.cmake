# Cross build for ARM with Debian's armel cross compiler
# (gcc-arm-linux-gnueabi, g++-arm-linux-gnueabi: ARMv5TE, soft-float,
# little-endian) against the armel sysroot of scripts/arm-sysroot.sh, with
# qemu-arm as the emulator for build-time tools and tests.
#
# The sysroot is FX_SYSROOT when given (-DFX_SYSROOT=... or the environment),
# else the one scripts/arm-sysroot.sh makes or finds in its cache.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(FX_CROSS_PREFIX arm-linux-gnueabi-)
set(FX_CROSS_TRIPLET arm-linux-gnueabi)

if(NOT FX_SYSROOT AND DEFINED ENV{FX_SYSROOT})
  set(FX_SYSROOT "$ENV{FX_SYSROOT}")
endif()
if(NOT FX_SYSROOT)
  execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/../scripts/arm-sysroot.sh"
                  OUTPUT_VARIABLE FX_SYSROOT OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE sysroot_status)
  if(NOT sysroot_status EQUAL 0)
    message(FATAL_ERROR "scripts/arm-sysroot.sh could not make the armel sysroot")
  endif()
endif()
set(FX_SYSROOT "${FX_SYSROOT}" CACHE PATH "the armel sysroot")

# qemu-arm runs the build's ARM programs (sample pictures, font, tests); it
# finds the ARM loader and libraries in the sysroot.
find_program(FX_QEMU_ARM NAMES qemu-arm qemu-arm-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${FX_QEMU_ARM};-L;${FX_SYSROOT}")

include("${CMAKE_CURRENT_LIST_DIR}/gcc-cross.cmake")
