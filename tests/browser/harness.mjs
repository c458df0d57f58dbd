// The browser tests' harness: `kostka server` serving the browser build, headless Chromium
// with a touch screen (puppeteer-core), touches sent as the browser's own touch events, and
// the game read through its query hook (kostka_query: the scenario runner's query language).
import { spawn } from 'node:child_process';
import { existsSync, accessSync, constants } from 'node:fs';
import { createRequire } from 'node:module';
import { inflateSync } from 'node:zlib';
import path from 'node:path';

export const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
export const webBuild = process.env.KOSTKA_WEB_BUILD || path.join(root, 'build/web');
export const binary = process.env.KOSTKA_BINARY || path.join(root, 'build/release/src/app/kostka');
// puppeteer-core lives outside the source tree (./kostka web installs it there).
const modules = process.env.KOSTKA_BROWSER_MODULES || path.join(root, 'build/browser-tests');
const loadPuppeteer = () => createRequire(path.join(modules, 'package.json'))('puppeteer-core');

export function findChromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      try {
        accessSync(file, constants.X_OK);
        return file;
      } catch {}
    }
  }
  return null;
}

// `kostka server` on free ports, serving the browser build; resolves with the page's address
// and the room port once it says so.
export function startServer(extra = []) {
  const args = ['server', '--http-port', '0', '--room-port', '0', '--chat-port', '0',
                '--threads', '2', '--web', webBuild, ...extra];
  const child = spawn(binary, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('kostka server did not start: ' + out)), 15000);
    const seen = (chunk) => {
      out += chunk;
      const page = out.match(/the game in the browser at (http:\/\/\S+)/);
      const room = out.match(/room service on [^:]+:(\d+)/);
      if (page && room) {
        clearTimeout(timer);
        resolve({ child, url: page[1], roomPort: Number(room[1]), log: () => out });
      }
    };
    child.stdout.on('data', seen);
    child.stderr.on('data', seen);
    child.on('exit', (code) => reject(new Error(`kostka server exited (${code}): ${out}`)));
  });
}

export async function launchBrowser() {
  const args = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required'];
  // Chromium's sandbox cannot run as root; as anyone else it stays on.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return loadPuppeteer().launch({ executablePath: findChromium(), headless: 'new', args });
}

// A landscape phone screen with touch.
export const phone = { width: 844, height: 390 };

export async function openGame(browser, url, screen = phone) {
  const page = await browser.newPage();
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push('page error: ' + e.message));
  await page.setViewport({ ...screen, hasTouch: true, isMobile: true, isLandscape: true,
                           deviceScaleFactor: 1 });
  const started = Date.now();
  await page.goto(url);
  await page.waitForFunction('window.Module && Module.kostkaReady === true', { timeout: 60000 });
  const game = new Game(page, log);
  game.startupMs = Date.now() - started;
  return game;
}

export class Game {
  constructor(page, log) {
    this.page = page;
    this.log = log;
    this.cdp = null;
  }

  async query(text) {
    const answer = await this.page.evaluate(
        (q) => Module.ccall('kostka_query', 'string', ['string'], [q]), text);
    const parsed = JSON.parse(answer);
    if (parsed.error) throw new Error(`query '${text}': ${parsed.error}`);
    return parsed.value;
  }

  // Polls a query until `holds(value)`; fails with the last value after `seconds`.
  async until(text, holds, seconds = 20) {
    const end = Date.now() + seconds * 1000;
    let value;
    for (;;) {
      value = await this.query(text);
      if (holds(value)) return value;
      if (Date.now() > end)
        throw new Error(`'${text}' did not come true in ${seconds} s; last ${JSON.stringify(value)}\n` +
                        this.log.slice(-20).join('\n'));
      await sleep(100);
    }
  }

  // The page point of a game screen point (the game's origin is the bottom left).
  async pagePoint([x, y]) {
    const height = await this.page.evaluate(() => window.innerHeight);
    return { x, y: height - y };
  }

  async centreOf(element) {
    const box = await this.query(`${element}.screenBox`);
    if (!box) throw new Error(`no UI element '${element}'`);
    return this.pagePoint([box[0] + box[2] / 2, box[1] + box[3] / 2]);
  }

  // Touches: the browser's touch events, several fingers at once (id = finger).
  async touch(type, points) {
    if (!this.cdp) this.cdp = await this.page.target().createCDPSession();
    await this.cdp.send('Input.dispatchTouchEvent', {
      type,
      touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id ?? 0, radiusX: 4, radiusY: 4, force: 1 })),
    });
  }

  async tap(element) {
    const at = await this.centreOf(element);
    await this.touch('touchStart', [at]);
    await sleep(80);
    await this.touch('touchEnd', []);
  }

  // A finger put down at `from` and moved to `to` in steps, then lifted unless `hold`.
  async drag(from, to, { steps = 10, id = 0, others = [] } = {}) {
    await this.touch('touchStart', [...others, { ...from, id }]);
    for (let i = 1; i <= steps; ++i) {
      await sleep(20);
      const p = { x: from.x + ((to.x - from.x) * i) / steps, y: from.y + ((to.y - from.y) * i) / steps, id };
      await this.touch('touchMove', [...others, p]);
    }
    await sleep(30);
    await this.touch('touchEnd', others);
  }

  async screenshotPixels() {
    return decodePng(await this.page.screenshot({ type: 'png' }));
  }
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A PNG as {width, height, rgba}: 8-bit RGB or RGBA, not interlaced (what Chromium writes).
export function decodePng(buffer) {
  let offset = 8;
  let width = 0, height = 0, colourType = 0;
  const data = [];
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const type = buffer.toString('latin1', offset + 4, offset + 8);
    const body = buffer.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('only 8-bit, non-interlaced PNG');
      colourType = body[9];
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const channels = colourType === 6 ? 4 : colourType === 2 ? 3 : 0;
  if (!channels) throw new Error('only RGB or RGBA PNG');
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
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = v & 0xff;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    rgba[i * 4] = rows[i * channels];
    rgba[i * 4 + 1] = rows[i * channels + 1];
    rgba[i * 4 + 2] = rows[i * channels + 2];
    rgba[i * 4 + 3] = channels === 4 ? rows[i * channels + 3] : 255;
  }
  return { width, height, rgba };
}

// Whether the browser tests can run here, and if not, why (one line).
export function unavailable() {
  if (!existsSync(path.join(webBuild, 'kostka.wasm'))) return `no browser build in ${webBuild} (./kostka web makes one)`;
  if (!existsSync(binary)) return `no ${binary} (./kostka build)`;
  if (!findChromium()) return 'no chromium on PATH (./kostka web installs it)';
  if (!existsSync(path.join(modules, 'node_modules/puppeteer-core'))) return `no puppeteer-core in ${modules} (./kostka web installs it)`;
  return null;
}
