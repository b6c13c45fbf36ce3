#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a
# bounded time, as many at once as there are cores:
#   bash scripts/fuzz.sh [seconds per target, default 20]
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

# One bounded run; its exit status goes to LOG.status. A run that outlasts
# its time by 2 minutes hangs: ended there (status 124 or 137).
fuzz_one() {
  local target=$1 seeds=$2 sdl=$3 log=$4 work=build-fuzz/corpus/$2 status=0
  mkdir -p "$work"
  with_sdl "${sdl/#-/classic}" timeout -k 10 $((seconds + 120)) "build-fuzz/$target" -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/ "$work" "fuzz/corpus/$seeds" >"$log" 2>&1 || status=$?
  echo "$status" >"$log.status"
}

# Each fuzzer runs on one core: as many at once as there are cores,
# reported in order once all have ended. Two runs may share a corpus folder:
# libFuzzer only adds files to it, each named by its content's hash.
lanes=$(nproc)
logs=()
for entry in "${runs[@]}"; do
  read -r target seeds sdl <<<"$entry"
  [ "$sdl" = - ] && log=build-fuzz/$target.log || log=build-fuzz/$target-$sdl.log
  rm -f "$log.status"
  logs+=("$log")
  while [ "$(jobs -rp | wc -l)" -ge "$lanes" ]; do wait -n || true; done
  fuzz_one "$target" "$seeds" "$sdl" "$log" &
done
wait

for i in "${!runs[@]}"; do
  read -r target seeds sdl <<<"${runs[$i]}"
  log=${logs[$i]}
  [ "$sdl" = - ] && against="" || against=" against $sdl SDL"
  echo "=== fuzzing $target for ${seconds}s$against"
  status=$(cat "$log.status" 2>/dev/null || echo 1)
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
