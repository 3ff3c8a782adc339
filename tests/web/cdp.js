// A small client of the DevTools protocol for the browser test: starts
// Debian's chromium headless with --remote-debugging-pipe and talks to it
// over file descriptors 3 (commands) and 4 (replies and events), one JSON
// message each, ended by a NUL byte. Needs nothing beyond node itself.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const CHROMIUM_FLAGS = [
  '--headless',
  // Running as root, as CI does, needs these two.
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--no-default-browser-check',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-dev-shm-usage',
  '--remote-debugging-pipe',
];

class Browser {
  static launch({ chromium = '/usr/bin/chromium', width = 1280, height = 900 } = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'diffweld-chromium-'));
    const args = [...CHROMIUM_FLAGS, '--user-data-dir=' + profile, `--window-size=${width},${height}`, 'about:blank'];
    const proc = spawn(chromium, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    return new Browser(proc, profile);
  }

  constructor(proc, profile) {
    this.proc = proc;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.stderr = '';
    this.exited = false;
    let buffered = Buffer.alloc(0);
    proc.stdio[4].on('data', (data) => {
      buffered = Buffer.concat([buffered, data]);
      let end;
      while ((end = buffered.indexOf(0)) >= 0) {
        const message = JSON.parse(buffered.subarray(0, end).toString('utf8'));
        buffered = buffered.subarray(end + 1);
        this.dispatch(message);
      }
    });
    proc.stderr.on('data', (d) => {
      this.stderr = (this.stderr + d.toString()).slice(-8000);
    });
    proc.on('exit', (code, signal) => {
      this.exited = true;
      for (const { reject } of this.pending.values())
        reject(new Error(`chromium ended (${code ?? signal}) before answering:\n${this.stderr}`));
      this.pending.clear();
    });
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const waiter = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (!waiter) return;
      if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message} ${message.error.data || ''}`));
      else waiter.resolve(message.result);
      return;
    }
    for (const l of this.listeners.slice()) l(message);
  }

  send(method, params = {}, sessionId = undefined) {
    if (this.exited) return Promise.reject(new Error('chromium is not running:\n' + this.stderr));
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.proc.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  // Resolves with the first event of `method` that `match` accepts.
  waitFor(method, match = () => true, timeoutMs = 30000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.listeners = this.listeners.filter((l) => l !== listener);
        reject(new Error(`no ${method} within ${timeoutMs} ms`));
      }, timeoutMs);
      const listener = (m) => {
        if (m.method !== method || !match(m.params, m)) return;
        clearTimeout(timer);
        this.listeners = this.listeners.filter((l) => l !== listener);
        resolve(m.params);
      };
      this.listeners.push(listener);
    });
  }

  async newPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId, targetId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    return page;
  }

  async close() {
    if (!this.exited) {
      const gone = new Promise((resolve) => this.proc.once('exit', resolve));
      this.send('Browser.close').catch(() => {});
      const timer = setTimeout(() => this.proc.kill('SIGKILL'), 5000);
      await gone;
      clearTimeout(timer);
    }
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  waitFor(method, match = () => true, timeoutMs = 30000) {
    return this.browser.waitFor(method, (p, m) => m.sessionId === this.sessionId && match(p), timeoutMs);
  }

  async close() {
    await this.browser.send('Target.closeTarget', { targetId: this.targetId });
  }

  async goto(url) {
    const loaded = this.waitFor('Page.loadEventFired');
    const { errorText } = await this.send('Page.navigate', { url });
    if (errorText) throw new Error(`${url}: ${errorText}`);
    await loaded;
  }

  // The value of a JavaScript expression in the page (promises awaited).
  async evaluate(expression) {
    const r = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) {
      const d = r.exceptionDetails;
      throw new Error(`in page: ${d.exception ? d.exception.description : d.text}\n  for: ${expression}`);
    }
    return r.result.value;
  }

  async element(selector) {
    const r = await this.send('Runtime.evaluate', { expression: `document.querySelector(${JSON.stringify(selector)})` });
    if (!r.result.objectId) throw new Error(`no element ${selector}`);
    return r.result.objectId;
  }

  // Chooses files in an <input type=file>, as the file dialog would.
  async chooseFiles(selector, paths) {
    const objectId = await this.element(selector);
    await this.send('DOM.setFileInputFiles', { objectId, files: paths });
  }

  async press(key) {
    const keys = {
      Enter: { code: 'Enter', windowsVirtualKeyCode: 13, text: '\r' },
      ' ': { code: 'Space', windowsVirtualKeyCode: 32, text: ' ' },
      Tab: { code: 'Tab', windowsVirtualKeyCode: 9 },
      Backspace: { code: 'Backspace', windowsVirtualKeyCode: 8 },
      ArrowLeft: { code: 'ArrowLeft', windowsVirtualKeyCode: 37 },
      ArrowUp: { code: 'ArrowUp', windowsVirtualKeyCode: 38 },
      ArrowRight: { code: 'ArrowRight', windowsVirtualKeyCode: 39 },
      ArrowDown: { code: 'ArrowDown', windowsVirtualKeyCode: 40 },
    };
    const k = keys[key];
    await this.send('Input.dispatchKeyEvent', { type: 'keyDown', key, ...k });
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', key, code: k.code, windowsVirtualKeyCode: k.windowsVirtualKeyCode });
  }

  async focus(selector) {
    await this.evaluate(`(() => { const e = document.querySelector(${JSON.stringify(selector)}); e.focus(); return document.activeElement === e; })()`);
  }

  // Replaces a text field's value by typing, as a person would.
  async type(selector, text) {
    await this.evaluate(`document.querySelector(${JSON.stringify(selector)}).select()`);
    await this.focus(selector);
    await this.evaluate(`document.querySelector(${JSON.stringify(selector)}).select()`);
    if (text === '') await this.press('Backspace');
    else await this.send('Input.insertText', { text });
  }

  async until(expression, timeoutMs = 60000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const v = await this.evaluate(expression);
      if (v) return v;
      if (Date.now() > end) throw new Error(`timed out waiting for ${expression}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  // The whole page, or the part `clip` ({ x, y, width, height, scale }) of it.
  async screenshot(file, clip = undefined) {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png', captureBeyondViewport: true, ...(clip ? { clip } : {}) });
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
  }
}

module.exports = { Browser, Page };
