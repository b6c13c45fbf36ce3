// Lighthouse (npm lighthouse, its command line) on each page of the site in
// headless Chromium with the mobile preset, against the goal: performance,
// accessibility, best practices and SEO each at least 95, total blocking
// time under 200 ms, no layout shift. Run by scripts/test-web.sh, which sets
// FX_SITE, FX_LIGHTHOUSE (the module's folder) and FX_BROWSER_PATH.
//
// Performance and total blocking time are timings: Lighthouse multiplies
// the main thread's tasks as traced by 4 (its simulated phone), so a busy
// machine's stalls move them. A page passes when one of up to
// FX_LIGHTHOUSE_RUNS runs (default 5) meets the whole goal; the other
// figures do not depend on timing, and no run may fall short on them. A page
// whose own work blocks the thread falls short in every run: first, one run
// on a page that is busy for 500 ms after its first paint must fall short
// on blocking time. Each run prints its figures, and a run short of the goal the
// main thread's long tasks and the files they are attributed to. Prints
// "ok - ..." or "not ok - ..." for each, and "lighthouse: N passed, M
// failed" last.
'use strict';

const {execFile} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {serve} = require('./browser');

const pages = ['index.html', 'fadefx.html', 'driftfx.html'];
const runs = Number(process.env.FX_LIGHTHOUSE_RUNS || 5);
const minutes = 3;  // a run's limit
const goal = {performance: 95, accessibility: 95, 'best-practices': 95, seo: 95};
const timed = new Set(['performance', 'tbt']);

function lighthouse(url, work) {
  const profile = fs.mkdtempSync(path.join(work, 'profile-'));
  const report = path.join(work, 'report.json');
  const flags = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 `--user-data-dir=${profile}`];
  const cli = path.join(process.env.FX_LIGHTHOUSE, 'node_modules', 'lighthouse', 'cli', 'index.js');
  return new Promise((resolve, reject) => {
    execFile(process.execPath, [cli, url, '--quiet', '--output=json', `--output-path=${report}`,
                                '--only-categories=performance,accessibility,best-practices,seo',
                                `--chrome-flags=${flags.join(' ')}`],
             {env: {...process.env, CHROME_PATH: process.env.FX_BROWSER_PATH}, timeout: minutes * 60000,
              killSignal: 'SIGKILL'},
             (error, stdout, stderr) => {
               fs.rmSync(profile, {recursive: true, force: true});
               if (error)
                 return reject(new Error(error.killed ? `lighthouse on ${url} hung: ended after ${minutes} minutes`
                                         : `lighthouse on ${url}: ${error.message}\n${stderr}`));
               // FX_LIGHTHOUSE_KEEP: a folder to keep each report in, to read.
               if (process.env.FX_LIGHTHOUSE_KEEP)
                 fs.copyFileSync(report, path.join(process.env.FX_LIGHTHOUSE_KEEP,
                                                   `${url.replace(/\W+/g, '-')}-${Date.now()}.json`));
               resolve(JSON.parse(fs.readFileSync(report, 'utf8')));
             });
  });
}

// The figures of one report, and what in them falls short of the goal.
function figures(report) {
  const scores = Object.fromEntries(Object.values(report.categories).map((c) => [c.id, Math.round(c.score * 100)]));
  const tbt = report.audits['total-blocking-time'].numericValue;
  const cls = report.audits['cumulative-layout-shift'].numericValue;
  const bytes = report.audits['total-byte-weight'].numericValue;
  const short = Object.entries(goal).filter(([id, least]) => !(scores[id] >= least)).map(([id]) => id);
  if (!(tbt < 200))
    short.push('tbt');
  if (cls !== 0)
    short.push('cls');
  const failing = Object.entries(report.audits)
    .filter(([, a]) => a.score !== null && a.score < 1 && ['binary', 'numeric'].includes(a.scoreDisplayMode))
    .map(([id, a]) => `${id}${a.displayValue ? ` (${a.displayValue})` : ''}`);
  // The main thread's long tasks as Lighthouse saw them (before its
  // simulated phone's slowdown), with the file each is attributed to.
  const long = ((report.audits['long-tasks'].details || {}).items || [])
    .map(({url, startTime, duration}) => `${Math.round(duration)} ms at ${Math.round(startTime)} ms `
         + `(${url.replace(/^https?:\/\/[^/]*\//, '')})`);
  const text = `${Object.entries(scores).map(([id, score]) => `${id} ${score}`).join(', ')}; `
    + `total blocking time ${Math.round(tbt)} ms, layout shift ${cls.toFixed(3)}, ${Math.round(bytes / 1024)} KiB`;
  return {short, text, failing, long};
}

// A page that keeps the main thread busy for 500 ms after its first paint
// (where blocking counts): the check must find it short on blocking time.
const busyPage = `<!doctype html><html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1"><title>Busy</title><link rel="icon" href="data:,">
<meta name="description" content="A page that keeps its main thread busy for half a second after its first paint.">
</head><body><h1>Busy</h1><p>This page keeps its main thread busy for half a second after its first paint.</p>
<script>requestAnimationFrame(() => setTimeout(() => { const end = performance.now() + 500;
  while (performance.now() < end); }));
</script></body></html>
`;

(async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'fx-lighthouse-'));
  const served = await serve(process.env.FX_SITE);
  const busy = path.join(work, 'busy');
  fs.mkdirSync(busy);
  fs.writeFileSync(path.join(busy, 'index.html'), busyPage);
  const servedBusy = await serve(busy);
  let passed = 0;
  let failed = 0;
  const count = (ok, what) => {
    console.log(`${ok ? 'ok' : 'not ok'} - ${what}`);
    if (ok)
      passed += 1;
    else
      failed += 1;
  };
  try {
    // The check itself: one run on the busy page.
    const bad = figures(await lighthouse(servedBusy.origin, work));
    console.log(`lighthouse busy page: ${bad.text}; long tasks: ${bad.long.join(', ') || 'none'}`);
    count(bad.short.includes('tbt'), 'lighthouse finds a page that blocks its thread 500 ms short on blocking time');
    for (const page of pages) {
      let ok = false;
      let steady = true;
      for (let run = 1; run <= runs && !ok && steady; ++run) {
        const {short, text, failing, long} = figures(await lighthouse(served.origin + page, work));
        ok = short.length === 0;
        steady = short.every((what) => timed.has(what));
        console.log(`lighthouse ${page}, run ${run} (load ${os.loadavg()[0].toFixed(1)}): ${text}`
                    + `${ok ? '' : `; short of the goal: ${short.join(', ')}`}`);
        if (!ok)
          console.log(`  audits below full marks: ${failing.join('; ')}\n  long tasks: ${long.join(', ') || 'none'}`);
      }
      count(ok, `lighthouse ${page}`);
    }
  } finally {
    served.server.close();
    servedBusy.server.close();
    fs.rmSync(work, {recursive: true, force: true});
  }
  console.log(`lighthouse: ${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
