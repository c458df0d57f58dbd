// The browser build's figures for docs/performance.md: the download (raw and gzip -9), the
// time from opening the page to the drawn menu, and the time per game frame on level 1 in
// the page (the main thread's script time, so the step and the drawing calls) against the
// native step of the same scene (`kostka sim`, no drawing), both after the scene's first second.
//
//   node tools/browser_figures.mjs        (after ./kostka web --build)
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync, mkdtempSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import os from 'node:os';
import path from 'node:path';
import { binary, launchBrowser, openGame, sleep, startServer, webBuild } from '../tests/browser/harness.mjs';

const seconds = 10;
const kb = (n) => `${(n / 1024).toFixed(0)} KiB`;

let raw = 0, packed = 0;
for (const name of ['index.html', 'kostka.js', 'kostka.wasm', 'kostka.data']) {
  const bytes = readFileSync(path.join(webBuild, name));
  const gz = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  packed += gz;
  console.log(`${name}: ${kb(bytes.length)}, gzip ${kb(gz)}`);
}
console.log(`download: ${kb(raw)}, gzip ${kb(packed)}`);

const server = await startServer();
const browser = await launchBrowser();
const starts = [];
for (let i = 0; i < 5; ++i) {
  const context = await browser.createBrowserContext();
  const page = await openGame(context, server.url);
  starts.push(page.startupMs);
  await context.close();
}
starts.sort((a, b) => a - b);
console.log(`start-up to the menu: median ${starts[2]} ms (of ${starts.join(', ')})`);

// The page with "?figures" prints its game step time every 600 frames (10 s).
const game = await openGame(browser, server.url + '?figures');
await game.tap('Canvas/SinglePlayer');
await game.until('scene', (s) => s === 'Lvl1');
const cdp = await game.page.target().createCDPSession();
await cdp.send('Performance.enable');
const script = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ScriptDuration').value;
const t0 = await game.query('time'), s0 = await script();
const stepLine = () => game.log.filter((l) => l.includes("game step") && l.includes("'Lvl1'")).pop();
while (!stepLine() || (await game.query('time')) < seconds + 1) await sleep(250);
const t1 = await game.query('time'), s1 = await script();
const frames = Math.round((t1 - t0) * 60);
const scriptMs = ((s1 - s0) * 1000) / frames;
const browserMs = Number(stepLine().match(/game step ([\d.]+) ms/)[1]);
console.log(`browser: game step ${browserMs.toFixed(2)} ms per frame; all the page's script ` +
            `(step and drawing calls) ${scriptMs.toFixed(2)} ms per frame`);
await browser.close();
server.child.kill('SIGTERM');

// Native: the same level in `kostka sim`, the run's time less that of a run of its first second
// only (loading and the navigation mesh's build in the first step), as the page leaves that out.
const dir = mkdtempSync(path.join(os.tmpdir(), 'kostka-figures-'));
const run = (wait) => {
  const file = path.join(dir, `w${wait}.json`);
  writeFileSync(file, JSON.stringify({ scene: 'Lvl1', profile: { cLvl: 0 }, steps: [{ wait }] }));
  const start = process.hrtime.bigint();
  execFileSync(binary, ['sim', file], { stdio: 'ignore' });
  return Number(process.hrtime.bigint() - start) / 1e6;
};
const base = Math.min(run(1), run(1), run(1), run(1), run(1));
const full = Math.min(run(seconds + 1), run(seconds + 1), run(seconds + 1), run(seconds + 1), run(seconds + 1));
const nativeMs = (full - base) / (seconds * 60);
console.log(`native: ${nativeMs.toFixed(2)} ms per frame; browser / native: ${(browserMs / nativeMs).toFixed(1)}x`);
console.log(`load average: ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
