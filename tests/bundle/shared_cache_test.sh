#!/usr/bin/env bash
# The build cache shared by the checkouts (scripts/cache.sh):
#   bash tests/bundle/shared_cache_test.sh    # from the checkout's root
# - on an empty cache of its own, with a cheap entry: two users that need
#   the same entry at once (one makes it while the other waits and takes
#   it), a wait for a lock that ends at its limit, a prune of every kind of
#   unused entry, and a prune cut short, which must leave no entry that
#   looks whole;
# - two checkouts, this one and a copy of its sources in a temporary
#   folder, run scripts/bundle.sh side by side with the same FX_CACHE: both
#   must succeed and make the same programs. Where the cache lacks an entry
#   that the bundle needs (a fresh machine) both need it at once; where it
#   has them all, the check says so.
# Prints one line per check and "shared-cache: N passed, M failed".
set -uo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
. tests/bundle/check.sh
shared=${FX_CACHE:-/var/cache/pixelfx}

# --- The cache on its own ----------------------------------------------------------
cache=$tmp/cache
# in_cache CODE...: runs the code with scripts/cache.sh sourced, against
# the test's own cache, under set -e (as the scripts that use it), with a
# minute's limit; make_it is a cheap maker that counts its runs in
# $tmp/made.
in_cache() {
  FX_CACHE=$cache limit 60 "a user of the cache ($*)" bash -euo pipefail -c '
    source scripts/cache.sh
    make_it() { echo "$2" >>"'"$tmp"'/made"; sleep "${MAKE_SECONDS:-0}"; echo whole >"$1/file"; }
    '"$*"
}

# An entry: its folder with a file, complete, last used DAYS ago.
entry() {  # name days
  mkdir -p "$cache/$1"
  echo whole >"$cache/$1/file"
  touch "$cache/$1/.complete"
  touch -d "$2 days ago" "$cache/$1/.used"
}

race() {
  local side pids=()
  rm -rf "$cache" "$tmp/made"
  for side in one two; do
    MAKE_SECONDS=2 in_cache 'cache_entry race-0001 make_it; cat "$cached/file"; echo "$cached"' >"$tmp/$side.out" 2>&1 &
    pids+=($!)
  done
  wait "${pids[0]}" && wait "${pids[1]}" || { cat "$tmp"/{one,two}.out; return 1; }
  for side in one two; do
    diff <(printf 'whole\n%s\n' "$cache/race-0001") "$tmp/$side.out" || return 1
  done
  [ "$(wc -l <"$tmp/made")" -eq 1 ] || { echo "made $(wc -l <"$tmp/made") times"; return 1; }
}
check "two users of an empty cache need one entry at once: one makes it, the other waits and takes it" race

lock_wait() {
  local holder start out
  rm -rf "$cache"
  mkdir -p "$cache/.locks"
  timeout 60 flock -x "$cache/.locks/held-0001" sleep 60 &
  holder=$!
  for _ in $(seq 50); do flock -n "$cache/.locks/held-0001" true || break; sleep 0.1; done
  start=$SECONDS
  out=$(FX_CACHE_WAIT=1 in_cache 'cache_entry held-0001 make_it' 2>&1)
  local status=$?
  kill "$holder"
  wait "$holder"
  echo "$out"
  [ "$status" -ne 0 ] && ! timed_out "$status" || { echo "status $status"; return 1; }
  grep -q 'gave up on held-0001 .* after waiting 1 s' <<<"$out" || return 1
  [ $((SECONDS - start)) -lt 10 ] || { echo "it waited $((SECONDS - start)) s"; return 1; }
}
check "a wait for an entry's lock ends at FX_CACHE_WAIT with a message naming the entry" lock_wait

