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

# with_gdb SOCKET SCRIPT LOG COMMAND...: runs the command (one that starts
# qemu-arm with -g SOCKET) in the background and the gdb script against it,
# its output in LOG; gives the command's status.
with_gdb() {
  local socket=$1 script=$2 log=$3
  shift 3
  "$@" &
  local pid=$!
  for _ in $(seq 50); do [ -S "$socket" ] && break; sleep 0.1; done
  timeout 300 gdb-multiarch -batch -nx -x "$script" >"$log" 2>&1
  wait "$pid"
}
