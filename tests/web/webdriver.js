// WebKitGTK for the browser tests: its MiniBrowser driven through
// WebKitWebDriver by selenium-webdriver, behind the part of puppeteer's
// interface that the tests and the measurements use, so that they run
// unchanged in it. One Xvfb of its own serves the browser's whole run.
//
// Where WebDriver has no counterpart, the nearest equivalent:
// - A script to run in every new document (evaluateOnNewDocument): the test
//   server puts it, as an inline script, at the start of every page's head
//   (iframes included), before the page's own scripts.
// - The page's console errors and warnings, its uncaught errors and
//   unhandled rejections and the loads that failed: that same script
//   collects them in the page, and the server records the requests it
//   answered with an error; page.close() hands both to the 'console',
//   'pageerror', 'requestfailed' and 'response' listeners.
// - Downloads go to the folder that the browser's user directories name
//   (XDG_DOWNLOAD_DIR), written into its own configuration folder.
'use strict';

const {spawn} = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const {Builder, By, Key} = require('selenium-webdriver');
const {DriverService} = require('selenium-webdriver/remote');
const {findFreePort} = require('selenium-webdriver/net/portprober');

// Runs first in every document: collects what puppeteer would report, in
// the top document's window.fxReported (a frame's go there too).
function reporter() {
  const reported = window.top.fxReported || (window.top.fxReported = []);
  for (const [method, type] of [['error', 'error'], ['warn', 'warn']]) {
    const original = console[method];
    console[method] = (...args) => {
      reported.push({kind: 'console', type, text: args.map(String).join(' ')});
      original.apply(console, args);
    };
  }
  addEventListener('error', (event) => {
    if (event.target === window)
      reported.push({kind: 'pageerror', text: event.message});
    else  // a script, style sheet or picture that did not load
      reported.push({kind: 'requestfailed', text: event.target.src || event.target.href || String(event.target)});
  }, true);
  addEventListener('unhandledrejection', (event) => {
    reported.push({kind: 'pageerror', text: String(event.reason && event.reason.message || event.reason)});
  });
}

// Runs `source` (a function's text) with `args` in the top document or in
// its iframe number `frame`, and waits for the promise it gives, if any.
// WebDriver gives undefined as null: the value comes wrapped.
const inRealm = 'const [frame, source, args, done] = arguments;'
  + ' const realm = frame < 0 ? window : document.querySelectorAll("iframe")[frame].contentWindow;'
  + ' Promise.resolve().then(() => realm.eval("(" + source + ")").apply(null, args)).then('
  + '   (value) => done(value === undefined ? {undefined: true} : {value}), (error) => done({error: String(error)}));';

// Polls `source` with `args` in the realm until it gives a truthy value or
// `timeout` ms pass.
const waitInRealm = 'const [frame, source, args, timeout, done] = arguments;'
  + ' const realm = frame < 0 ? window : document.querySelectorAll("iframe")[frame].contentWindow;'
  + ' const condition = realm.eval("(" + source + ")"); const end = Date.now() + timeout;'
  + ' (function poll() { let value; try { value = condition.apply(null, args); } catch (error) { return done({error: String(error)}); }'
  + '   if (value) return done({value}); if (Date.now() > end) return done({error: "timed out after " + timeout + " ms"});'
  + '   setTimeout(poll, 10); })();';

class Realm {
  constructor(driver, frame) {
    this.driver = driver;
    this.frame = frame;
  }

  async evaluate(fn, ...args) {
    const {value, error} = await this.driver.executeAsyncScript(inRealm, this.frame, String(fn), args);
    if (error)
      throw new Error(`evaluate ${fn}: ${error}`);
    return value;
  }

  async waitForFunction(fn, {timeout = 30000} = {}, ...args) {
    const {value, error} = await this.driver.executeAsyncScript(waitInRealm, this.frame, String(fn), args, timeout);
    if (error)
      throw new Error(`waitForFunction ${fn}: ${error}`);
    return value;
  }
}

const keys = {Enter: Key.ENTER, Escape: Key.ESCAPE};

class Page extends Realm {
  constructor(browser) {
    super(browser.driver, -1);
    this.browser = browser;
    this.listeners = {};
    this.framesNow = [];
    this.failuresBefore = browser.served.failures.length;
    this.keyboard = {
      press: (name) => this.driver.actions().keyDown(keys[name] || name).keyUp(keys[name] || name).perform(),
    };
    this.mouse = {
      down: () => this.driver.actions().press().perform(),
      up: () => this.driver.actions().release().perform(),
    };
  }

