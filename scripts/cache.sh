# The build cache under ${FX_CACHE:-/var/cache/pixelfx}, shared by every
# checkout on the machine. Sourced by the scripts that make what is slow to
# make (sysroots, toolchains, SDL builds, kernels, Debian sources):
#
#   source scripts/cache.sh
#   make_it() { ...fill the folder "$1"; the entry's own path will be "$2"... }
#   cache_entry NAME make_it              # $FX_CACHE/NAME, made once, in $cached
#
# An entry is made in a temporary folder beside it and renamed into place
# whole, under an exclusive lock of its own (flock on $FX_CACHE/.locks/NAME),
# so a reader never sees half an entry and two checkouts that need the same
# one at once make it once: the second waits for the first and takes its
# entry. Each use marks the entry (.used); entries of the same kind that no
# checkout used for FX_CACHE_DAYS days (default 30) are removed, each under
# its own lock and only when no one holds it, never because another key is
# newer: other checkouts may build with other keys at the same time.

fx_cache=${FX_CACHE:-/var/cache/pixelfx}
fx_cache_days=${FX_CACHE_DAYS:-30}

# cache_entry NAME MAKER [ARGS...]: sets `cached` to the path of the entry
# NAME, after making it with `MAKER ARGS... TEMP FINAL` when it is not there
# yet. MAKER fills TEMP (an empty folder on the cache's file system), which
# then becomes FINAL; paths written into the files should name FINAL. MAKER's
# standard output goes to standard error. Call it as a plain command (not in
# $(...), `if` or `||`), so that a failing MAKER stops the script under
# `set -e`. Entries named KIND-KEY (the last '-' parts the key) prune their
# kind's unused ones.
cache_entry() {
  local name=$1 entry lock fd temp
  shift
  entry=$fx_cache/$name
  mkdir -p "$fx_cache/.locks"
  lock=$fx_cache/.locks/$name
  # Most runs find it made: a shared lock lets readers in side by side.
  exec {fd}>"$lock"
  flock -s "$fd"
  if [ -f "$entry/.complete" ]; then
    touch "$entry/.used"
    exec {fd}>&-
  else
    flock -x "$fd"
    if [ ! -f "$entry/.complete" ]; then
      # Left by a run that was stopped: no one else makes this entry now.
      rm -rf "$entry" "$fx_cache/.$name".tmp.*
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
  cache_prune "${name%-*}" "$name"
  cached=$entry
}

# cache_prune KIND KEEP: removes the entries KIND-* other than KEEP that no
# one used for fx_cache_days days and no one holds.
cache_prune() {
  local kind=$1 keep=$2 old name fd
  while IFS= read -r -d '' old; do
    name=$(basename "$(dirname "$old")")
    [ "$name" != "$keep" ] || continue
    exec {fd}>"$fx_cache/.locks/$name"
    if flock -n -x "$fd" && [ -n "$(find "$fx_cache/$name/.used" -mmin +$((fx_cache_days * 1440)) 2>/dev/null)" ]; then
      rm -rf "${fx_cache:?}/$name"
    fi
    exec {fd}>&-
  done < <(find "$fx_cache" -mindepth 2 -maxdepth 2 -path "$fx_cache/$kind-*/.used" -print0 2>/dev/null)
}
