// What the browser tests and the measurements share: a static server for
// the site on the loopback address, and the browsers: headless Chromium and
// Firefox through puppeteer-core, WebKitGTK through its WebDriver
// (webdriver.js).
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png', '.webp': 'image/webp',
  '.webmanifest': 'application/manifest+json',
};

// Serves the files under `root` on 127.0.0.1 at a free port. Gives the
// server, its address, the requests it answered with an error (`failures`,
// {status, url} each) and `prelude`: a script that, where set, it puts at the
// start of every page's head (WebKitGTK's stand-in for a script run in every
// new document; pages are then never cached). A server given `like` takes
// that server's prelude, as the tests' browser sets it there.
async function serve(root, like = null) {
  root = path.resolve(root);
  const served = {failures: [], prelude: ''};
  const prelude = () => (like || served).prelude;
  const fail = (request, response, status) => {
    served.failures.push({status, url: served.origin + request.url.replace(/^\//, '')});
    response.writeHead(status).end();
  };
  served.server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(root, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile())
      return fail(request, response, 404);
    const type = types[path.extname(file)] || 'application/octet-stream';
    if (type === 'text/html' && prelude()) {
      const page = fs.readFileSync(file, 'utf8').replace(/<head>/i, (head) => `${head}<script>${prelude()}</script>`);
      response.writeHead(200, {'Content-Type': type, 'Cache-Control': 'no-store'}).end(page);
      return;
    }
    response.writeHead(200, {'Content-Type': type});
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => served.server.listen(0, '127.0.0.1', resolve));
  served.origin = `http://127.0.0.1:${served.server.address().port}/`;
  return served;
}

// Headless Chromium (puppeteer's own protocol), Firefox (WebDriver BiDi) or
// WebKitGTK's MiniBrowser (its WebDriver, on pages of `served`) with a
// profile of its own in `profile`, nothing that reaches out of the machine,
// and downloads saved without asking into `downloads`, where given (Chromium
// takes that folder per page instead, see the tests).
function launch(kind, executablePath, profile, downloads, served) {
  if (kind === 'webkit')
    return require('./webdriver').launch(executablePath, profile, downloads, served);
  if (kind === 'firefox') {
    fs.mkdirSync(profile, {recursive: true});
    return puppeteer.launch({
      browser: 'firefox', protocol: 'webDriverBiDi', executablePath, headless: true, userDataDir: profile,
      extraPrefsFirefox: {
        'browser.download.dir': downloads || profile, 'browser.download.folderList': 2,
        'browser.download.useDownloadDir': true, 'browser.download.always_ask_before_handling_new_types': false,
        'network.captive-portal-service.enabled': false, 'network.connectivity-service.enabled': false,
        'browser.safebrowsing.update.enabled': false, 'app.normandy.enabled': false,
        'datareporting.policy.dataSubmissionEnabled': false, 'toolkit.telemetry.enabled': false,
      },
    });
  }
  return puppeteer.launch({
    executablePath,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           `--user-data-dir=${profile}`],
  });
}

module.exports = {serve, launch};
