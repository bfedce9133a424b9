// A small client of Chromium's DevTools protocol over --remote-debugging-pipe: no
// WebSocket, no browser download, nothing from npm. Messages are JSON, each ended by a
// NUL byte; Chromium reads commands on its descriptor 3 and writes replies on 4.
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

class Browser {
  constructor(chromium, {width = 1280, height = 960} = {}) {
    this.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'retrace-chromium-'));
    this.process = spawn(chromium, [
      '--headless=new', '--remote-debugging-pipe', '--no-sandbox', '--no-first-run',
      '--no-default-browser-check', '--disable-extensions', '--disable-background-networking',
      '--mute-audio', `--window-size=${width},${height}`, `--user-data-dir=${this.profile}`,
      'about:blank',
    ], {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
    this.stderr = '';
    this.process.stderr.on('data', (chunk) => { this.stderr += chunk; });
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = [];
    let pending = Buffer.alloc(0);
    this.process.stdio[4].on('data', (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      for (let end = pending.indexOf(0); end >= 0; end = pending.indexOf(0)) {
        const message = JSON.parse(pending.subarray(0, end).toString('utf8'));
        pending = pending.subarray(end + 1);
        this.receive(message);
      }
    });
    this.exited = new Promise((resolve) => this.process.on('exit', resolve));
  }

  receive(message) {
    if (message.id !== undefined) {
      const call = this.waiting.get(message.id);
      this.waiting.delete(message.id);
      if (message.error) {
        call.reject(new Error(`${call.method}: ${message.error.message}`));
      } else {
        call.resolve(message.result);
      }
    } else {
      for (const listener of this.listeners) listener(message);
    }
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = {id, method, params};
    if (sessionId) message.sessionId = sessionId;
    this.process.stdio[3].write(JSON.stringify(message) + '\0');
    return new Promise((resolve, reject) => this.waiting.set(id, {resolve, reject, method}));
  }

  on(listener) {
    this.listeners.push(listener);
  }

  // The errors any page reports from now on (exceptions, console.error, the browser's own
  // log), as one line each; Runtime and Log must be enabled on the page.
  collectErrors() {
    const errors = [];
    this.on((message) => {
      if (message.method === 'Runtime.exceptionThrown') errors.push(message.params.exceptionDetails.exception?.description ?? message.params.exceptionDetails.text);
      if (message.method === 'Runtime.consoleAPICalled' && message.params.type === 'error') errors.push(message.params.args.map((arg) => arg.value ?? arg.description).join(' '));
      if (message.method === 'Log.entryAdded' && message.params.entry.level === 'error') errors.push(message.params.entry.text);
    });
    return errors;
  }

  // A page of its own, its session attached; events of the page reach the listeners.
  async openPage() {
    const {targetId} = await this.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
    return new Page(this, sessionId);
  }

  async close() {
    this.send('Browser.close').catch(() => {});
    const timer = setTimeout(() => this.process.kill('SIGKILL'), 5000);
    await this.exited;
    clearTimeout(timer);
    fs.rmSync(this.profile, {recursive: true, force: true});
  }
}

class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  // `contextId`: a frame's own context (Runtime.executionContextCreated), else the page's.
  async evaluate(expression, contextId = undefined) {
    const reply = await this.send('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true, contextId});
    if (reply.exceptionDetails) throw new Error(`in the page: ${reply.exceptionDetails.exception?.description ?? reply.exceptionDetails.text}`);
    return reply.result.value;
  }

  // Polls `expression` until it is true, for up to timeoutMs.
  async waitFor(expression, timeoutMs, what, contextId = undefined) {
    const start = Date.now();
    while (!(await this.evaluate(expression, contextId))) {
      if (Date.now() - start > timeoutMs) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  // A key pressed and released as a keyboard would send it.
  async press(code, key, keyCode) {
    for (const type of ['keyDown', 'keyUp']) {
      await this.send('Input.dispatchKeyEvent', {
        type, code, key, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode,
        text: type === 'keyDown' && key.length === 1 ? key : undefined,
      });
    }
  }

  // One finger down at (x, y) in CSS pixels, or lifted.
  async touch(type, x, y) {
    await this.send('Input.dispatchTouchEvent', {type, touchPoints: type === 'touchEnd' ? [] : [{x, y}]});
  }

  async click(x, y) {
    for (const type of ['mousePressed', 'mouseReleased'])
      await this.send('Input.dispatchMouseEvent', {type, x, y, button: 'left', clickCount: 1});
  }
}

module.exports = {Browser};
