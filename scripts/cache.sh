# The build cache under ${FX_CACHE:-/var/cache/pixelfx}, shared by every
# checkout on the machine. Sourced by the scripts that make what is slow to
# make (sysroots, toolchains, SDL builds, kernels, npm modules, Debian
# sources):
#
#   source scripts/cache.sh
#   make_it() { ...fill the folder "$1"; the entry's own path will be "$2"... }
#   cache_entry NAME make_it              # $FX_CACHE/NAME, made once, in $cached
#
# An entry is made in a temporary folder beside it and renamed into place
# whole, under an exclusive lock of its own (flock on $FX_CACHE/.locks/NAME),
# so a reader never sees half an entry and two checkouts that need the same
# one at once make it once: the second waits for the first and takes its
# entry. A wait for a lock ends after FX_CACHE_WAIT seconds (default 1800:
# a toolchain or a kernel takes minutes to make) with a message naming the
# entry. Each use marks the entry (.used); entries of any kind that no
# checkout used for FX_CACHE_DAYS days (default 30) are removed, each under
# its own lock and only when no one holds it, never because another key is
# newer: other checkouts may build with other keys at the same time. An
# entry is removed by renaming it out of the way first (to .gone.*), so that
# a removal cut short leaves no entry that looks whole but is not.

fx_cache=${FX_CACHE:-/var/cache/pixelfx}
fx_cache_days=${FX_CACHE_DAYS:-30}
fx_cache_wait=${FX_CACHE_WAIT:-1800}

# cache_lock FD MODE WHAT: takes the lock open on FD (MODE -s shared, -x
# exclusive), waiting at most fx_cache_wait seconds; fails with a message
# naming WHAT when the wait ends.
cache_lock() {
  flock -w "$fx_cache_wait" "$2" "$1" && return 0
  echo "cache.sh: gave up on $3 in $fx_cache after waiting $fx_cache_wait s for its lock:" \
    "another build holds it (FX_CACHE_WAIT sets the wait)" >&2
  return 1
}

# cache_remove PATH: removes a folder of the cache: renamed out of the way
# first, so that it is gone at once, then deleted.
cache_remove() {
  local gone
  [ -e "$1" ] || return 0
  gone=$(mktemp -d "$fx_cache/.gone.XXXXXX") && mv -T "$1" "$gone" && rm -rf "$gone"
}

# cache_entry NAME MAKER [ARGS...]: sets `cached` to the path of the entry
# NAME, after making it with `MAKER ARGS... TEMP FINAL` when it is not there
# yet. MAKER fills TEMP (an empty folder on the cache's file system), which
# then becomes FINAL; paths written into the files should name FINAL. MAKER's
# standard output goes to standard error. Call it as a plain command (not in
# $(...), `if` or `||`), so that a failing MAKER stops the script under
# `set -e`. Each use prunes the unused entries.
cache_entry() {
  local name=$1 entry lock fd temp
  shift
  entry=$fx_cache/$name
  mkdir -p "$fx_cache/.locks"
  lock=$fx_cache/.locks/$name
  # Most runs find it made: a shared lock lets readers in side by side.
  exec {fd}>"$lock"
  cache_lock "$fd" -s "$name" || return 1
  if [ -f "$entry/.complete" ]; then
    touch "$entry/.used"
    exec {fd}>&-
  else
    cache_lock "$fd" -x "$name" || return 1
    if [ ! -f "$entry/.complete" ]; then
      # Left by a run that was stopped: no one else makes this entry now.
      cache_remove "$entry"
      rm -rf "$fx_cache/.$name".tmp.*
      temp=$(mktemp -d "$fx_cache/.$name.tmp.XXXXXX")
      chmod 755 "$temp"
      # A failing maker stops the script; its folder goes with it.
      trap 'rm -rf "'"$temp"'"' EXIT
      "$@" "$temp" "$entry" >&2
      touch "$temp/.complete" "$temp/.used"
      mv -T "$temp" "$entry"
      trap - EXIT
    fi
    touch "$entry/.used"
    exec {fd}>&-
  fi
  cache_prune "$name"
  cached=$entry
}

# cache_prune KEEP: removes the entries other than KEEP, of every kind, that
# no one used for fx_cache_days days and no one holds; and what removals
# cut short left behind.
cache_prune() {
  local keep=$1 old name fd
  # (A removal that fails is left for the next prune: it stops no build.)
  find "$fx_cache" -mindepth 1 -maxdepth 1 -name '.gone.*' -exec rm -rf {} + 2>/dev/null || true
  while IFS= read -r -d '' old; do
    name=$(basename "$(dirname "$old")")
    [ "$name" != "$keep" ] || continue
    exec {fd}>"$fx_cache/.locks/$name"
    if flock -n -x "$fd" && [ -n "$(find "$fx_cache/$name/.used" -mmin +$((fx_cache_days * 1440)) 2>/dev/null)" ]; then
      cache_remove "${fx_cache:?}/$name" || echo "cache.sh: $name not wholly removed; the next prune goes on" >&2
    fi
    exec {fd}>&-
  done < <(find "$fx_cache" -mindepth 2 -maxdepth 2 -path "$fx_cache/[!.]*/.used" -print0 2>/dev/null)
}
