# Cross build for the GP2X family's bundle: ARMv4T (-march=armv4t
# -mtune=arm920t, ARM mode, soft float), static programs against musl made to
# use the old system-call entry and only calls that Linux 2.4.25 has, and the
# ARMv4T libgcc of gcc-arm-none-eabi (scripts/gp2x-toolchain.sh makes them).
# The programs' C++ is built without exceptions or RTTI and linked without
# libstdc++: only code that needs nothing of the C++ runtime builds here (the
# programs, not the tools or the tests). qemu-arm on an ARMv4T core runs them.
#
# The toolchain's folder is FX_GP2X_TOOLCHAIN from the environment when
# given, else the one scripts/gp2x-toolchain.sh makes or finds, asked again
# at every configure (its folder changes with what it is made from).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

if(DEFINED ENV{FX_GP2X_TOOLCHAIN})
  set(FX_GP2X_TOOLCHAIN "$ENV{FX_GP2X_TOOLCHAIN}")
elseif(NOT CMAKE_IN_TRY_COMPILE OR NOT FX_GP2X_TOOLCHAIN)
  execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/../scripts/gp2x-toolchain.sh"
                  OUTPUT_VARIABLE FX_GP2X_TOOLCHAIN OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE toolchain_status)
  if(NOT toolchain_status EQUAL 0)
    message(FATAL_ERROR "scripts/gp2x-toolchain.sh could not make the GP2X toolchain")
  endif()
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FX_GP2X_TOOLCHAIN)

set(CMAKE_C_COMPILER "${FX_GP2X_TOOLCHAIN}/bin/arm920t-gcc")
set(CMAKE_CXX_COMPILER "${FX_GP2X_TOOLCHAIN}/bin/arm920t-g++")
foreach(tool ar ranlib strip objcopy objdump nm)
  string(TOUPPER "${tool}" var)
  set(CMAKE_${var} "/usr/bin/arm-linux-gnueabi-${tool}" CACHE FILEPATH "")
endforeach()
# One thread: function-local statics need no guards.
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -fno-rtti -fno-threadsafe-statics -Wno-psabi")

find_program(FX_QEMU_ARM NAMES qemu-arm qemu-arm-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${FX_QEMU_ARM};-cpu;ti925t")

set(CMAKE_FIND_ROOT_PATH "${FX_GP2X_TOOLCHAIN}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# SDL comes from FX_SDL_PREFIX (scripts/build-sdl.sh gp2x), never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${FX_GP2X_TOOLCHAIN}/lib/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})
