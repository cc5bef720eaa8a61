// A small DevTools-protocol client for the page test: a static server on loopback, headless Chromium on
// its software WebGL 2 path, screenshots decoded to RGBA, and real input events. Nothing is downloaded:
// the browser is the machine's (TARN_CHROMIUM, or chromium on PATH).
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync, statSync } from 'node:fs';
import { rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, extname, normalize, sep } from 'node:path';
import { inflateSync } from 'node:zlib';

const contentTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css',
};

// Serves the files of one folder on 127.0.0.1, on a port the system picks; nothing outside the folder.
export function serveFolder(folder) {
  const root = normalize(folder + sep);
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': contentTypes[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve({ server, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

// Decodes a PNG of 8-bit RGB or RGBA, not interlaced (what Chromium's screenshots are), to RGBA.
export function decodePng(bytes) {
  let offset = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const chunk = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = chunk.readUInt32BE(0);
      height = chunk.readUInt32BE(4);
      if (chunk[8] !== 8 || chunk[12] !== 0 || (chunk[9] !== 2 && chunk[9] !== 6))
        throw new Error(`unsupported PNG: depth ${chunk[8]}, colour type ${chunk[9]}, interlace ${chunk[12]}`);
      channels = chunk[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      data.push(chunk);
    }
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = a;
      else if (filter === 2) predictor = b;
      else if (filter === 3) predictor = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    rows.copy(rgba, i * 4, i * channels, i * channels + 3);
    rgba[i * 4 + 3] = channels === 4 ? rows[i * channels + 3] : 255;
  }
  return { width, height, pixels: rgba };
}

export function findChromium() {
  if (process.env.TARN_CHROMIUM) return process.env.TARN_CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(':'))
    for (const name of ['chromium', 'chromium-browser', 'google-chrome'])
      if (dir && existsSync(join(dir, name))) return join(dir, name);
  return null;
}

