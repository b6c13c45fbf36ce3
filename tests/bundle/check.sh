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
