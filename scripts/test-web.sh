#!/usr/bin/env bash
# The browser tests: both programs' pages in headless Chromium and then in
# headless Firefox, driven by puppeteer-core (tests/web/web_test.js), against
# the native recorder, the desktop driftfx and run.sh. Installs what they
# need (emscripten, chromium, firefox-esr, the npm module in the cache),
# builds the site (scripts/web.sh) and the native programs they compare
# with, and ends with "web tests: N passed, M failed" for both browsers
# together. With --measure it measures instead (download sizes, frame rates
# paced and unpaced, the visitor's large photos; tests/web/measure.js).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh emscripten chromium firefox-esr
command -v npm >/dev/null || bash scripts/deps.sh npm

puppeteer=puppeteer-core@24.43.1
modules=${FX_CACHE:-/var/cache/pixelfx}/npm-${puppeteer/@/-}
if [ ! -f "$modules/.complete" ]; then
  echo "Installing $puppeteer into $modules"
  rm -rf "$modules"
  mkdir -p "$modules"
  npm install --prefix "$modules" --no-audit --no-fund --no-save --loglevel=error "$puppeteer"
  touch "$modules/.complete"
fi

bash scripts/web.sh
cmake --build build -j 2 --target recorder driftfx fxhook

export NODE_PATH=$modules/node_modules
export FX_SITE=$PWD/build-web/site FX_RUN=$PWD/build/run
export FX_RECORDER=$PWD/build/tools/recorder/recorder FX_DRIFTFX=$PWD/build/driftfx/driftfx
export FX_HOOK=$PWD/build/tests/libfxhook.so
if [ "${1:-}" = --measure ]; then
  FX_BROWSER=chromium FX_BROWSER_PATH=$(command -v chromium) exec node tests/web/measure.js
fi

# Each browser's TAP log stays in the build folder, to read after a failure.
status=0 passed=0 failed=0
for browser in chromium firefox-esr; do
  echo "=== the browser tests in $browser"
  log=build-web/web-tests-$browser.tap
  FX_BROWSER=${browser%-esr} FX_BROWSER_PATH=$(command -v "$browser") \
    node --test --test-reporter=tap tests/web/web_test.js | tee "$log" || status=$?
  pass=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$log")
  fail=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$log")
  echo "$browser: ${pass:-0} passed, ${fail:-1} failed"
  passed=$((passed + ${pass:-0})) failed=$((failed + ${fail:-1}))
done
echo "web tests: $passed passed, $failed failed"
exit "$status"
