#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a
# bounded time: bash scripts/fuzz.sh [seconds per target, default 20]
# The seed corpora in fuzz/corpus/ are only read; what the fuzzer finds goes
# to build-fuzz/corpus/, crashes to build-fuzz/artifacts/. Any crash, leak or
# sanitizer report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sdl.sh
seconds=${1:-20}
bash scripts/deps.sh clang libclang-rt-dev

# fuzz/ is a CMake project of its own, with its own preset.
(cd fuzz && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$(nproc)")

# target, seed corpus, SDL implementation (classic, compat, or - for none)
runs=(
  "fuzz_font font classic"
  "fuzz_picture picture classic"
  "fuzz_picture picture compat"
  "fuzz_bdf bdf -"
  "fuzz_sheet sheet -"
)

mkdir -p build-fuzz/artifacts
for entry in "${runs[@]}"; do
  read -r target seeds sdl <<<"$entry"
  work=build-fuzz/corpus/$seeds
  mkdir -p "$work"
  [ "$sdl" = - ] && against="" || against=" against $sdl SDL"
  log=build-fuzz/$target${against:+-$sdl}.log
  echo "=== fuzzing $target for ${seconds}s$against"
  # A run that outlasts its time by 2 minutes hangs: ended there and named.
  status=0
  with_sdl "${sdl/#-/classic}" timeout -k 10 $((seconds + 120)) "build-fuzz/$target" -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/ "$work" "fuzz/corpus/$seeds" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
      echo "=== $target hung$against: ended at its time limit of $((seconds + 120)) s (log: $log)"
    else
      echo "=== $target found a fault$against (log: $log)"
    fi
    exit 1
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units' "$log" || tail -n 3 "$log"
done