  on(event, listener) {
    (this.listeners[event] = this.listeners[event] || []).push(listener);
  }

  emit(event, value) {
    for (const listener of this.listeners[event] || [])
      listener(value);
  }

  async evaluateOnNewDocument(fn, ...args) {
    this.browser.served.prelude = `(${reporter})();\n(${fn})(...${JSON.stringify(args)});`;
  }

  async goto(address) {
    await this.driver.get(address);
    const urls = await this.driver.executeScript(
      'return Array.from(document.querySelectorAll("iframe"), (frame) => frame.contentWindow.location.href)');
    this.framesNow = urls.map((url, i) => Object.assign(new Realm(this.driver, i), {url: () => url}));
  }

  frames() {
    return this.framesNow;
  }

  async $(selector) {
    const [element] = await this.driver.findElements(By.css(selector));
    return element ? {uploadFile: (...files) => element.sendKeys(files.join('\n'))} : null;
  }

  $$eval(selector, fn) {
    return this.evaluate(`(selector) => (${fn})(Array.from(document.querySelectorAll(selector)))`, selector);
  }

  waitForSelector(selector, options) {
    return this.waitForFunction((s) => document.querySelector(s) !== null, options, selector);
  }

  async click(selector) {
    await this.driver.findElement(By.css(selector)).click();
  }

  async hover(selector) {
    await this.driver.actions().move({origin: await this.driver.findElement(By.css(selector))}).perform();
  }

  // Hands over what the page reported, then closes its window.
  async close() {
    const reported = await this.driver.executeScript('return window.fxReported || []');
    for (const {kind, type, text} of reported) {
      if (kind === 'console')
        this.emit('console', {type: () => type, text: () => text});
      else if (kind === 'pageerror')
        this.emit('pageerror', new Error(text));
      else
        this.emit('requestfailed', {url: () => text});
    }
    for (const {status, url} of this.browser.served.failures.slice(this.failuresBefore))
      this.emit('response', {status: () => status, url: () => url});
    await this.driver.close();
    await this.driver.switchTo().window(this.browser.home);
  }
}

// Starts Xvfb on a display number it chooses itself: gives the process and
// the display.
async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                     {stdio: ['ignore', 'ignore', 'inherit', 'pipe']});
  const display = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (data) => {
      text += data;
      if (text.endsWith('\n'))
        resolve(`:${text.trim()}`);
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended with status ${code}`)));
  });
  return {xvfb, display};
}

// MiniBrowser (`executablePath`) with its home, configuration and data in
// `profile`, saving downloads into `downloads`, on pages of `served` (the
// tests' server, tests/web/browser.js).
async function launch(executablePath, profile, downloads, served) {
  const config = path.join(profile, 'config');
  fs.mkdirSync(config, {recursive: true});
  fs.writeFileSync(path.join(config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads || profile}"\n`);
  const {xvfb, display} = await startXvfb();
  const port = await findFreePort();
  const service = new DriverService('WebKitWebDriver', {
    port, args: [`--port=${port}`], hostname: '127.0.0.1', loopback: true,
    // Without compositing: on an X server without a GPU, compositing draws
    // every frame through software GL, which doubles the run's time; the
    // page's scripts, canvas and events are the same either way (as
    // Chromium's --disable-gpu).
    env: {...process.env, DISPLAY: display, HOME: profile, XDG_CONFIG_HOME: config, XDG_CACHE_HOME: path.join(profile, 'cache'),
          XDG_DATA_HOME: path.join(profile, 'data'), WEBKIT_DISABLE_COMPOSITING_MODE: '1'},
  });
  let driver;
  try {
    driver = await new Builder().usingServer(await service.start()).withCapabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': {binary: executablePath, args: ['--automation']},
    }).build();
    // The page's own waits (waitForFunction) time out first.
    await driver.manage().setTimeouts({script: 600000});
  } catch (error) {
    await service.kill();
    xvfb.kill();
    throw error;
  }
  const browser = {
    driver, served, home: await driver.getWindowHandle(),
    async newPage() {
      served.prelude = `(${reporter})();`;
      await driver.switchTo().newWindow('window');
      return new Page(browser);
    },
    async close() {
      await driver.quit();
      await service.kill();
      xvfb.kill();
    },
  };
  return browser;
}

module.exports = {launch};
