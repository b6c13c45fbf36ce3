# Sourced by the bundle's and the boot's test scripts: the checks that
# judge what a run left behind (files, logs), written so that a missing or
# cut-short input fails them. tests/bundle/guards_test.sh feeds each a
# known-bad input.

# differs A B: both files are there and their bytes differ. A missing file
# is no difference.
differs() {
  local file
  for file in "$1" "$2"; do
    [ -f "$file" ] || { echo "$file: no such file"; return 1; }
  done
  ! cmp -s "$1" "$2" || { echo "$(basename "$1") is the same as $2"; return 1; }
}

# no_line_in_logs PATTERN END LOG...: no line of any log matches PATTERN (a
# basic regular expression), and each log is there and ends in a line that
# matches END (an extended one): its run went on to the end, so that what
# it did not say it would have said.
no_line_in_logs() {
  local pattern=$1 end=$2 log bad=0
  shift 2
  [ "$#" -gt 0 ] || { echo "no logs"; return 1; }
  for log in "$@"; do
    if [ ! -s "$log" ]; then
      echo "$log: missing or empty"
      bad=1
    elif ! tail -n 1 "$log" | grep -qE "$end"; then
      echo "$log: cut short, its last line: $(tail -n 1 "$log")"
      bad=1
    fi
    ! grep -H -e "$pattern" "$log" 2>/dev/null || bad=1
  done
  return "$bad"
}

# syscall_audit HEADER LIST... -- LOG...: the system calls in the logs of
# qemu-arm -strace, by name and number (the number from HEADER, the C
# library's bits/syscall.h), each of which must be in every LIST (a
# kernel's calls, "NUMBER NAME" a line). Prints "NUMBER NAME, ..." and each
# call that is missing or has no number; fails on any, and on a log that is
# missing or empty.
syscall_audit() {
  local header=$1 lists=() log name number list calls numbered missing=0
  shift
  while [ "$#" -gt 0 ] && [ "$1" != -- ]; do lists+=("$1"); shift; done
  shift
  [ "$#" -gt 0 ] || { echo "no logs"; return 1; }
  for log in "$@"; do
    [ -s "$log" ] || { echo "$log: missing or empty"; missing=1; }
  done
  calls=$(cat "$@" 2>/dev/null | LC_ALL=C sed -n 's/^[0-9]* \([a-z_0-9]*\)(.*/\1/p' | sort -u)
  [ -n "$calls" ] || { echo "no calls recorded"; return 1; }
  numbered=
  while read -r name; do
    # (musl names the calls with 32-bit times name_time32, qemu name.)
    number=$(sed -n "s/^#define __NR_${name}\(_time32\)\{0,1\}[[:space:]]*(*~*\([0-9]*\))*$/\2/p" "$header")
    if [ -z "$number" ]; then
      echo "$name: no number known"
      missing=1
      continue
    fi
    numbered+="$number $name"$'\n'
    for list in "${lists[@]}"; do
      grep -q "^$number " "$list" || { echo "$name ($number) is not in $(basename "$list")"; missing=1; }
    done
  done <<<"$calls"
  echo "calls: $(sort -n <<<"$numbered" | awk 'NF { printf "%s%s %s", sep, $1, $2; sep = ", " }')"
  return "$missing"
}