// Headless Chromium with one page, driven through the DevTools protocol over its WebSocket.
export class Browser {
  static async launch({ width, height }) {
    const executable = findChromium();
    if (!executable) throw new Error('no chromium found: install Debian\'s chromium, or set TARN_CHROMIUM');
    const profile = mkdtempSync(join(tmpdir(), 'tarn-web-'));
    const args = [
      '--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
      '--remote-debugging-port=0', `--user-data-dir=${profile}`, `--window-size=${width},${height}`,
      '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-quic', '--hide-scrollbars', 'about:blank',
    ];
    // Chromium refuses to start as root with its sandbox on; users' runs keep it.
    if (process.getuid?.() === 0) args.unshift('--no-sandbox');
    const child = spawn(executable, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    const browser = new Browser(child, profile);
    const endpoint = await new Promise((resolve, reject) => {
      let text = '';
      const timer = setTimeout(() => reject(new Error(`chromium did not start: ${text.slice(-500)}`)), 30000);
      child.stderr.on('data', (chunk) => {
        text += chunk;
        const match = /DevTools listening on (ws:\/\/\S+)/.exec(text);
        if (match) { clearTimeout(timer); resolve(match[1]); }
      });
      child.once('exit', (code) => { clearTimeout(timer); reject(new Error(`chromium exited (${code}): ${text.slice(-500)}`)); });
    }).catch(async (error) => { await browser.close(); throw error; });
    await browser.connect(endpoint);
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
  }

  async connect(endpoint) {
    this.socket = new WebSocket(endpoint);
    await new Promise((resolve, reject) => {
      this.socket.onopen = resolve;
      this.socket.onerror = () => reject(new Error(`cannot connect to ${endpoint}`));
    });
    this.socket.onmessage = (event) => {
      const message = JSON.parse(event.data);
      if (message.id && this.pending.has(message.id)) {
        const { resolve, reject, method } = this.pending.get(message.id);
        this.pending.delete(message.id);
        if (message.error) reject(new Error(`${method}: ${message.error.message}`));
        else resolve(message.result);
      } else if (message.method) {
        for (const listener of this.listeners) listener(message);
      }
    };
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    ({ sessionId: this.sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true }));
    await this.page('Page.enable');
    await this.page('Runtime.enable');
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    this.socket.send(JSON.stringify({ id, method, params, sessionId }));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject, method }));
  }

  page(method, params = {}) { return this.send(method, params, this.sessionId); }

  // Console lines and uncaught exceptions of the page, for the test's log.
  onConsole(callback) {
    this.listeners.push((message) => {
      if (message.method === 'Runtime.consoleAPICalled')
        callback(message.params.args.map((a) => a.value ?? a.description).join(' '));
      else if (message.method === 'Runtime.exceptionThrown')
        callback(`exception: ${message.params.exceptionDetails.exception?.description ?? message.params.exceptionDetails.text}`);
    });
  }

  async navigate(url) {
    const loaded = new Promise((resolve) => this.listeners.push((m) => m.method === 'Page.loadEventFired' && resolve()));
    await this.page('Page.navigate', { url });
    await loaded;
  }

  async evaluate(expression) {
    const { result, exceptionDetails } = await this.page('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  }

  // Polls a page expression until it is truthy.
  async waitFor(expression, timeoutMs = 30000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.evaluate(expression);
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out waiting for ${expression}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  // The page's size in CSS pixels, and device pixels a CSS pixel (a high-DPI screen has 2).
  async setViewport(width, height, deviceScaleFactor = 1) {
    await this.page('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor, mobile: false });
  }

  // The page as a person sees it: RGBA pixels, and the PNG they came from; of a rectangle of it in CSS
  // pixels ({ x, y, width, height }) in device pixels, when one is given.
  async screenshot(clip) {
    const { data } = await this.page('Page.captureScreenshot', { format: 'png', ...(clip && { clip: { ...clip, scale: 1 } }) });
    const png = Buffer.from(data, 'base64');
    return { ...decodePng(png), png };
  }

  async mouse(type, x, y, { button = 'left', buttons = 0, clickCount = 0, deltaX = 0, deltaY = 0 } = {}) {
    await this.page('Input.dispatchMouseEvent', { type, x, y, button, buttons, clickCount, deltaX, deltaY });
  }

  async click(x, y) {
    await this.mouse('mouseMoved', x, y);
    await this.mouse('mousePressed', x, y, { buttons: 1, clickCount: 1 });
    await this.mouse('mouseReleased', x, y, { clickCount: 1 });
  }

  async drag(fromX, fromY, toX, toY, steps = 10) {
    await this.mouse('mouseMoved', fromX, fromY);
    await this.mouse('mousePressed', fromX, fromY, { buttons: 1, clickCount: 1 });
    for (let i = 1; i <= steps; ++i)
      await this.mouse('mouseMoved', fromX + ((toX - fromX) * i) / steps, fromY + ((toY - fromY) * i) / steps, { buttons: 1 });
    await this.mouse('mouseReleased', toX, toY, { clickCount: 1 });
  }

  async wheel(x, y, deltaY) { await this.mouse('mouseWheel', x, y, { button: 'none', deltaY }); }

  // A key as a person types it: down with its text, then up. A letter, ' ', or a DOM key name such as 'Escape'.
  async key(key) {
    const code = key === ' ' ? 'Space' : key.length === 1 ? `Key${key.toUpperCase()}` : key;
    const text = key.length === 1 ? key : undefined;
    await this.page('Input.dispatchKeyEvent', { type: 'keyDown', key, code, text });
    await this.page('Input.dispatchKeyEvent', { type: 'keyUp', key, code });
  }

  async close() {
    try { this.socket?.close(); } catch { /* already closed */ }
    if (this.child.exitCode === null && this.child.signalCode === null) {
      const exited = new Promise((r) => this.child.once('exit', r));
      this.child.kill('SIGTERM');
      const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    }
    // Chromium's helpers may still be writing into the profile for a moment after it exits.
    await rm(this.profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}
