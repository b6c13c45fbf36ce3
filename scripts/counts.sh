# Sourced by the test command's scripts (scripts/test.sh,
# scripts/test-arm.sh): one way of counting what ran. A skipped test is
# counted as skipped, never as passed.
passed=0 skipped=0

# count_ctest LOG: adds the tests of a ctest run, its output in LOG: those
# that passed and those that were skipped (listed "(Skipped)" at the end;
# ctest's "out of N" counts them too).
count_ctest() {
  local total skips
  total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$1" | tail -1)
  skips=$(grep -c '(Skipped)$' "$1" || true)
  [ -n "$total" ] || return 1
  passed=$((passed + total - skips)) skipped=$((skipped + skips))
}

# count_line LINE: adds the counts of a part's closing line, "NAME: N passed,
# 0 failed" and then ", K skipped" or nothing; any other line gives status 1.
count_line() {
  local re='^[a-z][a-z -]*: ([0-9]+) passed, 0 failed(, ([0-9]+) skipped)?$'
  [[ $1 =~ $re ]] || return 1
  passed=$((passed + BASH_REMATCH[1])) skipped=$((skipped + ${BASH_REMATCH[3]:-0}))
}

# counts NAME: the closing line of the counts so far.
counts() {
  echo "$1: $passed passed, 0 failed$([ "$skipped" -eq 0 ] || echo ", $skipped skipped")"
}
