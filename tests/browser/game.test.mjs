// The game in a real browser (headless Chromium), played with touches on a landscape phone
// screen: the page served by `kostka server`, read through the game's query hook.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { binary, launchBrowser, openGame, sleep, startServer, unavailable } from './harness.mjs';

const skip = unavailable();
if (skip) console.log(`browser tests skipped: ${skip}`);

let server, browser, game;

before(async () => {
  if (skip) return;
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.child.kill('SIGTERM');
});

test('the page loads and draws the menu', { skip: skip || false }, async () => {
  game = await openGame(browser, server.url);
  await sleep(500);
  assert.equal(await game.query('scene'), 'Menu');
  const { width, height, rgba } = await game.screenshotPixels();
  // Not one colour: the title, the level list and the buttons are drawn on the background.
  const colours = new Set();
  for (let i = 0; i < width * height; i += 7) colours.add(rgba.readUInt32BE(i * 4));
  assert.ok(colours.size > 50, `only ${colours.size} colours on the screen`);
  // The SINGLE PLAYER button stands out from the page around it.
  const at = await game.centreOf('Canvas/SinglePlayer');
  const pixel = (x, y) => rgba.readUInt32BE((Math.round(y) * width + Math.round(x)) * 4);
  assert.notEqual(pixel(at.x, at.y), pixel(4, 4), 'the button is not drawn');
  // A malformed query is answered with the reason, and the game goes on.
  await assert.rejects(game.query('count('), /query 'count\(': \S/);
  assert.equal(await game.query('scene'), 'Menu');
});

test('a tap on SINGLE PLAYER starts level 1', { skip: skip || false }, async () => {
  await game.tap('Canvas/SinglePlayer');
  await game.until('scene', (s) => s === 'Lvl1');
  // The first level of the list is the one played.
  assert.equal(await game.query('enemiesLevels/Level0.active'), true);
});

test('a touch drag turns the view while another finger walks', { skip: skip || false }, async () => {
  await game.until('Canvas/UIGry.active', (a) => a === true);
  const yaw = async () => (await game.query('Gracz.euler'))[1];
  const start = await game.query('Gracz.position');
  const before = await yaw();
  const pad = await game.centreOf('Canvas/UIGry/Touchpad');
  const stick = await game.centreOf('Canvas/UIGry/Joystick');
  // Finger 1 holds the joystick pushed forward; finger 2 drags 120 px right on the touchpad.
  const walking = { x: stick.x, y: stick.y - 40, id: 1 };
  await game.touch('touchStart', [{ ...stick, id: 1 }]);
  await game.touch('touchMove', [walking]);
  await game.drag(pad, { x: pad.x + 120, y: pad.y }, { id: 2, others: [walking] });
  await sleep(300);
  await game.touch('touchEnd', []);
  const turned = ((await yaw()) - before + 360) % 360;
  // 0.25 degrees per pixel: about 30 degrees to the right.
  assert.ok(turned > 20 && turned < 40, `turned ${turned} degrees`);
  const moved = await game.query('Gracz.position');
  const walked = Math.hypot(moved[0] - start[0], moved[2] - start[2]);
  assert.ok(walked > 0.5, `walked ${walked} units`);
});

// Turns the player to face `target` ([x, y, z]) with drags on the touchpad.
async function face(target) {
  const pad = await game.centreOf('Canvas/UIGry/Touchpad');
  for (let i = 0; i < 6; ++i) {
    const me = await game.query('Gracz.position');
    const yaw = (await game.query('Gracz.euler'))[1];
    const wanted = (Math.atan2(target[0] - me[0], target[2] - me[2]) * 180) / Math.PI;
    const off = ((wanted - yaw + 540) % 360) - 180;
    if (Math.abs(off) < 2) return;
    await game.drag(pad, { x: pad.x + off / 0.25, y: pad.y }, { steps: 8 });
    await sleep(100);
  }
}

test('FIRE hurts an enemy', { skip: skip || false }, async () => {
  // The pistol from the weapon panel.
  await game.tap('Canvas/UIGry/PrzyciskBroni');
  await game.until('Canvas/WeaponChoice.active', (a) => a === true);
  await game.tap('Canvas/WeaponChoice/Bronie/pistolet');
  await game.until('dane.nazwaAktualnejBroni', (w) => w === 'pistolet');
  // Wait for the level's first enemy to come out.
  await game.until('count(type=przeciwnikCtrl)', (n) => n > 0, 40);
  const health = async () => game.query('przeciwnikCtrl[0].mojeZdrowie');
  const full = await health();
  const ammo = await game.query('profile:ammoPistolet_m');
  const fire = await game.centreOf('Canvas/UIGry/Strzal');
  let hurt = full;
  for (let attempt = 0; attempt < 10 && hurt >= full; ++attempt) {
    await face(await game.query('przeciwnikCtrl[0].position'));
    await game.touch('touchStart', [fire]);
    await sleep(1200);
    await game.touch('touchEnd', []);
    hurt = (await health()) ?? -1;
  }
  assert.ok(hurt < full, `the enemy's health stayed at ${full}`);
  assert.ok((await game.query('profile:ammoPistolet_m')) < ammo, 'no round was spent');
});

test('a profile value survives a reload of the page', { skip: skip || false }, async () => {
  const ammo = await game.query('profile:ammoPistolet_m');
  assert.ok(ammo < 20, `the ammunition is at ${ammo}`);
  // The periodic commit (every 2 s) has written it, and the page's copy into IndexedDB is done.
  await sleep(3000);
  await game.page.waitForFunction(() => Module.kostkaProfileStored > 0 && !Module.kostkaProfileSaving,
                                  { timeout: 10000 });
  await game.page.reload();
  await game.page.waitForFunction('window.Module && Module.kostkaReady === true', { timeout: 60000 });
  assert.equal(await game.query('scene'), 'Menu');
  assert.equal(await game.query('profile:ammoPistolet_m'), ammo);
});

test('a browser player joins the room of a desktop bot and sees its character', { skip: skip || false }, async () => {
  // A `kostka bot` over ENet makes a capture-the-flag room and plays in it.
  const bot = spawn(binary, ['bot', '--server', `127.0.0.1:${server.roomPort}`, '--bots', '1',
                             '--mode', '0', '--seconds', '40', '--hits-hz', '0', '--quiet'],
                    { stdio: ['ignore', 'pipe', 'pipe'] });
  let botOut = '';
  bot.stdout.on('data', (d) => (botOut += d));
  bot.stderr.on('data', (d) => (botOut += d));
  try {
    await sleep(2000);
    const player = await openGame(browser, server.url);
    await player.tap('Canvas/Multiplayer');
    await player.until('scene', (s) => s === 'Multiplayer');
    await player.until('net:state', (s) => s === 'Connected', 20);
    await player.tap('Canvas/Menu/Graj');
    await player.until('net:room', (r) => r !== null, 20);
    const players = await player.until('net:players', (p) => Array.isArray(p) && p.length === 2, 20);
    // The bot's character is in the browser's world beside the player's own.
    await player.until('count(type=mainCharacterCtrlMulti)', (n) => n === 2, 20);
    const mine = [await player.query('mainCharacterCtrlMulti[0].isMine'),
                  await player.query('mainCharacterCtrlMulti[1].isMine')];
    assert.deepEqual(mine.sort(), [false, true], `isMine: ${mine}`);
    assert.equal(players.length, 2);
    await player.page.close();
  } finally {
    bot.kill('SIGTERM');
  }
});
