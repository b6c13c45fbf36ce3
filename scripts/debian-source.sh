#!/usr/bin/env bash
# Fetches and unpacks the Debian source package PACKAGE (with Debian's
# patches applied) once, and prints its folder:
#
#   bash scripts/debian-source.sh PACKAGE
#
# The folder is ${FX_CACHE:-/var/cache/pixelfx}/src/PACKAGE-VERSION; once it
# is there the archive is not asked again. apt reads a private configuration
# for it: deb-src lines for the archive this machine's apt is configured for,
# and lists of its own, so the machine's apt state stays as it is. Each use
# marks the folder (.used); folders that no one used for FX_CACHE_DAYS days
# are removed as the cache's entries are (scripts/cache.sh).
set -euo pipefail
package=${1:?usage: debian-source.sh PACKAGE}
source "$(dirname "$0")/cache.sh"
cache=$fx_cache

# One fetch at a time in the cache: they share apt's configuration and lists,
# and a second checkout asking for the same package takes the first's folder.
mkdir -p "$cache/.locks"
exec 9>"$cache/.locks/debian-source"
cache_lock 9 -x "the Debian sources" || exit 1

src=$(find "$cache/src" -mindepth 2 -maxdepth 2 -path "$cache/src/$package-[0-9]*/.complete" \
        -printf '%h\n' 2>/dev/null | sort -V | tail -1) || true
if [ -z "$src" ]; then
  command -v dpkg-source >/dev/null || bash "$(dirname "$0")/deps.sh" >&2
  apt=$cache/apt-src
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/archives/partial"
  : >"$apt/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -s "$f" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" >>"$apt/sources.list"
  done
  rm -f "$apt/sources.list.d/"*
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -s "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources.list.d/$(basename "$f")"
  done
  printf '%s\n' "Dir::Etc::sourcelist \"$apt/sources.list\";" \
    "Dir::Etc::sourceparts \"$apt/sources.list.d\";" "Dir::State::lists \"$apt/lists\";" \
    "Dir::Cache::archives \"$apt/archives\";" 'APT::Sandbox::User "root";' >"$apt/apt.conf"
  mkdir -p "$cache/src"
  fetch=$(mktemp -d "$cache/src/.$package.XXXXXX")
  trap 'rm -rf "$fetch"' EXIT
  (export APT_CONFIG=$apt/apt.conf
   cd "$fetch" && apt-get update -qq && apt-get source -qq "$package") >&2
  version=$(sed -n 's/^Version: //p' "$fetch/${package}_"*.dsc)
  src=$cache/src/$package-$version
  rm -rf "$src"
  mv "$(find "$fetch" -mindepth 1 -maxdepth 1 -type d | head -1)" "$src"
  touch "$src/.complete"
fi
touch "$src/.used"
# The other sources no one used for fx_cache_days days (older ones have no
# .used: their .complete counts).
for old in "$cache"/src/*/.complete; do
  old=${old%/.complete}
  [ -d "$old" ] && [ "$old" != "$src" ] || continue
  mark=$old/.used
  [ -e "$mark" ] || mark=$old/.complete
  [ -z "$(find "$mark" -mmin +$((fx_cache_days * 1440)))" ] || cache_remove "$old"
done
echo "$src"
