# Sourced by the bundle's test scripts, after they made their folder $tmp:
#   check NAME COMMAND...
# runs the command, prints "ok - NAME", or "FAILED - NAME" and the command's
# output indented, and counts the checks in $passed and $failed.
passed=0 failed=0
check() {
  local name=$1
  shift
  if "$@" >"$tmp/check.log" 2>&1; then
    echo "ok - $name"
    passed=$((passed + 1))
  else
    echo "FAILED - $name"
    sed 's/^/    /' "$tmp/check.log"
    failed=$((failed + 1))
  fi
}

# Every process that a check starts has a time limit: it runs under
# `timeout -k 10 SECONDS` (SIGTERM at the limit, SIGKILL 10 s later), and
# the status that says the limit ended it (124, or 137 after the SIGKILL)
# fails the check with a line naming what hung.
#   limit SECONDS WHAT COMMAND...   runs COMMAND so
#   hung STATUS WHAT SECONDS        gives STATUS, naming WHAT if it hung
#   finish PID WHAT SECONDS         waits for a process started under
#                                   timeout in the background, as hung
#   timed_out STATUS                whether the status is the limit's
limit() {
  local seconds=$1 what=$2
  shift 2
  timeout -k 10 "$seconds" "$@"
  hung $? "$what" "$seconds"
}
timed_out() {
  [ "$1" -eq 124 ] || [ "$1" -eq 137 ]
}
hung() {
  ! timed_out "$1" || echo "$2 hung: ended at its time limit of $3 s" >&2
  return "$1"
}
finish() {
  wait "$1"
  hung $? "$2" "$3"
}

# with_gdb SOCKET SCRIPT LOG COMMAND...: runs the command (one that starts
# qemu-arm with -g SOCKET under `timeout -k 10 300`) in the background and
# the gdb script against it, its output in LOG; gives the command's status.
with_gdb() {
  local socket=$1 script=$2 log=$3
  shift 3
  "$@" &
  local pid=$!
  for _ in $(seq 50); do [ -S "$socket" ] && break; sleep 0.1; done
  timeout -k 10 300 gdb-multiarch -batch -nx -x "$script" >"$log" 2>&1
  local debugger=$?
  hung "$debugger" "gdb-multiarch ($(basename "$script"))" 300
  finish "$pid" "the program under qemu-arm that $(basename "$script") follows" 300 || return
  ! timed_out "$debugger"
}
