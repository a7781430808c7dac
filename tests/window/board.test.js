// A player at the desktop window, against the real Parse Server: the first game over's podium
// asks for a name, the player types one and is signed in, plays again, and the podium then shows
// the board with their name and score. The window runs on an Xvfb of its own, driven with
// xdotool as a player's mouse and keyboard would; screenshots with xwd. Run by
// tests/backend/with-backend (ctest does) with GORLAX_EXE naming the build's gorlax;
// GORLAX_SCREENS_OUT=DIR also keeps the screenshots there (scripts/screens does).
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { there, call } = require('../backend/client');
const xwd = require('./xwd');

const gorlax = process.env.GORLAX_EXE;
const has = (tool) => {
  try {
    execFileSync('sh', ['-c', `command -v ${tool}`], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
};
const missing = ['Xvfb', 'xdotool', 'xwd'].filter((t) => !has(t));
const skip = !there() || !gorlax ? 'no backend or no GORLAX_EXE: run through ctest'
  : missing.length ? `missing ${missing.join(', ')} (scripts/setup installs them)` : false;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function until(what, check, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const v = check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`waited ${ms / 1000} s for ${what}`);
    await sleep(100);
  }
}

test('a player signs in from the podium, plays and sees their name on the board', { skip, timeout: 180000 }, async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'gorlax-window-'));
  const procs = [];
  t.after(() => {
    for (const p of procs.reverse()) p.kill('SIGKILL');
    fs.rmSync(dir, { recursive: true, force: true });
  });

  // An X server of its own, on the first free display.
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  procs.push(xvfb);
  let number = '';
  xvfb.stdio[3].on('data', (d) => (number += d));
  await until('Xvfb', () => /\n/.test(number), 10000);
  const env = { ...process.env, DISPLAY: `:${number.trim()}`, HOME: dir, SDL_AUDIODRIVER: 'dummy' };
  const x = (...args) => execFileSync('xdotool', args, { env, encoding: 'utf8' }).trim();

  const log = path.join(dir, 'log');
  const lines = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '');
  const game = spawn(gorlax, ['--save-dir', dir, '--log', log, '--seed', '7'], { env, stdio: 'ignore' });
  procs.push(game);
  const id = await until('the window', () => {
    try {
      return x('search', '--onlyvisible', '--name', '^Gorlax$');
    } catch {
      return '';
    }
  }, 30000);
  const win = id.split('\n')[0];
  x('windowfocus', '--sync', win);

  const geo = Object.fromEntries(x('getwindowgeometry', '--shell', win).split('\n').map((l) => l.split('=')));
  const w = Number(geo.WIDTH), h = Number(geo.HEIGHT);
  // Where the design view's things are in this window (the game is drawn for 432 x 768).
  const at = (px, py) => [String(Math.round((px * w) / 432)), String(Math.round((py * h) / 768))];
  const click = (px, py) => x('mousemove', '--window', win, ...at(px, py), 'click', '1');
  const count = (re) => (lines().match(re) || []).length;
  const gameOvers = () => count(/^WRITE VAL: stats:games_nb=/gm);
  // Each start of the game scene reads the settings (and the boot before it once).
  const sceneStarts = () => count(/^OPEN INI /gm) - 1;
  const tapToStart = async (starts) => {
    await until(`scene start ${starts}`, () => sceneStarts() >= starts, 60000);
    await sleep(1200);  // the title flies in
    click(216, 600);
  };
  const shot = (name) => {
    const img = xwd.decode(execFileSync('xwd', ['-id', win, '-silent'], { env, maxBuffer: 64 << 20 }));
    if (process.env.GORLAX_SCREENS_OUT) {
      fs.writeFileSync(path.join(process.env.GORLAX_SCREENS_OUT, name), xwd.png(img));
    }
    return img;
  };
  const pixel = (img, px, py) => {
    const [sx, sy] = at(px, py).map(Number);
    const o = (sy * img.width + sx) * 3;
    return [img.rgb[o], img.rgb[o + 1], img.rgb[o + 2]];
  };
  // The podium icon of the game-over panel, once it has slid in.
  const podium = async (games) => {
    await until(`game over ${games}`, () => gameOvers() >= games, 90000);
    await sleep(1500);
    click(316, 408);
  };

  // The start tap, then the presses of the first-run tips; no more: the first enemy ends it.
  await tapToStart(1);
  for (let i = 0; i < 12 && !lines().includes('WRITE VAL: tips:activated=0'); i++) {
    await sleep(800);
    click(216, 600);
  }
  await until('the tips seen', () => lines().includes('WRITE VAL: tips:activated=0'), 5000);
  // Developer key Q sends an enemy at once: this game is not posted (nobody is signed in yet),
  // and the next, which is, uses no such key.
  x('key', 'q');
  await podium(1);
  await sleep(500);
  shot('leaderboard_name_window.png');
  x('type', '--delay', '40', 'Window Rex');
  x('key', 'Return');
  await until('the sign-in', () => lines().includes('leaderboard: signed in as Window Rex (a new account)'), 20000);

  // Restart, play, die: this game over is posted.
  click(216, 700);
  await tapToStart(2);
  await podium(2);
  let row;
  for (let i = 0; i < 50 && !row; i++) {
    const r = await call('topScores', { limit: 100 });
    row = r.body.result.find((e) => e.name === 'Window Rex');
    if (!row) await sleep(200);
  }
  assert.ok(row, 'Window Rex is on the server\'s board');

  // The board, over the paused game: the panel's violet and its orange rim down the middle.
  await sleep(2000);
  const board = shot('leaderboard_window.png');
  const column = Array.from({ length: 768 }, (_, y) => pixel(board, 216, y).join(','));
  assert.ok(column.includes('77,53,102'), 'the panel is drawn');
  assert.ok(column.includes('230,160,70'), 'its rim is drawn');
  x('key', 'Escape');
  await sleep(500);
  assert.ok(!lines().includes('were lost'), lines());
  game.kill('SIGTERM');
  await until('the game to end', () => game.exitCode !== null, 10000);
  assert.ok(fs.existsSync(path.join(dir, 'leaderboard_user')));
});