# Entries of every kind unused for 40 days go at the next use of any entry;
# one in use (its lock held), one used lately and the one in use stay.
prune_kinds() {
  local name holder
  rm -rf "$cache"
  mkdir -p "$cache/.locks"
  for name in npm-puppeteer-core-24.43.1-selenium-webdriver-4.46.0 sdl-web-0001 gp2x-toolchain-0001 held-0001; do
    entry "$name" 40
  done
  entry sysroot-armel-0001 1
  timeout 60 flock -s "$cache/.locks/held-0001" sleep 60 &
  holder=$!
  for _ in $(seq 50); do flock -n -x "$cache/.locks/held-0001" true || break; sleep 0.1; done
  in_cache 'cache_entry sysroot-armel-0002 make_it'
  local status=$?
  kill "$holder"
  wait "$holder"
  [ "$status" -eq 0 ] || return 1
  diff <(printf '%s\n' held-0001 sysroot-armel-0001 sysroot-armel-0002) <(ls "$cache")
}
check "every kind of entry unused for FX_CACHE_DAYS is pruned (npm modules too), none in use" prune_kinds

# A prune cut short (rm stands for one killed after its first file, and the
# run with it): the entry must not stay behind with its completion mark and
# a file missing; the next use makes it anew, and the next prune clears what
# was left.
prune_cut_short() {
  rm -rf "$cache" "$tmp/made"
  mkdir -p "$cache/.locks" "$tmp/cut"
  entry kind-0001 40
  echo more >"$cache/kind-0001/more"
  entry kind-0002 1
  printf '#!/bin/sh\nfor a; do case $a in -*) ;; *) f=$(find "$a" -type f -name more | head -1); [ -z "$f" ] || /bin/rm -f "$f" ;; esac; done\nexit 1\n' \
    >"$tmp/cut/rm"
  chmod +x "$tmp/cut/rm"
  PATH=$tmp/cut:$PATH in_cache 'cache_entry kind-0002 make_it'
  ls -A "$cache"
  [ ! -e "$cache/kind-0001/.complete" ] || { echo "kind-0001 still looks whole"; return 1; }
  in_cache 'cache_entry kind-0001 make_it; cat "$cached/file"' || return 1
  [ "$(cat "$tmp/made" 2>/dev/null)" = "$cache/kind-0001" ] || { echo "kind-0001 was not made anew"; return 1; }
  ! ls -A "$cache" | grep '^\.gone' || { echo "left behind"; return 1; }
}
check "a prune cut short leaves no entry that looks whole; the next use makes it anew" prune_cut_short

# --- Two checkouts build the bundle at once -------------------------------------
copy=$tmp/copy
mkdir "$copy"
tar -c --exclude='./build*' --exclude=./.git . | tar -x -C "$copy"
entries() { find "$shared" -mindepth 2 -maxdepth 2 -name .complete 2>/dev/null | sort; }
before=$(entries)

bundle() {
  local here there status=0
  (exec timeout -k 10 2700 bash scripts/bundle.sh) >"$tmp/here.log" 2>&1 &
  here=$!
  (cd "$copy" && exec timeout -k 10 2700 bash scripts/bundle.sh) >"$tmp/copy.log" 2>&1 &
  there=$!
  finish "$here" "this checkout's scripts/bundle.sh" 2700 || { status=1; echo "this checkout's build failed:"; tail -n 20 "$tmp/here.log"; }
  finish "$there" "the copy's scripts/bundle.sh" 2700 || { status=1; echo "the copy's build failed:"; tail -n 20 "$tmp/copy.log"; }
  [ "$status" -eq 0 ] || return 1
  # Their loaded bytes but the build id, which hashes the checkout's path too
  # (in the debug information the build folder keeps).
  local program
  for program in fadefx driftfx; do
    arm-linux-gnueabi-objcopy -O binary -R .note.gnu.build-id \
      "build-handheld-arm/bundle/game/pixelfx/$program.gpe" "$tmp/$program-here.bin" &&
      arm-linux-gnueabi-objcopy -O binary -R .note.gnu.build-id \
        "$copy/build-handheld-arm/bundle/game/pixelfx/$program.gpe" "$tmp/$program-copy.bin" &&
      cmp "$tmp/$program-here.bin" "$tmp/$program-copy.bin" || return 1
  done
}
check "two checkouts build the bundle at once against one cache ($shared), both the same programs" bundle
made=$(comm -13 <(echo "$before") <(entries) | sed "s|^$shared/||; s|/.complete$||" | paste -sd' ')
echo "    entries made by the two at once: ${made:-none, the cache had every one (no race: the race is the check above)}"

echo "shared-cache: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
