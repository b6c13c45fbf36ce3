#!/usr/bin/env bash
# Scans ARM programs (with their symbols, so that literal data reads as
# data) for what the GP2X F100/F200 cannot run:
#   arm_scan.sh PROGRAM...
# - any instruction newer than ARMv4T (blx, clz, ldrd/strd, pld, the ARMv5E
#   multiplies and saturating arithmetic, ARMv6/v7 instructions, coprocessor
#   and VFP instructions, Thumb code);
# - a system call other than through the old entry (swi 0x900000 + n, n < 0x10000):
#   svc 0 / swi 0 is the EABI entry;
# - any reference to the kernel's user-helper page (0xffff0fxx: as a literal
#   word, or built by "mvn rN, #0xf000").
# Prints each finding and the count per program; fails on any.
set -uo pipefail
cond='(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al)?'
newer="^(blx|bxj|clz|ldrd|strd|pld|pldw|pli|bkpt|smul[bt][bt]|smulw[bt]|smla[bt][bt]|smlaw[bt]|smlal[bt][bt]|q(d)?(add|sub)(8|16)?|ldrex[bhd]?|strex[bhd]?|clrex|rev(16|sh)?|rbit|[su]xt(a)?(b|h|b16)|sel|[su]sat(16)?|umaal|mls|[su]div|movw|movt|[su]bfx|bfi|bfc|dmb|dsb|isb|sev|wfe|wfi|yield|cps(ie|id)?|srs.*|rfe.*|setend|(mcr|mrc|cdp|ldc|stc)2?l?|mcrr2?|mrrc2?|v[a-z].*|[su](h|q|u)?(add|sub|asx|sax)(8|16)|usad8|usada8|smmul.*|smmla.*|smmls.*|smuad.*|smusd.*|smlad.*|smlsd.*|smlald.*|smlsld.*|pkh(bt|tb)|ssat|usat)$cond$"
failed=0
for program in "$@"; do
  dis=$(mktemp)
  arm-linux-gnueabi-objdump -d "$program" >"$dis" || { echo "$program: objdump failed"; failed=1; continue; }
  findings=$(awk -F'\t' -v newer="$newer" '
    function hex(s,   i, v) {
      s = tolower(s); sub(/^0x/, "", s); v = 0
      for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
      return v
    }
    /^[0-9a-f]+ <.*>:$/ { fn = $0; sub(/^[0-9a-f]+ /, "", fn) }
    NF >= 3 && $1 ~ /^ *[0-9a-f]+:$/ {
      raw = $2; gsub(/ /, "", raw); split($3, m, " "); op = m[1]; args = $3 " " $4
      why = ""
      if (length(raw) == 4 || (length(raw) == 8 && $2 ~ / [0-9a-f]{4} $/)) why = "Thumb code"
      else if (op ~ newer) why = "newer than ARMv4T"
      else if (op == "nop" && raw != "e1a00000") why = "newer than ARMv4T (ARMv6K nop)"
      else if (op ~ /^(svc|swi)/) {
        # The old entry: 0x900000 to 0x90ffff. (A comment in awk runs to the
        # end of its line, so it has lines of its own here.)
        v = hex($4)
        if (v < 9437184 || v >= 9502720) why = "system call not through the old entry"
      }
      if (args ~ /0xffff0f[0-9a-f][0-9a-f]([^0-9a-f]|$)/) why = "user-helper page"
      if (op ~ /^mvns?/ && args ~ /#61440([^0-9]|$)/) why = "user-helper page"
      if (why != "") print "  " why ": " $1 " " $3 " " $4 " in " fn
    }' "$dis") || { echo "$program: the scan failed"; failed=1; continue; }
  count=0
  [ -n "$findings" ] && count=$(wc -l <<<"$findings")
  echo "$(basename "$program"): $count instructions that an ARMv4T core with Linux 2.4.25 cannot run"
  [ -z "$findings" ] || { echo "$findings" | head -50; failed=1; }
  rm -f "$dis"
done
exit "$failed"
