#!/usr/bin/env bash
# The guards of the bundle's and the boot's tests, each fed known-bad input
# that it must fail on (and one good input that it must pass, so that a
# guard that fails on everything shows too):
#   bash tests/bundle/guards_test.sh
# - arm_scan.sh on small ARM programs: a system call through the EABI entry
#   (svc 0), an ARMv5 instruction, the kernel's user-helper page;
# - differs (guards.sh) on a missing file and on equal files;
# - no_line_in_logs (guards.sh, the boot's "no ENOSYS") on a log with the
#   line, an empty, a missing and a cut-short log;
# - syscall_audit (guards.sh, the bundle's system-call audit) on a call that
#   Linux 2.4.25 lacks, an unknown call and a missing log;
# - the time limit of check.sh on a command that does not end.
# Needs binutils-arm-linux-gnueabi. Prints one line per check and "guards:
# N passed, M failed".
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. "$here/check.sh"
. "$here/guards.sh"

# fails_with EXPECTED COMMAND...: the command fails and says EXPECTED (a
# fixed string) on its standard output or error.
fails_with() {
  local expected=$1 out
  shift
  if out=$("$@" 2>&1); then
    echo "passed: $out"
    return 1
  fi
  grep -qF -- "$expected" <<<"$out" || { echo "failed, but without \"$expected\": $out"; return 1; }
}

# --- arm_scan.sh ---------------------------------------------------------------
# program NAME ARCH INSTRUCTION...: $tmp/NAME.elf, the instructions at _start.
program() {
  local name=$1 arch=$2
  shift 2
  printf '.arch %s\n.text\n.global _start\n_start:\n' "$arch" >"$tmp/$name.s"
  printf ' %s\n' "$@" >>"$tmp/$name.s"
  arm-linux-gnueabi-as -o "$tmp/$name.o" "$tmp/$name.s" && arm-linux-gnueabi-ld -o "$tmp/$name.elf" "$tmp/$name.o"
}
scan_cases=(
  # name | architecture | instructions, ";" between | the finding expected ("" for none)
  "eabi-call|armv4t|mov r7, #1;svc 0|system call not through the old entry"
  "new-instruction|armv5t|blx r3|newer than ARMv4T"
  "user-helper|armv4t|mvn r0, #0xf000|user-helper page"
  "old-call|armv4t|swi 0x900001;mov pc, lr|"
)
scan() {
  local entry name arch instructions expected
  for entry in "${scan_cases[@]}"; do
    IFS='|' read -r name arch instructions expected <<<"$entry"
    IFS=';' read -ra lines <<<"$instructions"
    program "$name" "$arch" "${lines[@]}" || return 1
    if [ -n "$expected" ]; then
      fails_with "$expected" bash "$here/arm_scan.sh" "$tmp/$name.elf" || { echo "$name"; return 1; }
    else
      bash "$here/arm_scan.sh" "$tmp/$name.elf" || { echo "$name"; return 1; }
    fi
  done
}
check "arm_scan.sh fails on svc 0, blx and the user-helper page, and passes swi 0x900001" scan

# --- differs -------------------------------------------------------------------
differs_cases() {
  printf 'one' >"$tmp/one"
  printf 'one' >"$tmp/same"
  printf 'two' >"$tmp/two"
  fails_with "no such file" differs "$tmp/one" "$tmp/missing" &&
    fails_with "no such file" differs "$tmp/missing" "$tmp/one" &&
    fails_with "is the same as" differs "$tmp/one" "$tmp/same" &&
    differs "$tmp/one" "$tmp/two"
}
check "differs fails on a missing file and on equal files, and passes different ones" differs_cases

# --- no_line_in_logs -----------------------------------------------------------
logs_cases() {
  printf 'drift poll 1 at 5\ninit done\n' >"$tmp/clean.log"
  printf 'drift call 322: ENOSYS\ninit done\n' >"$tmp/enosys.log"
  printf 'drift poll 1 at 5\n' >"$tmp/cut.log"
  : >"$tmp/empty.log"
  fails_with "ENOSYS" no_line_in_logs ' ENOSYS$' '^init done$' "$tmp/clean.log" "$tmp/enosys.log" &&
    fails_with "missing or empty" no_line_in_logs ' ENOSYS$' '^init done$' "$tmp/clean.log" "$tmp/empty.log" &&
    fails_with "missing or empty" no_line_in_logs ' ENOSYS$' '^init done$' "$tmp/missing.log" &&
    fails_with "cut short" no_line_in_logs ' ENOSYS$' '^init done$' "$tmp/cut.log" &&
    fails_with "no logs" no_line_in_logs ' ENOSYS$' '^init done$' &&
    no_line_in_logs ' ENOSYS$' '^init done$' "$tmp/clean.log"
}
check "no_line_in_logs (no ENOSYS) fails on the line, and on an empty, missing or cut-short log" logs_cases

# --- syscall_audit -------------------------------------------------------------
audit_cases() {
  local kernel=$here/../../handheld/kernel lists
  lists=("$kernel/linux-2.4.25-arm-syscalls.txt" "$kernel/linux-2.6.24-arm-syscalls.txt")
  # Numbers as the C library's header gives them.
  printf '#define __NR_exit\t\t1\n#define __NR_write\t\t4\n#define __NR_openat\t\t322\n' >"$tmp/syscall.h"
  printf '12 write(1,0x1000,3) = 3\n12 exit(0)\n' >"$tmp/good.strace"
  printf '12 openat(-100,"x",O_RDONLY) = 3\n12 exit(0)\n' >"$tmp/openat.strace"
  printf '12 frobnicate(1) = 0\n' >"$tmp/unknown.strace"
  fails_with "openat (322) is not in linux-2.4.25-arm-syscalls.txt" \
    syscall_audit "$tmp/syscall.h" "${lists[@]}" -- "$tmp/good.strace" "$tmp/openat.strace" &&
    fails_with "frobnicate: no number known" syscall_audit "$tmp/syscall.h" "${lists[@]}" -- "$tmp/unknown.strace" &&
    fails_with "missing or empty" syscall_audit "$tmp/syscall.h" "${lists[@]}" -- "$tmp/good.strace" "$tmp/none.strace" &&
    syscall_audit "$tmp/syscall.h" "${lists[@]}" -- "$tmp/good.strace"
}
check "syscall_audit fails on a call that Linux 2.4.25 lacks, an unknown call and a missing log" audit_cases

# --- the time limit ------------------------------------------------------------
hangs() {
  local start=$SECONDS
  fails_with "sleep hung: ended at its time limit of 1 s" limit 1 sleep sleep 60 || return 1
  [ $((SECONDS - start)) -lt 15 ] || { echo "ended after $((SECONDS - start)) s"; return 1; }
}
check "limit ends a command at its time limit and names it" hangs

echo "guards: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
