// What the browser tests and the measurements share: a static server for
// the site on the loopback address, and the headless browsers.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream',
};

// Serves the files under `root` on 127.0.0.1 at a free port; gives the
// server and its address.
async function serve(root) {
  root = path.resolve(root);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(root, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {server, origin: `http://127.0.0.1:${server.address().port}/`};
}

// Headless Chromium (puppeteer's own protocol) or Firefox (WebDriver BiDi)
// with a profile of its own in `profile`, nothing that reaches out of the
// machine, and downloads saved without asking into `downloads`, where given
// (Chromium takes that folder per page instead, see the tests).
function launch(kind, executablePath, profile, downloads) {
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
