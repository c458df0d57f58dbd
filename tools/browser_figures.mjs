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

// The page with "?figures" prints its game step time every 600 frames (10 s): one step per
// animation frame, as a player's page runs it. With "?figures=batched" it runs the steps four at
// a time every fourth animation frame and times those after a batch's first: steps straight
// after one another, as `kostka sim` runs them.
const stepLine = (game) => game.log.filter((l) => l.includes("game step") && l.includes("'Lvl1'")).pop();
async function measure(query) {
  const game = await openGame(browser, server.url + query);
  await game.tap('Canvas/SinglePlayer');
  await game.until('scene', (s) => s === 'Lvl1');
  const cdp = await game.page.target().createCDPSession();
  await cdp.send('Performance.enable');
  const script = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ScriptDuration').value;
  const t0 = await game.query('time'), s0 = await script();
  while (!stepLine(game) || (await game.query('time')) < seconds + 1) await sleep(250);
  const t1 = await game.query('time'), s1 = await script();
  const line = stepLine(game);
  await game.page.close();
  return { line, stepMs: Number(line.match(/game step ([\d.]+) ms/)[1]),
           scriptMs: ((s1 - s0) * 1000) / Math.round((t1 - t0) * 60) };
}
const paced = await measure('?figures');
const batched = await measure('?figures=batched');
const firstMs = Number(batched.line.match(/first step ([\d.]+) ms/)[1]);
console.log(`browser, a step per animation frame: game step ${paced.stepMs.toFixed(2)} ms per frame; ` +
            `all the page's script (step and drawing calls) ${paced.scriptMs.toFixed(2)} ms per frame`);
console.log(`browser, steps one after another: ${batched.stepMs.toFixed(2)} ms per frame ` +
            `(the batch's first step ${firstMs.toFixed(2)} ms)`);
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
console.log(`native (kostka sim, steps one after another): ${nativeMs.toFixed(2)} ms per frame`);
console.log(`browser / native, steps one after another: ${(batched.stepMs / nativeMs).toFixed(1)}x; ` +
            `the page's step per animation frame / native: ${(paced.stepMs / nativeMs).toFixed(1)}x`);
console.log(`load average: ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
