#!/usr/bin/env bash
# The browser tests: both programs' pages in headless Chromium, headless
# Firefox (both driven by puppeteer-core) and WebKitGTK's MiniBrowser (driven
# through WebKitWebDriver by selenium-webdriver, under an Xvfb of its own),
# the same tests (tests/web/web_test.js) in each, against the native
# recorder, the desktop driftfx and run.sh. Installs what they need
# (emscripten, the browsers, the WebKitGTK driver, the npm modules in the
# cache), builds the site (scripts/web.sh) and the native programs they
# compare with, and prints each browser's count and, last, "web tests: N
# passed, M failed" for all three together (", K skipped" after it when
# tests were skipped). With --lighthouse it runs Lighthouse on each page in
# Chromium instead (tests/web/lighthouse.js, the mobile preset), fails where
# a page falls short of the goal, and ends with "lighthouse: N passed, M
# failed" (scripts/test.sh runs it so). With --measure [BROWSER] it
# measures instead, in Chromium or the browser named (chromium, firefox,
# webkit): download sizes, frame rates paced and unpaced, the visitor's large
# photos (tests/web/measure.js).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh emscripten chromium firefox-esr webkit2gtk-driver
command -v npm >/dev/null || bash scripts/deps.sh npm

# The npm modules, made once in the cache (scripts/cache.sh).
npm_modules=(puppeteer-core@24.43.1 selenium-webdriver@4.46.0)
install_modules() {
  echo "Installing ${npm_modules[*]} into $2"
  npm install --prefix "$1" --no-audit --no-fund --no-save --loglevel=error "${npm_modules[@]}"
}
source scripts/cache.sh
cache_entry "npm-$(IFS=-; echo "${npm_modules[*]/@/-}")" install_modules
modules=$cached
# Lighthouse apart: it is large, and its version moves on its own.
npm_modules=(lighthouse@12.2.3)
cache_entry npm-lighthouse-12.2.3 install_modules
lighthouse=$cached

bash scripts/web.sh
cmake --build build -j 2 --target recorder driftfx fxhook

export NODE_PATH=$modules/node_modules
export FX_SITE=$PWD/build-web/site FX_RUN=$PWD/build/run
export FX_RECORDER=$PWD/build/tools/recorder/recorder FX_DRIFTFX=$PWD/build/driftfx/driftfx
export FX_HOOK=$PWD/build/tests/libfxhook.so
declare -A executables=(
  [chromium]=$(command -v chromium) [firefox]=$(command -v firefox-esr)
  [webkit]=$(dpkg -L libwebkit2gtk-4.1-0 | grep '/MiniBrowser$')
)
if [ "${1:-}" = --lighthouse ]; then
  # Up to 10 runs of at most 3 minutes each (lighthouse.js).
  FX_LIGHTHOUSE=$lighthouse FX_BROWSER_PATH=${executables[chromium]} \
    exec timeout -k 10 1800 node tests/web/lighthouse.js
fi
if [ "${1:-}" = --measure ]; then
  browser=${2:-chromium}
  FX_BROWSER=$browser FX_BROWSER_PATH=${executables[$browser]} exec node tests/web/measure.js
fi

# Each browser's TAP log stays in the build folder, to read after a failure.
status=0 passed=0 failed=0 skipped=0
for browser in chromium firefox webkit; do
  echo "=== the browser tests in $browser"
  log=build-web/web-tests-$browser.tap
  FX_BROWSER=$browser FX_BROWSER_PATH=${executables[$browser]} \
    node --test --test-reporter=tap tests/web/web_test.js | tee "$log" || status=$?
  pass=$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$log")
  fail=$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$log")
  skip=$(sed -n 's/^# skipped \([0-9]*\)$/\1/p' "$log")
  echo "$browser: ${pass:-0} passed, ${fail:-1} failed, ${skip:-0} skipped"
  passed=$((passed + ${pass:-0})) failed=$((failed + ${fail:-1})) skipped=$((skipped + ${skip:-0}))
done
echo "web tests: $passed passed, $failed failed$([ "$skipped" -eq 0 ] || echo ", $skipped skipped")"
exit "$status"
