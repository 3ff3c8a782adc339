// The web page in a real browser: Debian's chromium, headless, drives the
// page served from 127.0.0.1 as a person would (chooses files, looks at what
// the patch changes, sets the options, converts with the keyboard, saves
// every file through the links). The page plans the console tool's runs
// itself; every run it made is made again by the console build, and all the
// page gives back must match it byte for byte: the files, the log (standard
// output) and the exit statuses. The gallery's pixels are checked against
// grfcodec's decoding, and a page opened from disk must convert as served.
//
//   node tests/web/browser_test.js --site build-web --native build/diffweld \
//        --realdata DIR [--big FILE] [--screenshot FILE] [--screenshots SHOTS]
//
// DIR holds the real-data inputs (the realdata test's arctic.grd, ...); FILE
// is a patch large enough to be stopped half way; SHOTS a folder for
// pictures of a result with a note, on a phone and on a desktop, and on a
// phone in each of the page's languages.
// scripts/test-web builds all of that and runs this.
'use strict';
const assert = require('assert');
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser } = require('./cdp');
const { serve } = require('./serve');
const { loadsInGame, tarEntries } = require('./game');

// The page's own packages from npm (scripts/build-web installs them).
const NPM = path.resolve(__dirname, '..', '..', 'web', 'node_modules');
const fflate = require(path.join(NPM, 'fflate'));

const ROOT = path.resolve(__dirname, '..', '..');

function options() {
  const o = { site: 'build-web', native: 'build/diffweld', native_door: 'build/tests/door_run', sample_maker: 'build/tests/make_sample_grd', realdata: null, screenshot: null, screenshots: null, big: null };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (!(key in o) || i + 1 >= argv.length) throw new Error(`usage: see the head of ${__filename}`);
    o[key] = path.resolve(argv[i + 1]);
  }
  if (!o.realdata) throw new Error('--realdata DIR is needed');
  return o;
}

const opt = options();
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'diffweld-web-test-'));
const sample = path.join(ROOT, 'samples', 'sample.grd');
const real = (name) => path.join(opt.realdata, name);
// A file that holds no patch: an ordinary program, as far as the page can tell.
const notPatch = path.join(scratch, 'setup.exe');
fs.writeFileSync(notPatch, Buffer.concat([Buffer.from('MZ'), Buffer.alloc(4000, 0x90)]));
// Patches cut short, as an interrupted download leaves them: half.grd keeps
// its first two parts whole, stub.grd none.
const half = path.join(scratch, 'half.grd');
const stub = path.join(scratch, 'stub.grd');
if (fs.existsSync(real('arctic.grd'))) {
  const arctic = fs.readFileSync(real('arctic.grd'));
  fs.writeFileSync(half, arctic.subarray(0, Math.floor(arctic.length * 0.6)));
  fs.writeFileSync(stub, arctic.subarray(0, 600));
}

// What each case sets on the page. The page plans the console tool's runs
// itself (per climate one run per patch file, each with an ID of its own);
// every run it made is then made again with the console build and must give
// the same files, log and status.
const CASES = [
  {
    // The first patch a new user opens: every sprite drawn, none damaged.
    name: 'the sample, one file for all climates, as the page fills it in, drawn as grfcodec draws it',
    files: [sample],
    outcome: 'done',
    pageChecks: true,
    sprites: 3,
    pixels: true,
    png: true,
    audit: true,
    // The README's picture of the page (SCREENSHOT=doc/page.png scripts/test-web).
    screenshot: true,
  },
  {
    name: 'the sample, one file per part, own ID, name and description',
    files: [sample],
    mode: 'block',
    grfid: ['AB', '0x12', '200'],
    identity: ['Sample set', 'Zwei Blöcke, one test'],
    outcome: 'done',
  },
  {
    name: 'the sample, sprites listed',
    files: [sample],
    mode: 'list',
    outcome: 'done',
  },
  {
    name: 'all real-data inputs in one file',
    files: ['arctic.grd', 'arctic.exe', 'tropic.grd', 'tropic.exe', 'toyland.grd', 'toyland.exe', 'logos.grd', 'logos.exe', 'base.grd'].map(real),
    grfid: ['XY', '7', '9'],
    identity: ['OpenGFX, welded', ''],
    // Parts of both palettes in one file: a note, which says what to choose.
    outcome: 'notes',
    head: 'Done, with a note.',
    notes: [/^arctic\.grf holds sprites drawn for the DOS version .*Choose “One file for each part of the patch”/],
    first: 'note',
  },
  {
    name: 'five patches converted together, one file per climate: every file its own ID',
    files: ['arctic.grd', 'tropic.exe', 'toyland.exe', 'logos.grd', 'base.grd'].map(real),
    mode: 'block',
    outcome: 'done',
    distinctIds: true,
    audit: true,
    inGame: true,
  },
  {
    // The palette left unmarked: the tool's note, in the page's words, says
    // what mends it here.
    name: 'a patch of both palettes, one file each, the palette not marked: a note for the DOS part',
    files: [real('arctic.grd')],
    mode: 'block',
    palette: false,
    outcome: 'notes',
    head: 'Done, with a note.',
    notes: [/^OpenTTD will show \S+\.grf in the colours of the Windows version, but its sprites were drawn for the DOS version, .*Tick “Tell OpenTTD which colours the sprites were drawn in”/],
    first: 'note',
  },
  {
    name: 'real-data inputs without mapping (behind More settings)',
    files: ['arctic.exe', 'logos.exe'].map(real),
    mode: 'block',
    nomap: true,
    outcome: 'done',
  },
  {
    name: 'two patch files whose files would take the same names',
    files: ['arctic.grd', 'arctic.exe'].map(real),
    mode: 'block',
    outcome: 'done',
    distinctIds: true,
  },
  ...[['arctic.grd', 'arctic.exe'], ['arctic.exe', 'arctic.grd']].map((names) => ({
    // As dropped on diffweld.exe together: the same names whatever the order.
    name: `two patches of one name at the default, ${names.join(' then ')}: a file each, the same names either way`,
    files: names.map(real),
    outcome: 'notes',
    offered: ['arctic-windows.grf', 'arctic.grf', 'arctic_grd-windows.grf', 'arctic_grd.grf'],
  })),
  {
    name: 'a file that holds no patch',
    files: [notPatch],
    outcome: 'failed',
    says: 'holds no graphics patch',
  },
  {
    name: 'a bad file beside a good one: the good one is converted',
    files: [notPatch, sample],
    outcome: 'partial',
    says: 'holds no graphics patch',
  },
  {
    // The default: each patch on its own, a patch of both palettes in two files.
    name: 'a damaged patch of both palettes before a good one, one file each: each its own line',
    files: [half, sample],
    outcome: 'partial',
    offered: ['half-windows.grf', 'half.grf', 'sample.grf'],
    // The problem first, then the note, then what went well.
    first: 'bad',
    lines: [/^half\.grd is damaged in part 3: parts 1 and 2 are used/, /^sample\.grd: converted, 3 sprites in sample\.grf\.$/],
    notes: [/^half\.grd has parts drawn for the DOS version of the game and parts drawn for the Windows version\. .* they went into half\.grf and half-windows\.grf, each with its own colours right: add both to the game\.$/],
  },
  {
    // The default door parts a patch of both palettes, and says so: a note,
    // the first thing under the heading, on a phone too.
    name: 'a patch of both palettes, as the page fills it in: two files, the note first',
    files: [real('arctic.grd')],
    outcome: 'notes',
    head: 'Done, with a note.',
    offered: ['arctic-windows.grf', 'arctic.grf'],
    notes: [/^arctic\.grd has parts drawn for the DOS version .* they went into arctic\.grf and arctic-windows\.grf/],
    lines: [/^arctic\.grd: converted, [\d,]+ sprites in arctic\.grf, arctic-windows\.grf\.$/],
    // Each file for the climates of the parts that went into it.
    about: [/^arctic-windows\.grf .*, for every climate, ID\s/, /^arctic\.grf .*, for sub-arctic games, ID\s/],
    first: 'note',
    audit: true,
    phone: true,
  },
  {
    name: 'a damaged patch before a good one, one file for each part',
    files: [half, sample],
    mode: 'block',
    outcome: 'partial',
    offered: ['half.grf', 'half1.grf', 'sample.grf'],
    lines: [/^half\.grd is damaged in part 3: parts 1 and 2 are used/, /^sample\.grd: converted, 3 sprites in sample\.grf\.$/],
  },
  {
    name: 'a patch damaged from its start: no file is offered',
    files: [stub],
    outcome: 'failed',
    offered: [],
    lines: [/^stub\.grd is damaged from its start: nothing of it can be used/],
  },
  {
    name: 'the gallery draws logos.grd as grfcodec does',
    files: [real('logos.grd')],
    mode: 'block',
    outcome: 'done',
    pixels: true,
    arrows: true,
  },
];

// A run of the console build in a folder of its own, the inputs linked in
// under their names: its standard output, exit status and every file it
// wrote. `door`: the players' door's run of those arguments, as files
// dropped on diffweld.exe get it.
function runNative(files, args, door = false) {
  const dir = fs.mkdtempSync(path.join(scratch, 'native-'));
  for (const f of files) fs.symlinkSync(f, path.join(dir, path.basename(f)));
  const run = spawnSync(door ? opt.native_door : opt.native, args, { cwd: dir, maxBuffer: 1 << 30 });
  if (run.error) throw run.error;
  const out = new Map();
  for (const name of fs.readdirSync(dir)) {
    const p = path.join(dir, name);
    if (fs.lstatSync(p).isFile()) out.set(name, fs.readFileSync(p));
  }
  return { status: run.status, stdout: run.stdout, files: out, dir };
}

// An 8-bit PCX image: its indices, row by row.
function readPcx(f) {
  const u16 = (at) => f[at] | (f[at + 1] << 8);
  const width = u16(8) - u16(4) + 1;
  const height = u16(10) - u16(6) + 1;
  const line = u16(66);
  const rows = Buffer.alloc(line * height);
  let n = 0;
  for (let at = 128; at < f.length - 769 && n < rows.length;) {
    let b = f[at++];
    let count = 1;
    if (b >= 0xc0) {
      count = b & 0x3f;
      b = f[at++];
    }
    rows.fill(b, n, Math.min(rows.length, n + count));
    n += count;
  }
  return { width, height, line, rows };
}

// The real sprites of a GRF as grfcodec decodes them: for each, in file
// order, its size and palette indices.
function grfcodecSprites(grf) {
  const dir = fs.mkdtempSync(path.join(scratch, 'grfcodec-'));
  fs.copyFileSync(grf, path.join(dir, path.basename(grf)));
  const r = spawnSync('grfcodec', ['-d', '-o', 'pcx', path.basename(grf), 'sheets'], { cwd: dir });
  assert.strictEqual(r.status, 0, `grfcodec -d ${grf}: ${r.stdout}${r.stderr}`);
  const nfo = fs.readFileSync(path.join(dir, 'sheets', path.basename(grf, '.grf') + '.nfo'), 'latin1');
  const sheets = new Map();
  const sprites = [];
  let number = -1;
  for (const line of nfo.split('\n')) {
    const w = line.trim().split(/\s+/);
    // "|" goes on with the sprite above: another zoom level of it.
    if (/^\d+$/.test(w[0])) number = Number(w[0]);
    if (w.length < 9 || w[2] !== '8bpp') continue;
    const [x, y, width, height] = w.slice(3, 7).map(Number);
    if (!sheets.has(w[1])) sheets.set(w[1], readPcx(fs.readFileSync(path.join(dir, w[1]))));
    const sheet = sheets.get(w[1]);
    const pixels = Buffer.alloc(width * height);
    for (let row = 0; row < height; ++row)
      sheet.rows.copy(pixels, row * width, (y + row) * sheet.line + x, (y + row) * sheet.line + x + width);
    sprites.push({ number, width, height, x: Number(w[7]), y: Number(w[8]), zoom: w[9], pixels });
  }
  return sprites;
}

// Every download, by the name the page suggested, once finished.
function watchDownloads(browser) {
  const byGuid = new Map();
  browser.listeners.push((m) => {
    if (m.method === 'Browser.downloadWillBegin') byGuid.set(m.params.guid, { name: m.params.suggestedFilename, state: 'started' });
    if (m.method === 'Browser.downloadProgress' && byGuid.has(m.params.guid)) byGuid.get(m.params.guid).state = m.params.state;
  });
  return byGuid;
}

async function untilTrue(check, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// Moves the focus with the Tab key until it reaches `selector`.
async function tabTo(page, selector) {
  for (let i = 0; i < 60; ++i) {
    if (await page.evaluate(`document.activeElement && document.activeElement.matches(${JSON.stringify(selector)})`)) return;
    await page.press('Tab');
  }
  throw new Error(`the Tab key never reached ${selector}`);
}

// Saves one offered file through its link, with the keyboard.
async function download(page, downloads, dir, selector) {
  const before = new Set(downloads.keys());
  const started = () => [...downloads.keys()].some((g) => !before.has(g));
  await tabTo(page, selector);
  // Chromium drops a download that comes within a second of ten others; a
  // person would press again, and so does this.
  for (let tries = 1; ; ++tries) {
    await page.press('Enter');
    try {
      await untilTrue(started, 'a download to begin', 1500);
      break;
    } catch (e) {
      if (tries === 3) throw e;
    }
  }
  let guid = null;
  await untilTrue(() => {
    for (const [g, d] of downloads) if (!before.has(g) && (d.state === 'completed' || d.state === 'canceled')) guid = g;
    return guid !== null;
  }, `the download of ${selector}`);
  const d = downloads.get(guid);
  assert.strictEqual(d.state, 'completed', `download of ${selector}`);
  return { name: d.name, bytes: fs.readFileSync(path.join(dir, guid)) };
}

async function checkPage(page) {
  const unlabeled = await page.evaluate(`[...document.querySelectorAll('input, button, select, textarea, summary, a[href]')]
      .filter((e) => !(e.labels && e.labels.length) && !e.getAttribute('aria-label') && !e.textContent.trim())
      .map((e) => e.outerHTML)`);
  assert.deepStrictEqual(unlabeled, [], 'controls without a label');
  // The ID comes from each patch itself: the same patch, the same ID.
  const shown = await page.evaluate(`document.getElementById('grfid-show').textContent`);
  assert.match(shown, /^ID: each patch its own, made from its contents/);
  assert.strictEqual(await page.evaluate(`document.getElementById('description').value`), 'Created by DIFFWELD',
    'the description the tool gives by default');
  // A phone's width: nothing may stick out sideways.
  await page.send('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 2, mobile: true });
  const wide = await page.evaluate('document.documentElement.scrollWidth');
  await page.send('Emulation.clearDeviceMetricsOverride');
  assert.ok(wide <= 390, `the page is ${wide} px wide on a 390 px screen`);
}

// The pixels a drawn sprite shows (an expression of the page, a function of
// the element): a canvas's own, or an <img>'s (a still picture, the tool's
// PNG) as the browser decoded it, drawn on a canvas of its size.
const PIXELS = `((c) => {
  let k = c;
  if (c.tagName === 'IMG') {
    k = document.createElement('canvas');
    k.width = c.naturalWidth;
    k.height = c.naturalHeight;
    k.getContext('2d').drawImage(c, 0, 0);
  }
  return { width: k.width, height: k.height, rgba: Array.from(k.getContext('2d').getImageData(0, 0, k.width, k.height).data) };
})`;

// Draws every sprite of the gallery (each scrolled into view, as a person
// scrolling down would) and returns them per block: size and RGBA pixels.
async function galleryPixels(page) {
  await page.evaluate(`(async () => {
    // Still: the colours the game cycles held at their first tick.
    if (document.getElementById('animate').checked) document.getElementById('animate').click();
    document.getElementById('zoom').value = '1';
    document.getElementById('zoom').dispatchEvent(new Event('change'));
    for (const s of document.querySelectorAll('#gallery section')) {
      s.scrollIntoView();
      const end = Date.now() + 10000;
      while (s.querySelectorAll('.sprite').length < s.block.list.length && Date.now() < end) await new Promise((r) => setTimeout(r, 5));
    }
    // Each sprite by its grid and number: a drawn one takes its place's.
    const places = [...document.querySelectorAll('#gallery .sprite')].map((c) => [c.closest('.sprites'), c.dataset.target]);
    for (const [grid, target] of places) {
      const now = () => grid.querySelector('.sprite[data-target="' + target + '"]');
      now().scrollIntoView();
      const end = Date.now() + 10000;
      while (!now().dataset.drawn && !now().dataset.fault && Date.now() < end) await new Promise((r) => setTimeout(r, 5));
    }
    const end = Date.now() + 10000;
    const moving = () => [...document.querySelectorAll('#gallery canvas.sprite')].filter((c) => c.turn && c.dataset.tick !== '0');
    while (moving().length && Date.now() < end) await new Promise((r) => setTimeout(r, 5));
  })()`);
  return page.evaluate(`[...document.querySelectorAll('#gallery section')].map((s) =>
    [...s.querySelectorAll('.sprite')].map((c) => c.dataset.drawn
      ? { ...${PIXELS}(c), still: c.turn ? Array.from(c.turn.frames.subarray(0, 768)) : null }
      : null))`);
}

// A PNG as Python's zlib reads it: size, offsets (oFFs), palette,
// transparency and each pixel's index (or RGBA).
const READ_PNG = `
import json, struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\\x89PNG\\r\\n\\x1a\\n'
at, chunks, idat = 8, {}, b''
while at < len(data):
    n, = struct.unpack('>I', data[at:at + 4]); kind = data[at + 4:at + 8].decode(); body = data[at + 8:at + 8 + n]
    assert struct.unpack('>I', data[at + 8 + n:at + 12 + n])[0] == zlib.crc32(data[at + 4:at + 8 + n])
    if kind == 'IDAT': idat += body
    chunks[kind] = body; at += 12 + n
w, h, depth, colour = struct.unpack('>IIBB', chunks['IHDR'][:10])
raw = zlib.decompress(idat); step = 1 if colour == 3 else 4
rows = [list(raw[y * (w * step + 1) + 1:(y + 1) * (w * step + 1)]) for y in range(h)]
assert all(raw[y * (w * step + 1)] == 0 for y in range(h))
x, y, unit = struct.unpack('>iiB', chunks['oFFs'])
print(json.dumps({'width': w, 'height': h, 'colour': colour, 'offsets': [x, y, unit], 'plte': list(chunks.get('PLTE', b'')),
                  'trns': list(chunks.get('tRNS', b'')), 'pixels': sum(rows, [])}))
`;

function readPng(bytes) {
  const file = path.join(scratch, 'read.png');
  fs.writeFileSync(file, bytes);
  const r = spawnSync('python3', ['-c', READ_PNG, file]);
  assert.strictEqual(r.status, 0, `python3 reads the PNG: ${r.stderr}`);
  return JSON.parse(r.stdout);
}

// The sprite pointed at saved as a PNG decodes to the page's picture, with
// its offsets; every sprite saved at once comes in one zip, one PNG each.
async function savedPngs(page, downloads, browser) {
  const dir = fs.mkdtempSync(path.join(scratch, 'png-'));
  await browser.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: dir, eventsEnabled: true });
  const sprites = await page.evaluate(`[...document.querySelectorAll('#gallery .sprite[data-drawn]')].map((c, i) => {
      c.focus();
      const d = c.drawn;
      return { target: c.dataset.target, width: d.width, height: d.height, x: d.x, y: d.y, rgba: ${PIXELS}(c).rgba };
    })`);
  assert.ok(sprites.length > 0, 'sprites to save');
  const last = sprites[sprites.length - 1];
  await page.focus('#png-one');
  const one = await download(page, downloads, dir, '#png-one');
  assert.strictEqual(one.name, last.target + '.png', 'named by its number in the game');
  const png = readPng(one.bytes);
  assert.deepStrictEqual([png.width, png.height, png.offsets], [last.width, last.height, [last.x, last.y, 0]], 'size and offsets');
  assert.deepStrictEqual(png.trns, [0], 'index 0 transparent');
  const rgba = png.pixels.flatMap((i) => (i === 0 ? [0, 0, 0, 0] : [png.plte[3 * i], png.plte[3 * i + 1], png.plte[3 * i + 2], 255]));
  assert.deepStrictEqual(rgba, last.rgba, 'every pixel as the page draws it');
  await page.focus('#png-all');
  const all = fflate.unzipSync(new Uint8Array((await download(page, downloads, dir, '#png-all')).bytes));
  const names = Object.keys(all).sort();
  assert.strictEqual(names.length, sprites.length, `one PNG per picture: ${names.join(' ')}`);
  const again = names.find((n) => n.endsWith('/' + last.target + '.png'));
  assert.ok(again && Buffer.from(all[again]).equals(one.bytes), 'the zip holds the same PNG');
}

// The arrow keys go along a row and from row to row (to the sprite nearest
// across), and the focused sprite's number stays in view.
async function arrowsByRows(page) {
  await page.evaluate(`window.scrollTo(0, 0)`);
  await page.focus('#gallery .sprite');
  const at = () => page.evaluate(`(() => { const e = document.activeElement, r = e.getBoundingClientRect(),
      i = document.getElementById('sprite-info').getBoundingClientRect();
      return { target: e.dataset.target, top: r.top, bottom: r.bottom, mid: r.left + r.width / 2,
               info: document.getElementById('sprite-info').textContent, infoShown: i.top >= 0 && i.bottom <= innerHeight }; })()`);
  const first = await at();
  await page.press('ArrowRight');
  const right = await at();
  assert.ok(right.target !== first.target && Math.abs(right.top - first.top) < first.bottom - first.top, 'ArrowRight: the next sprite of the row');
  for (let i = 0; i < 6; ++i) {
    const before = await at();
    await page.press('ArrowDown');
    const below = await at();
    assert.ok(below.top >= before.bottom - 1, `ArrowDown: a sprite of the next row (${before.top}-${before.bottom} to ${below.top})`);
    assert.ok(below.info.startsWith('Sprite ' + below.target + ' in the game') && below.infoShown, `the focused sprite's number in view: ${below.info}`);
  }
  const beforeUp = await at();
  await page.press('ArrowUp');
  const up = await at();
  assert.ok(up.bottom <= beforeUp.top + 1, `ArrowUp: a sprite of the row above (${beforeUp.top} to ${up.top}-${up.bottom})`);
}

async function runCase(browser, page, url, downloads, c) {
  await page.goto(url);
  // The form is ready once the worker has the tool's facts.
  assert.strictEqual(await page.until(`document.body.dataset.ready`), 'true', 'the converter loads');
  await page.chooseFiles('#files', c.files);
  const chosen = await page.evaluate(`[...document.querySelectorAll('#chosen .name')].map((e) => e.textContent)`);
  assert.deepStrictEqual(chosen, c.files.map((f) => path.basename(f)), 'the chosen files');
  if (c.mode) await page.evaluate(`document.getElementById('mode-${c.mode}').click()`);
  if (c.palette === false) await page.evaluate(`document.getElementById('palette').click()`);
  if (c.grfid || c.identity || c.nomap) {
    await tabTo(page, '#advanced summary');
    await page.press('Enter');
  }
  if (c.grfid) {
    await page.type('#initials', c.grfid[0]);
    await page.type('#first', c.grfid[1]);
    await page.type('#second', c.grfid[2]);
  }
  if (c.identity) {
    await page.type('#name', c.identity[0]);
    await page.type('#description', c.identity[1]);
  }
  if (c.nomap) {
    await tabTo(page, '#nomap');
    await page.press(' ');
    assert.ok(await page.evaluate(`document.getElementById('nomap').checked`), 'the numbers are kept');
  }
  await page.until(`document.getElementById('preview').dataset.ready`, 120000);
  if (c.pageChecks) await checkPage(page);
  if (c.sprites !== undefined) {
    // A block's sprites come as it nears the view.
    await page.until(`document.querySelectorAll('#gallery .sprite').length >= ${c.sprites}`, 10000).catch(() => {});
    const canvases = await page.evaluate(`document.querySelectorAll('#gallery .sprite').length`);
    assert.strictEqual(canvases, c.sprites, 'the gallery shows every sprite of the patch');
  }
  const drawn = c.pixels ? await galleryPixels(page) : null;
  if (c.arrows) await arrowsByRows(page);
  if (c.png) await savedPngs(page, downloads, browser);
  await tabTo(page, '#convert');
  await page.press('Enter');
  await page.until(`document.getElementById('result').dataset.state`, 180000);
  const shown = await page.evaluate(`(() => {
      const r = document.getElementById('result');
      return { state: r.dataset.state, runs: JSON.parse(r.dataset.runs), statuses: JSON.parse(r.dataset.statuses),
               text: r.textContent,
               head: document.querySelector('#outcome strong').textContent,
               first: document.querySelector('#outcomes li') && document.querySelector('#outcomes li').className,
               folder: document.getElementById('copy-here').hidden ? null : document.getElementById('folder').textContent,
               about: [...document.querySelectorAll('#downloads li')].map((li) => li.textContent),
               lines: [...document.querySelectorAll('#outcomes li:not(.note)')].map((li) => li.textContent),
               notes: [...document.querySelectorAll('#outcomes li.note')].map((li) => li.textContent),
               saveName: document.getElementById('tar').hidden ? null : true,
               links: [...document.querySelectorAll('#downloads a')].map((a) => ({ name: a.download, size: Number(a.dataset.size), grfid: a.dataset.grfid })) };
    })()`);

  const dir = fs.mkdtempSync(path.join(scratch, 'downloads-'));
  await browser.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: dir, eventsEnabled: true });
  const saved = new Map();
  for (let i = 0; i < shown.links.length; ++i) {
    const d = await download(page, downloads, dir, `#downloads li:nth-child(${i + 1}) a`);
    saved.set(d.name, d.bytes);
  }
  let zipped = null;
  if (shown.links.length > 1) zipped = fflate.unzipSync(new Uint8Array((await download(page, downloads, dir, '#zip')).bytes));
  let tar = null;
  if (shown.links.length) tar = await download(page, downloads, dir, '#tar');
  await tabTo(page, '#log-box summary');
  await page.press('Enter');
  if (c.audit) await audit(page);
  const log = await download(page, downloads, dir, '#log-link');
  if (c.screenshot && opt.screenshot) await page.screenshot(opt.screenshot);
  if (c.phone && opt.screenshots) await page.screenshot(path.join(opt.screenshots, 'note-1280.png'), await clipOf(page, '#result'));

  assert.strictEqual(shown.state, c.outcome, `the outcome: ${shown.text}`);
  if (c.says) assert.ok(shown.text.includes(c.says), `the result says why: ${shown.text}`);
  // Every run the page made, made again by the console build.
  const byName = new Map(c.files.map((f) => [path.basename(f), f]));
  const native = new Map();
  let stdout = Buffer.alloc(0);
  shown.runs.forEach((run, i) => {
    const n = runNative(run.files.map((f) => byName.get(f)), run.args, run.door);
    assert.strictEqual(shown.statuses[i], String(n.status), `exit status of: diffweld ${run.args.join(' ')}`);
    stdout = Buffer.concat([stdout, n.stdout]);
    for (const [name, bytes] of n.files) {
      if (byName.has(name)) continue;
      assert.ok(!native.has(name), `${name} is made by two runs`);
      native.set(name, bytes);
    }
  });
  assert.ok(log.bytes.equals(stdout), 'the log is the console build\'s standard output, byte for byte');
  assert.deepStrictEqual([...saved.keys()].sort(), [...native.keys()].sort(), 'the files offered');
  for (const [name, bytes] of native) {
    assert.ok(saved.get(name).equals(bytes), `${name}: every byte as the console build writes it`);
    assert.strictEqual(shown.links.find((l) => l.name === name).size, bytes.length, `${name}: the size shown`);
  }
  if (zipped) {
    assert.deepStrictEqual(Object.keys(zipped).sort(), [...native.keys()].sort(), 'the files in the zip');
    for (const [name, bytes] of native) assert.ok(Buffer.from(zipped[name]).equals(bytes), `${name} in the zip: every byte`);
  }
  if (c.offered) assert.deepStrictEqual(shown.links.map((l) => l.name).sort(), c.offered, 'the files offered');
  if (c.notes) {
    assert.strictEqual(shown.notes.length, c.notes.length, `the notes: ${shown.notes.join(' | ')}`);
    c.notes.forEach((re, i) => assert.match(shown.notes[i], re));
  }
  if (c.lines) {
    assert.strictEqual(shown.lines.length, c.lines.length, `one line per input: ${shown.lines.join(' | ')}`);
    c.lines.forEach((re, i) => assert.match(shown.lines[i], re));
  }
  if (c.head) assert.strictEqual(shown.head, c.head, 'the heading');
  if (c.first) assert.match(shown.first, new RegExp('\\b' + c.first + '\\b'), 'the first line of the result');
  // This computer (Linux) gets its own folder.
  if (shown.links.length) assert.match(shown.folder, /^on Linux: ~\/\.local\/share\/openttd\/newgrf/);
  if (c.about) assert.deepStrictEqual(shown.about.length, c.about.length, `what is said of each file: ${shown.about.join(' | ')}`);
  if (c.about) c.about.forEach((re, i) => assert.match(shown.about[i], re));
  if (c.phone) await onPhone(page, url, c);
  if (tar) {
    // One .tar named after the patch, every file under one folder.
    const stem = path.basename(c.files.find((f) => !/(half|stub|setup)\./.test(f)) || c.files[0]).replace(/\.[^.]*$/, '');
    assert.strictEqual(tar.name, stem + '.tar', 'the .tar is named after the patch');
    const inTar = tarEntries(tar.bytes);
    assert.deepStrictEqual([...inTar.keys()].sort(), [...native.keys()].sort().map((n) => stem + '/' + n), 'the files in the .tar');
    for (const [name, bytes] of native) assert.ok(inTar.get(stem + '/' + name).equals(bytes), `${name} in the .tar: every byte`);
    if (c.inGame) {
      const tarPath = path.join(scratch, tar.name);
      fs.writeFileSync(tarPath, tar.bytes);
      await loadsInGame(tarPath, [...native.keys()]);
    }
  }
  if (c.distinctIds) {
    const ids = shown.links.map((l) => l.grfid);
    assert.strictEqual(new Set(ids).size, ids.length, `every file its own ID: ${ids.join(' ')}`);
  }
  if (drawn) {
    // The page's palettes, and for each block's file grfcodec's sprites.
    const palettes = fs.readFileSync(path.join(opt.site, 'palettes.bin'));
    for (const [name, bytes] of native) fs.writeFileSync(path.join(scratch, 'cmp-' + name), bytes);
    const blocks = await page.evaluate(`[...document.querySelectorAll('#gallery section')].map((s) => s.block.palette)`);
    if (c.sprites !== undefined) assert.strictEqual(drawn.flat().filter(Boolean).length, c.sprites, 'every sprite drawn, none damaged');
    let compared = 0;
    drawn.forEach((canvases, b) => {
      const name = [...native.keys()].sort((x, y) => x.localeCompare(y, 'en', { numeric: true }))[b];
      const theirs = grfcodecSprites(path.join(scratch, 'cmp-' + name));
      // Pseudo-sprites of a patch are no pictures: they are left undrawn.
      assert.strictEqual(canvases.filter(Boolean).length, theirs.length, `${name}: sprites drawn`);
      canvases.filter(Boolean).forEach((mine, k) => {
        const t = theirs[k];
        assert.deepStrictEqual([mine.width, mine.height], [t.width, t.height], `${name}, sprite ${k}: size`);
        // The colours the game cycles at their first tick, as the tool gives them.
        const pal = mine.still || palettes.subarray(blocks[b] * 768, blocks[b] * 768 + 768);
        const want = [];
        for (const i of t.pixels) {
          if (i === 0) want.push(0, 0, 0, 0);
          else want.push(pal[3 * i], pal[3 * i + 1], pal[3 * i + 2], 255);
        }
        assert.deepStrictEqual(mine.rgba, want, `${name}, sprite ${k}: every pixel`);
        ++compared;
      });
    });
    return `${native.size} files, ${compared} sprites drawn as grfcodec draws them`;
  }
  return `${native.size} files, ${[...native.values()].reduce((n, b) => n + b.length, 0)} bytes, ${shown.runs.length} runs`;
}

// The document's rectangle of an element, for a picture of it alone.
function clipOf(page, selector) {
  return page.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return { x: r.left + scrollX, y: r.top + scrollY, width: r.width, height: r.height, scale: 1 }; })()`);
}

// The case converted again on a phone (390 px, an Android phone's browser):
// what the player has to read (the first line of the result) is on the
// first screen right under the heading, and the files are to go to a
// computer, not into a folder of the phone.
async function onPhone(page, url, c) {
  await page.send('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 2, mobile: true });
  await page.send('Emulation.setUserAgentOverride', {
    userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Mobile Safari/537.36',
    userAgentMetadata: { platform: 'Android', platformVersion: '14', architecture: '', model: 'Pixel 8', mobile: true },
  });
  try {
    await page.goto(url);
    assert.strictEqual(await page.until(`document.body.dataset.ready`), 'true');
    await page.chooseFiles('#files', c.files);
    await page.until(`document.getElementById('preview').dataset.ready`, 60000);
    await page.evaluate(`document.getElementById('convert').click()`);
    assert.strictEqual(await page.until(`document.getElementById('result').dataset.state`, 60000), c.outcome, 'on a phone');
    // The gallery below is drawn meanwhile: the result must stay put.
    await new Promise((r) => setTimeout(r, 1500));
    const at = await page.evaluate(`(() => { const heading = document.getElementById('result-heading').getBoundingClientRect();
        const first = document.querySelector('#outcomes li'), r = first.getBoundingClientRect();
        return { heading: heading.top, top: r.top, bottom: r.bottom, height: innerHeight, className: first.className,
                 here: !document.getElementById('copy-here').hidden, there: document.getElementById('copy-there').hidden ? '' : document.getElementById('copy-there').textContent }; })()`);
    assert.match(at.className, new RegExp('\\b' + c.first + '\\b'), 'on a phone, the first line of the result');
    assert.ok(at.heading >= 0 && at.top > at.heading && at.bottom <= at.height,
      `on a phone, the first line lies at ${Math.round(at.top)}-${Math.round(at.bottom)} of ${at.height}, the heading at ${Math.round(at.heading)}`);
    assert.ok(!at.here && /^OpenTTD runs on a computer[^]*move them to the computer you play on/.test(at.there), `on a phone, where the files go: ${at.there}`);
    if (opt.screenshots) {
      const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
      fs.writeFileSync(path.join(opt.screenshots, 'note-390.png'), Buffer.from(data, 'base64'));
    }
    // Nothing of the result, the computers' folders open, sticks out of its panel.
    await page.evaluate(`document.querySelector('#howto details').open = true`);
    const out = await page.evaluate(`(() => { const panel = document.getElementById('result').getBoundingClientRect();
        return [...document.querySelectorAll('#result *')].filter((e) => e.getClientRects().length && e.getBoundingClientRect().right > panel.right + 0.5)
          .map((e) => e.outerHTML.slice(0, 80)); })()`);
    assert.deepStrictEqual(out, [], 'on a phone, sticking out of the result');
    if (opt.screenshots) await page.screenshot(path.join(opt.screenshots, 'note-390-result.png'), await clipOf(page, '#result'));
  } finally {
    await page.send('Emulation.clearDeviceMetricsOverride');
    await page.send('Emulation.setUserAgentOverride', { userAgent: '' });
  }
}

// axe-core's audit at WCAG 2.1 AA (and its best practices, which hold the
// keyboard's reach of scrolling regions), in light and in dark mode, on a
// desktop and on a phone's width, with the log open: no violation.
async function audit(page) {
  await page.evaluate(fs.readFileSync(path.join(NPM, 'axe-core', 'axe.min.js'), 'utf8'));
  for (const width of [null, 390]) {
    if (width) await page.send('Emulation.setDeviceMetricsOverride', { width, height: 844, deviceScaleFactor: 2, mobile: true });
    for (const scheme of ['light', 'dark']) {
      await page.send('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-color-scheme', value: scheme }] });
      const violations = await page.evaluate(`axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
          rules: { 'scrollable-region-focusable': { enabled: true } } })
        .then((r) => r.violations.map((v) => v.id + ': ' + v.help + ' (' + v.nodes.length + ', e.g. ' + v.nodes[0].html.slice(0, 120) + ')'))`);
      assert.deepStrictEqual(violations, [], `accessibility in ${scheme} mode${width ? ` at ${width} px` : ''}`);
    }
  }
  await page.send('Emulation.clearDeviceMetricsOverride');
  await page.send('Emulation.setEmulatedMedia', { features: [] });
}

// Typed IDs: the page writes the bytes -g writes for the same text, or
// turns it back saying why (and converts nothing); it shows the ID before
// converting.
const TYPED_IDS = [
  { text: '010', why: /^010 starts with 0, which the console version reads as an octal number \(8\)/ },
  { text: '0x1F', id: '41421F09' },
  { text: '7', id: '41420709' },
  { text: 'ABCD', why: /^ABCD is not a number/ },
  { text: '300', why: /^300 is more than 255/ },
  { text: '-1', why: /^-1 has a sign/ },
  { text: '', why: /^Enter a number from 0 to 255/ },
];

async function typedIds(page, url, downloads, browser) {
  const dir = fs.mkdtempSync(path.join(scratch, 'typed-'));
  await browser.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: dir, eventsEnabled: true });
  for (const t of TYPED_IDS) {
    await page.goto(url);
    assert.strictEqual(await page.until(`document.body.dataset.ready`), 'true');
    await page.chooseFiles('#files', [sample]);
    await page.evaluate(`document.getElementById('mode-block').click()`);
    await page.until(`document.getElementById('preview').dataset.ready`, 60000);
    await page.evaluate(`document.getElementById('advanced').open = true`);
    for (const [field, text] of [['initials', 'AB'], ['second', '9'], ['first', t.text]]) {
      await page.evaluate(`document.getElementById('${field}').value = ''`);
      await page.type('#' + field, text);
    }
    if (t.text === '') await page.evaluate(`document.getElementById('first').dispatchEvent(new Event('input'))`);
    const want = t.id ? 'ID: ' + t.id.replace(/(..)(?!$)/g, '$1\u00a0') : null;
    const shown = await page.until(`(() => { const e = document.getElementById('grfid-show');
        return ${JSON.stringify(want)} ? (e.textContent === ${JSON.stringify(want)} && e.textContent) : (e.className.includes('bad') && e.textContent); })()`, 30000)
      .catch(() => page.evaluate(`document.getElementById('grfid-show').textContent`));
    if (t.id) await page.until(`document.getElementById('preview').dataset.ready`, 60000);
    await page.focus('#convert');
    await page.press('Enter');
    if (t.why) {
      assert.match(shown, t.why, `"${t.text}": why it is turned back`);
      await page.until(`document.activeElement.id === 'first' || null`, 10000);
      assert.ok(await page.evaluate(`document.getElementById('result').hidden`), `"${t.text}": nothing is converted`);
      continue;
    }
    assert.strictEqual(shown, 'ID: ' + t.id.replace(/(..)(?!$)/g, '$1\u00a0'), `"${t.text}": the ID shown`);
    await page.until(`document.getElementById('result').dataset.state`, 60000);
    const runs = await page.evaluate(`JSON.parse(document.getElementById('result').dataset.runs)`);
    const args = ['-g', 'AB', t.text, '9', '-p', 'sample.grd'];
    assert.deepStrictEqual(runs.map((r) => r.args), [args], `"${t.text}": the command line`);
    const saved = await download(page, downloads, dir, '#downloads li:nth-child(1) a');
    const native = runNative([sample], args);
    assert.ok(saved.bytes.equals(native.files.get(saved.name)), `"${t.text}": the bytes -g writes`);
    assert.strictEqual(saved.bytes.subarray(0, 64).toString('latin1').includes(Buffer.from(t.id, 'hex').toString('latin1')), true, `"${t.text}": ID ${t.id} in the file`);
  }
  return TYPED_IDS.map((t) => t.text || 'empty').join(', ');
}

// Every message between the page and its worker, as the page's side sees
// them go and come: their types and fields, checked against
// web/messages.json after each case.
const RECORD_MESSAGES = `(() => {
  const seen = (window.__messages = []);
  const keep = (way, m) => { if (m && typeof m === 'object') seen.push({ way, type: m.type, fields: Object.keys(m) }); };
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (m, ...rest) { keep('to_worker', m); return post.call(this, m, ...rest); };
  const Real = Worker;
  window.Worker = function (...args) {
    const w = new Real(...args);
    w.addEventListener('message', (e) => keep('to_page', e.data));
    return w;
  };
  window.Worker.prototype = Real.prototype;
})()`;

async function checkMessages(page) {
  const schema = JSON.parse(fs.readFileSync(path.join(ROOT, 'web', 'messages.json'), 'utf8'));
  const seen = (await page.evaluate(`window.__messages || []`)) || [];
  for (const m of seen) {
    const described = schema[m.way][m.type];
    assert.ok(described, `a message ${m.way} of type "${m.type}" that web/messages.json does not describe`);
    const allowed = new Set(['type', ...described.fields, ...(described.optional || [])]);
    for (const f of m.fields) assert.ok(allowed.has(f), `"${m.type}" ${m.way} carries "${f}", which web/messages.json does not list`);
    for (const f of described.fields) assert.ok(m.fields.includes(f), `"${m.type}" ${m.way} lacks "${f}"`);
  }
  return seen.length;
}

// A water tile drawn in the colours the game cycles: two moments differ
// only where its pixels have such colours, each as the tool's tick of the
// game's palette gives it; stopped, it holds the first tick.
async function waterMoves(page, url) {
  const water = path.join(scratch, 'water.grd');
  const made = spawnSync(opt.sample_maker, ['--water', water]);
  assert.strictEqual(made.status, 0, String(made.stderr));
  await page.goto(url);
  assert.strictEqual(await page.until(`document.body.dataset.ready`), 'true');
  assert.ok(await page.evaluate(`document.getElementById('animate').checked`), 'moving unless the system asks for less motion');
  await page.chooseFiles('#files', [water]);
  await page.until(`document.querySelector('#gallery section')`, 30000);
  await page.evaluate(`document.querySelector('#gallery section').scrollIntoView()`);
  await page.until(`document.querySelector('#gallery canvas.sprite[data-drawn]')`, 30000);
  await page.until(`document.querySelector('#gallery canvas.sprite[data-tick]')`, 10000);
  const moment = () => page.evaluate(`(() => { const c = document.querySelector('#gallery canvas.sprite');
      return { tick: Number(c.dataset.tick), rgba: Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data),
               indices: Array.from(c.drawn.pixels), frames: Array.from(c.turn.frames), cycles: Array.from(c.turn.cycles) }; })()`);
  const a = await moment();
  // Ten ticks on: every cycle of water has moved by then.
  await page.until(`(Number(document.querySelector('#gallery canvas.sprite').dataset.tick) - ${a.tick} + 128) % 128 >= 10`, 10000);
  const b = await moment();
  const colour = (m, i) => (i === 0 ? [0, 0, 0, 0] : [...m.frames.slice(m.tick * 768 + 3 * i, m.tick * 768 + 3 * i + 3), 255]);
  let changed = 0;
  a.indices.forEach((i, p) => {
    const [x, y] = [a.rgba.slice(4 * p, 4 * p + 4), b.rgba.slice(4 * p, 4 * p + 4)];
    assert.deepStrictEqual(x, colour(a, i), `pixel ${p} (index ${i}) at tick ${a.tick}`);
    assert.deepStrictEqual(y, colour(b, i), `pixel ${p} (index ${i}) at tick ${b.tick}`);
    if (!a.cycles[i]) assert.deepStrictEqual(x, y, `pixel ${p}: index ${i} does not cycle`);
    if (String(x) !== String(y)) ++changed;
  });
  assert.ok(changed > 0, 'the water moved');
  assert.deepStrictEqual(a.cycles.flatMap((c, i) => (c ? [i] : [])), [...Array(28).keys()].map((k) => 227 + k), 'the DOS palette cycles 227 to 254');
  await page.evaluate(`document.getElementById('animate').click()`);
  await page.until(`document.querySelector('#gallery canvas.sprite').dataset.tick === '0'`, 5000);
  await new Promise((r) => setTimeout(r, 200));
  assert.strictEqual(await page.evaluate(`document.querySelector('#gallery canvas.sprite').dataset.tick`), '0', 'stopped');
  return `ticks ${a.tick} and ${b.tick}, ${changed} of ${a.indices.length} pixels moved`;
}

// A .grf file opened on the page, read by the tool's own reader: every
// sprite that grfcodec decodes is there with its size and offsets at its
// zoom, and the first pictures on screen have grfcodec's pixels in the
// colours of the file's palette.
const ZOOMS = ['normal', 'zi4', 'zi2', 'zo2', 'zo4', 'zo8'];
async function opensGrf(page, url, grf, save = null) {
  await page.goto(url);
  assert.strictEqual(await page.until(`document.body.dataset.ready`), 'true');
  await page.chooseFiles('#files', [grf]);
  await page.until(`document.querySelector('#gallery section') && document.querySelector('#gallery section').grf`, 60000);
  const index = await page.evaluate(`(() => { const i = document.querySelector('#gallery section').grf.index;
      return { entries: i.entries, variants: i.variants, palette: i.palette, fault: i.fault }; })()`);
  assert.strictEqual(index.fault, 'none');
  const theirs = grfcodecSprites(grf);
  const numbers = new Set(theirs.map((t) => t.number));
  for (const t of theirs) {
    const e = index.entries[t.number];
    assert.ok(e && e[0] === t.number && e[1] === 'sprite', `sprite ${t.number} is a picture on the page`);
    const v = index.variants.slice(e[5], e[5] + e[6]).find((x) => ZOOMS[x[6]] === t.zoom && x[7] === 4);
    assert.ok(v, `sprite ${t.number} at ${t.zoom}`);
    assert.deepStrictEqual(v.slice(2, 6), [t.width, t.height, t.x, t.y], `sprite ${t.number}: size and offsets`);
  }
  assert.ok(index.entries.filter((e) => e[1] === 'sprite').every((e) => numbers.has(e[0])), 'no picture that grfcodec does not see');
  // The first screen of pictures, drawn; and drawn again after the file
  // was scrolled through to its end and back, its pictures far from the
  // view forgotten meanwhile.
  const first = Math.min(20, index.entries.filter((e) => e[1] === 'sprite').length);
  const firstScreen = async () => {
    await page.evaluate(`document.querySelector('#gallery section').scrollIntoView()`);
    const pictures = `[...document.querySelectorAll('#gallery .sprite:not([data-fault])')].slice(0, ${first})`;
    await page.until(`${pictures}.every((c) => c.dataset.drawn)`, 20000);
    return page.evaluate(`${pictures}.map((c) => ({
        number: Number(c.dataset.target), still: c.turn ? Array.from(c.turn.frames.subarray(0, 768)) : null,
        tick: c.dataset.tick || null, ...${PIXELS}(c) }))`);
  };
  const palettes = fs.readFileSync(path.join(opt.site, 'palettes.bin'));
  const asGrfcodec = (drawn) => {
    for (const d of drawn) {
      if (d.tick && d.tick !== '0') continue; // cycling colours at another moment
      const t = theirs.find((x) => x.number === d.number && x.zoom === 'normal');
      assert.deepStrictEqual([d.width, d.height], [t.width, t.height], `sprite ${d.number}: drawn size`);
      const pal = d.still || palettes.subarray(index.palette * 768, index.palette * 768 + 768);
      const want = [];
      for (const i of t.pixels) want.push(...(i === 0 ? [0, 0, 0, 0] : [pal[3 * i], pal[3 * i + 1], pal[3 * i + 2], 255]));
      assert.deepStrictEqual(d.rgba, want, `sprite ${d.number}: every pixel as grfcodec decodes it`);
    }
  };
  const drawn = await firstScreen();
  asGrfcodec(drawn);
  const through = await page.evaluate(`(async () => {
    const s = document.querySelector('#gallery section');
    const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 30)));
    let most = document.querySelectorAll('#gallery [data-drawn]').length;
    while (scrollY + innerHeight < s.getBoundingClientRect().bottom + scrollY) {
      const was = scrollY;
      scrollBy(0, innerHeight / 2);
      await frame();
      most = Math.max(most, document.querySelectorAll('#gallery [data-drawn]').length);
      if (scrollY === was) break;
    }
    const all = s.querySelectorAll('.sprite');
    const last = all[all.length - 1].getBoundingClientRect();
    await new Promise((r) => setTimeout(r, 1000));
    return { most, settled: document.querySelectorAll('#gallery [data-drawn]').length, pictures: s.grf.index.entries.filter((e) => e[1] === 'sprite').length,
             lastSeen: last.top < innerHeight && last.bottom > 0 };
  })()`);
  assert.ok(through.lastSeen, 'scrolled to the last sprite');
  // The page's bound, 2,000 pictures, passed by at most the batches being
  // drawn before those far from the view are let go.
  assert.ok(through.most <= 2320 && through.settled <= 2000, `pictures drawn at once, of ${through.pictures}: at most ${through.most}, then ${through.settled}`);
  // A sprite pointed at while it is not drawn is the one saved once it is.
  const pointed = save && (await page.evaluate(`(() => { const e = document.querySelector('#gallery .sprite.placeholder');
      if (e) e.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
      return e && e.dataset.target; })()`));
  const again = await firstScreen();
  assert.deepStrictEqual(again.map((d) => d.number), drawn.map((d) => d.number), 'the same first screen');
  asGrfcodec(again);
  if (pointed) {
    assert.ok(again.some((d) => String(d.number) === pointed), `sprite ${pointed} drawn again`);
    const dir = fs.mkdtempSync(path.join(scratch, 'png-'));
    await save.browser.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: dir, eventsEnabled: true });
    await page.focus('#png-one');
    assert.strictEqual((await download(page, save.downloads, dir, '#png-one')).name, pointed + '.png', 'the sprite pointed at, saved');
  }
  // Saved as PNG files, as a patch's sprites are; and the viewer passes
  // the accessibility audit the converter does.
  if (save && save.all) {
    await savedPngs(page, save.downloads, save.browser);
    await page.evaluate(`document.querySelector('#gallery .sprite.not-picture') && document.querySelector('#gallery .sprite.not-picture').focus()`);
    await audit(page);
  }
  return `${index.entries.length} sprites, ${theirs.length} pictures as grfcodec lists them, ${drawn.length} drawn, ` +
    `at most ${through.most} at once scrolled through, ${through.settled} at its end`;
}

// With the player's base set kept, each sprite of a patch stands beside
// the game's own that it replaces: the sample's house, grass and water
// beside OpenGFX's sprites 1446, 3981 and 4061 (where the game's log says
// the sample goes), in grfcodec's pixels; an arctic patch's beside the
// arctic file's sprites of its own numbers, through the game's table.
async function beforeAndAfter(page, url) {
  const dir = '/usr/share/games/openttd/baseset/opengfx';
  await page.goto(url);
  assert.strictEqual(await page.until(`document.body.dataset.ready`), 'true');
  await page.evaluate(`import('./baseset.js').then((m) => m.forget())`);
  await page.chooseFiles('#baseset-files', fs.readdirSync(dir).filter((f) => f.endsWith('.grf')).map((f) => path.join(dir, f)));
  await page.until(`document.getElementById('baseset').dataset.kept === '5'`, 20000);
  const pairsOf = async (file, want) => {
    await page.chooseFiles('#files', [file]);
    await page.until(`document.querySelector('#gallery section')`, 60000);
    await page.evaluate(`document.querySelector('#gallery section').scrollIntoView()`);
    await page.until(`document.querySelectorAll('#gallery .pair .before[data-drawn]').length >= ${want}`, 30000);
    return page.evaluate(`[...document.querySelectorAll('#gallery .pair')].slice(0, ${want}).map((p) => {
        const b = p.querySelector('.before'), s = p.querySelector('.sprite');
        return { base: b.dataset.base, target: s.dataset.target, label: s.getAttribute('aria-label'),
                 still: b.turn ? Array.from(b.turn.frames.subarray(0, 768)) : null, tick: b.dataset.tick || null, ...${PIXELS}(b) }; })`);
  };
  const sample = await pairsOf(path.join(ROOT, 'samples', 'sample.grd'), 3);
  assert.deepStrictEqual(sample.map((p) => p.base), ['ogfx1_base.grf:1446', 'ogfx1_base.grf:3981', 'ogfx1_base.grf:4061']);
  const theirs = grfcodecSprites(path.join(dir, 'ogfx1_base.grf'));
  const palettes = fs.readFileSync(path.join(opt.site, 'palettes.bin'));
  for (const p of sample) {
    const t = theirs.find((x) => x.number === Number(p.base.split(':')[1]) && x.zoom === 'normal');
    assert.deepStrictEqual([p.width, p.height], [t.width, t.height], `${p.base}: size`);
    if (p.tick && p.tick !== '0') continue;
    const pal = p.still || palettes.subarray(0, 768);
    const want = [];
    for (const i of t.pixels) want.push(...(i === 0 ? [0, 0, 0, 0] : [pal[3 * i], pal[3 * i + 1], pal[3 * i + 2], 255]));
    assert.deepStrictEqual(p.rgba, want, `${p.base}: every pixel as grfcodec decodes it`);
  }
  if (opt.screenshots) {
    await page.screenshot(path.join(opt.screenshots, 'before-after-1280.png'), await clipOf(page, '#preview'));
    await page.send('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 2, mobile: true });
    await page.evaluate(`document.querySelector('#gallery section').scrollIntoView()`);
    await new Promise((r) => setTimeout(r, 300));
    const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(path.join(opt.screenshots, 'before-after-390.png'), Buffer.from(data, 'base64'));
    await page.send('Emulation.clearDeviceMetricsOverride');
  }
  await audit(page);
  await page.evaluate(`document.getElementById('clear').click()`);
  // An arctic patch: its first block is of the arctic file, whose sprite k
  // is loaded (and so replaced) where the table puts it.
  const arctic = await pairsOf(real('arctic.grd'), 40);
  const own = arctic.filter((p) => /in trgcr?\.grf\)$/i.test(p.label));
  assert.ok(own.length >= 10, `pairs of the arctic file: ${arctic.map((p) => p.label).slice(0, 3)}`);
  for (const p of own) {
    const number = /\((\d+) in/.exec(p.label)[1];
    assert.strictEqual(p.base, 'ogfxc_arctic.grf:' + number, `${p.label}: beside the arctic file's own sprite`);
  }
  await page.evaluate(`import('./baseset.js').then((m) => m.forget())`);
  return `${sample.length} + ${arctic.length} pairs`;
}

// A 32 bpp sprite, encoded by grfcodec from a picture made here, opened on
// the page: drawn in its own colours, pixel for pixel.
function png32(width, height, rgba) {
  const zlib = require('zlib');
  const crc = (b) => {
    let c = ~0;
    for (const x of b) {
      c ^= x;
      for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
    }
    return ~c >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type), data]);
    const n = Buffer.alloc(4);
    n.writeUInt32BE(data.length);
    const c = Buffer.alloc(4);
    c.writeUInt32BE(crc(body));
    return Buffer.concat([n, body, c]);
  };
  const head = Buffer.alloc(13);
  head.writeUInt32BE(width, 0);
  head.writeUInt32BE(height, 4);
  head[8] = 8;
  head[9] = 6;
  const raw = [];
  for (let y = 0; y < height; ++y) raw.push(0, ...rgba.slice(y * width * 4, (y + 1) * width * 4));
  return Buffer.concat([Buffer.from([0x89, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', head), chunk('IDAT', zlib.deflateSync(Buffer.from(raw))),
    chunk('IEND', Buffer.alloc(0))]);
}

async function opens32bpp(page, url) {
  const dir = fs.mkdtempSync(path.join(scratch, 'made32-'));
  fs.mkdirSync(path.join(dir, 'sprites'));
  const [w, h] = [7, 5];
  const rgba = [];
  for (let y = 0; y < h; ++y) for (let x = 0; x < w; ++x) rgba.push((x * 37) & 255, (y * 53) & 255, (x * y * 11 + 40) & 255, x === 0 ? 0 : 255);
  fs.writeFileSync(path.join(dir, 'sprites/made.32.png'), png32(w, h, rgba));
  fs.writeFileSync(path.join(dir, 'sprites/made.nfo'), '// Automatically generated by GRFCODEC. Do not modify!\n// (Info version 32)\n' +
    '// Format: spritenum imagefile depth xpos ypos xsize ysize xrel yrel zoom flags\n' +
    '    0 * 4\t 02 00 00 00\n    1 sprites/made.32.png 32bpp 0 0 7 5 -3 -2 normal nocrop\n');
  const made = spawnSync('grfcodec', ['-e', '-f', '-g', '2', '-s', 'made.grf'], { cwd: dir, input: '' });
  assert.strictEqual(made.status, 0, `grfcodec -e: ${made.stdout}${made.stderr}`);
  await page.goto(url);
  assert.strictEqual(await page.until(`document.body.dataset.ready`), 'true');
  await page.chooseFiles('#files', [path.join(dir, 'made.grf')]);
  await page.until(`document.querySelector('#gallery section') && document.querySelector('#gallery section').grf`, 30000);
  await page.evaluate(`document.querySelector('#gallery section').scrollIntoView()`);
  await page.until(`document.querySelector('#gallery .sprite[data-drawn]')`, 20000);
  const shown = await page.evaluate(`(() => { const c = document.querySelector('#gallery .sprite[data-drawn]');
      return { label: c.getAttribute('aria-label'), ...${PIXELS}(c) }; })()`);
  assert.match(shown.label, /^Sprite 1: 7×5, offsets -3, -2, normal zoom, 32 bpp$/);
  // A canvas keeps no colour where nothing shows.
  const want = [];
  for (let i = 0; i < rgba.length; i += 4) want.push(...(rgba[i + 3] ? rgba.slice(i, i + 4) : [0, 0, 0, 0]));
  assert.deepStrictEqual([shown.width, shown.height, shown.rgba], [w, h, want], 'the picture in its own colours');
  return shown.label;
}

// The base set given once stays for the next visit, and goes when
// forgotten; files that play no part in it are named.
async function baseSetKept(page, url) {
  const dir = '/usr/share/games/openttd/baseset/opengfx';
  const files = fs.readdirSync(dir).filter((f) => f.endsWith('.grf')).map((f) => path.join(dir, f));
  await page.goto(url);
  assert.strictEqual(await page.until(`document.body.dataset.ready`), 'true');
  await page.evaluate(`import('./baseset.js').then((m) => m.forget())`);
  await page.evaluate(`document.getElementById('baseset').open = true`);
  await page.chooseFiles('#baseset-files', files);
  const said = await page.until(`document.getElementById('baseset').dataset.kept === '5' && document.getElementById('baseset-state').textContent`, 20000);
  assert.match(said, /^Not needed: ogfxe_extra\.grf\. Kept in this browser: ogfx1_base\.grf, ogfxi_logos\.grf, ogfxc_arctic\.grf, ogfxh_tropical\.grf, ogfxt_toyland\.grf\.$/);
  await page.goto(url);
  assert.strictEqual(await page.until(`document.body.dataset.ready`), 'true');
  await page.until(`document.getElementById('baseset').dataset.kept === '5'`, 10000);
  await page.evaluate(`document.getElementById('baseset-forget').click()`);
  await page.until(`document.getElementById('baseset').dataset.kept === '0'`, 10000);
  return said;
}

// A setting changed just before Enter is the one that runs: the command
// line made and the files offered follow the fields as they were at that
// moment, and the ID the page shows is the one in the files.
const CHANGED_THEN_ENTER = [
  { what: 'the name', field: '#name', text: 'Typed set', runs: (a) => a.includes('-i') && a[a.indexOf('-i') + 1] === 'Typed set' },
  { what: 'the letters', field: '#initials', text: 'QZ', runs: (a) => a[a.indexOf('-g') + 1] === 'QZ' },
  { what: 'the first number', field: '#first', text: '7', runs: (a) => a[a.indexOf('-g') + 2] === '7' },
  { what: 'the second number', field: '#second', text: '0x1F', runs: (a) => /0x1F$/.test(a[a.indexOf('-g') + 3]) },
  { what: 'the mode', click: '#mode-block', runs: (a) => !a.includes('-1') && a.includes('-g') },
  { what: 'the palette', click: '#palette', runs: (a) => !a.includes('-p') },
  // A number out of range converts nothing and takes the player to it.
  { what: 'a second number out of range', field: '#second', text: '300', invalid: true },
];

async function changedThenEnter(page, url, downloads, browser) {
  const said = [];
  for (const c of CHANGED_THEN_ENTER) {
    await page.goto(url);
    assert.strictEqual(await page.until(`document.body.dataset.ready`), 'true');
    await page.chooseFiles('#files', [sample]);
    await page.until(`document.getElementById('preview').dataset.ready`, 60000);
    await page.evaluate(`document.getElementById('advanced').open = true`);
    if (c.field) {
      await page.type(c.field, c.text);
      await page.press('Enter');
    } else {
      await page.evaluate(`document.querySelector('${c.click}').click()`);
      await page.focus('#convert');
      await page.press('Enter');
    }
    if (c.invalid) {
      await new Promise((r) => setTimeout(r, 1000));
      assert.strictEqual(await page.evaluate(`document.activeElement.id`), c.field.slice(1), `${c.what}: the focus goes to the wrong field`);
      assert.ok(await page.evaluate(`document.getElementById('result').hidden`), `${c.what}: nothing is converted`);
      said.push(c.what);
      continue;
    }
    await page.until(`document.getElementById('result').dataset.state`, 60000);
    const shown = await page.evaluate(`({ runs: JSON.parse(document.getElementById('result').dataset.runs),
        commands: document.getElementById('commands').textContent,
        grfid: document.getElementById('grfid-show').textContent,
        links: [...document.querySelectorAll('#downloads a')].map((a) => a.dataset.grfid) })`);
    const { args, door } = shown.runs[0];
    assert.ok(c.runs(args), `${c.what}: the run made was diffweld ${args.join(' ')}`);
    if (door) {
      // The page's default: the patch's own ID, as a drop on diffweld.exe gives.
      assert.ok(shown.commands.startsWith('On Windows, drop sample.grd on diffweld.exe'), `${c.what}: the words shown`);
      assert.match(shown.links[0], /^44/, `${c.what}: the file's ID`);
    } else {
      assert.ok(shown.commands.startsWith('diffweld ' + args[0]), `${c.what}: the command line shown`);
      const id = shown.grfid.replace(/^ID: /, '').replace(/\s/g, '');
      assert.strictEqual(shown.links[0], id, `${c.what}: the first file's ID is the one the page shows`);
    }
    // The files are the console build's for that command line.
    const dir = fs.mkdtempSync(path.join(scratch, 'changed-'));
    await browser.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: dir, eventsEnabled: true });
    const tar = tarEntries((await download(page, downloads, dir, '#tar')).bytes);
    const native = runNative([sample], args, door);
    assert.deepStrictEqual([...tar.keys()].map((k) => k.replace(/^.*\//, '')).sort(), [...native.files.keys()].filter((n) => n !== 'sample.grd').sort());
    for (const [k, bytes] of tar) assert.ok(bytes.equals(native.files.get(k.replace(/^.*\//, ''))), `${c.what}: ${k}`);
    // Any change afterwards takes the result away with its files.
    await page.evaluate(`document.getElementById('clear').click()`);
    assert.ok(await page.evaluate(`document.getElementById('result').hidden && !document.querySelector('#downloads a')`),
      `${c.what}: the result goes when the files change`);
    said.push(c.what);
  }
  return said.join(', ');
}

// After converting a real patch, the result is where the player is, and
// stays there while the gallery's sprites are drawn: on a desktop and on a
// phone.
async function resultStaysInView(page, url) {
  const seen = [];
  for (const width of [null, 390]) {
    if (width) await page.send('Emulation.setDeviceMetricsOverride', { width, height: 844, deviceScaleFactor: 2, mobile: true });
    await page.goto(url);
    assert.strictEqual(await page.until(`document.body.dataset.ready`), 'true');
    await page.chooseFiles('#files', [real('arctic.grd')]);
    await page.until(`document.getElementById('preview').dataset.ready`, 60000);
    await page.focus('#convert');
    await page.press('Enter');
    await page.until(`document.getElementById('result').dataset.state`, 60000);
    await new Promise((r) => setTimeout(r, 3000));
    const at = await page.evaluate(`(() => { const r = document.getElementById('result-heading').getBoundingClientRect();
        return { top: r.top, bottom: r.bottom, height: innerHeight, focused: document.activeElement.id }; })()`);
    assert.ok(at.top >= 0 && at.bottom <= at.height, `${width || 'desktop'}: the result's heading 3 s on lies at ${at.top}-${at.bottom} of ${at.height}`);
    assert.strictEqual(at.focused, 'result-heading');
    seen.push(`${width ? 'phone' : 'desktop'} at ${Math.round(at.top)} px`);
  }
  await page.send('Emulation.clearDeviceMetricsOverride');
  return seen.join(', ');
}

// After one visit the page and its converter work without the network.
async function offline(page, url) {
  await page.goto(url);
  assert.strictEqual(await page.until(`document.body.dataset.ready`), 'true');
  await page.until(`navigator.serviceWorker.ready.then(() => !!navigator.serviceWorker.controller)`, 30000);
  await page.send('Network.enable');
  await page.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  try {
    await page.goto(url);
    assert.strictEqual(await page.until(`document.body.dataset.ready`), 'true', 'the converter loads offline');
    await page.chooseFiles('#files', [sample]);
    await page.until(`document.getElementById('preview').dataset.ready`);
    await page.evaluate(`document.getElementById('convert').click()`);
    assert.strictEqual(await page.until(`document.getElementById('result').dataset.state`), 'done', 'a conversion offline');
  } finally {
    await page.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  }
}

// Stopped half way, the page keeps what the tool said up to then.
async function stopHalfWay(page, url) {
  await page.goto(url);
  assert.strictEqual(await page.until(`document.body.dataset.ready`), 'true');
  await page.chooseFiles('#files', [opt.big]);
  await page.until(`document.getElementById('preview').dataset.ready`, 120000);
  await page.evaluate(`document.getElementById('convert').click()`);
  await page.until(`document.getElementById('progress').value > 5`, 60000);
  await page.evaluate(`document.getElementById('stop').click()`);
  assert.strictEqual(await page.until(`document.getElementById('result').dataset.state`), 'stopped');
  await page.evaluate(`document.querySelector('#log-box summary').click()`);
  await page.until(`document.getElementById('log').dataset.shown`);
  const log = await page.evaluate(`document.getElementById('log').textContent`);
  assert.ok(log.includes('Opening ' + path.basename(opt.big)), `the log so far: ${log.slice(0, 400)}`);
  // The converter is ready again.
  await page.until(`!document.getElementById('convert').disabled`, 30000);
}

// Opened as a file (a double-clicked index.html), the page converts the
// sample with its default settings and saves what dropping it on
// diffweld.exe makes, byte for byte.
async function fromDisk(page, downloads, browser) {
  await page.goto('file://' + path.join(opt.site, 'index.html'));
  assert.strictEqual(await page.until(`document.body.dataset.ready`), 'true',
    await page.evaluate(`document.getElementById('files-note').textContent`));
  await page.chooseFiles('#files', [sample]);
  await page.until(`document.getElementById('preview').dataset.ready`, 60000);
  await tabTo(page, '#convert');
  await page.press('Enter');
  assert.strictEqual(await page.until(`document.getElementById('result').dataset.state`, 60000), 'done');
  const dir = fs.mkdtempSync(path.join(scratch, 'disk-'));
  await browser.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: dir, eventsEnabled: true });
  const saved = await download(page, downloads, dir, '#downloads li:nth-child(1) a');
  const native = runNative([sample], ['sample.grd'], true);
  assert.deepStrictEqual([...native.files.keys()].filter((n) => n !== 'sample.grd'), [saved.name], 'the files made');
  assert.ok(saved.bytes.equals(native.files.get(saved.name)), `${saved.name}: every byte as the door writes it`);
  return `${saved.name}, ${saved.bytes.length} bytes`;
}

// Opened from disk without disk.js beside it (which brings the catalogs),
// the page says so in the browser's language all the same.
async function diskMissing(page, browser) {
  const dir = fs.mkdtempSync(path.join(scratch, 'no-disk-'));
  for (const f of fs.readdirSync(opt.site)) if (f !== 'disk.js') fs.cpSync(path.join(opt.site, f), path.join(dir, f), { recursive: true });
  const { userAgent } = await browser.send('Browser.getVersion');
  await page.send('Network.setUserAgentOverride', { userAgent, acceptLanguage: 'de,en;q=0.5' });
  try {
    await page.goto('file://' + path.join(dir, 'index.html'));
    assert.strictEqual(await page.until(`document.body.dataset.ready`), 'failed');
    const said = await page.evaluate(`document.getElementById('files-note').textContent`);
    assert.strictEqual(said, catalogOf('de').disk_missing);
    return said;
  } finally {
    await page.send('Network.setUserAgentOverride', { userAgent: '' });
  }
}

// The English catalog's words, as pieces between its markup and
// parameters, that `code`'s catalog does not hold: text on a page in that
// language that holds one of them was left in English.
const LANG_DIR = path.join(ROOT, 'web', 'lang');
const catalogOf = (code) => JSON.parse(fs.readFileSync(path.join(LANG_DIR, code + '.json'), 'utf8'));

// Every text of the page in view, the log aside (the tool's own words),
// that says something of the English catalog the language's does not.
function englishLeft(page, code) {
  return page.evaluate(`((en, cat) => {
      const pieces = (c) => Object.values(c).flatMap((v) => (typeof v === 'string' ? [v] : Object.values(v)))
        .flatMap((v) => v.split(/<\\/?\\w+>|\\{\\w+\\}/)).map((p) => p.trim()).filter(Boolean);
      const theirs = pieces(cat);
      // A system's name before its folder is a name.
      const english = [...new Set(pieces(en))].filter((p) => /\\p{L}{3}/u.test(p) && !/^(Windows|macOS|Linux):$/.test(p) && !theirs.some((t) => t.includes(p)));
      const left = [];
      const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let n = walk.nextNode(); n; n = walk.nextNode()) {
        const el = n.parentElement;
        if (!el.getClientRects().length || el.closest('#log, #lang')) continue;
        const text = n.textContent.trim();
        const found = english.find((p) => (p.includes(' ') ? text.includes(p) : text === p || text === p + '.'));
        if (found) left.push(found + ' in: ' + text.slice(0, 120));
      }
      const keys = Object.keys(en).filter((k) => !(k in cat));
      return { left, keys, lang: document.documentElement.lang, menu: document.getElementById('lang').value };
    })(${JSON.stringify(catalogOf('en'))}, ${JSON.stringify(catalogOf(code))})`);
}

// The page in language `code`, as the browser asks for it, on a phone's
// width: after a conversion with a note every message is the language's,
// nothing of the page in view is left in English and nothing sticks out
// sideways. `menuTo`: a language then picked in the menu, which says it
// all again, result and note included.
async function inLanguage(page, url, browser, code, menuTo = null) {
  return asLanguage(page, browser, code, async () => {
    await page.goto(url);
    assert.strictEqual(await page.until(`document.body.dataset.ready`), 'true');
    await page.chooseFiles('#files', [real('arctic.grd')]);
    await page.until(`document.getElementById('preview').dataset.ready`, 60000);
    await page.evaluate(`document.getElementById('convert').click()`);
    assert.strictEqual(await page.until(`document.getElementById('result').dataset.state`, 60000), 'notes');
    await page.evaluate(`for (const id of ['advanced', 'baseset']) document.getElementById(id).open = true;
      document.querySelector('#howto details').open = true`);
    const seen = async (want) => {
      const said = await englishLeft(page, want);
      assert.deepStrictEqual([said.lang, said.menu], [want, want], 'the page\'s language and its menu');
      assert.deepStrictEqual(said.keys, [], `${want}: keys missing`);
      assert.deepStrictEqual(said.left, [], `${want}: left in English`);
      const wide = await page.evaluate(`document.documentElement.scrollWidth`);
      const out = await page.evaluate(`[...document.querySelectorAll('body *')].filter((e) => e.getClientRects().length && e.getBoundingClientRect().right > 390.5)
          .map((e) => e.outerHTML.slice(0, 100))`);
      assert.ok(wide <= 390, `${want}: ${wide} px wide on a 390 px screen: ${out.join('\\n')}`);
      const note = await page.evaluate(`document.querySelector('#outcomes li.note').textContent`);
      assert.ok(note.includes('arctic-windows.grf') && !note.startsWith('arctic.grd has parts'), `${want}: the note: ${note}`);
      return note;
    };
    const note = await seen(code);
    if (opt.screenshots) {
      const clip = await page.evaluate(`(() => { const r = document.getElementById('result').getBoundingClientRect();
          return { x: 0, y: 0, width: 390, height: r.bottom + scrollY, scale: 1 }; })()`);
      await page.screenshot(path.join(opt.screenshots, `lang-${code}.png`), clip);
    }
    if (!menuTo) return note.slice(0, 60);
    await page.evaluate(`(() => { const m = document.getElementById('lang'); m.value = ${JSON.stringify(menuTo)}; m.dispatchEvent(new Event('change')); })()`);
    await page.until(`document.documentElement.lang === ${JSON.stringify(menuTo)} && document.getElementById('lang').value === ${JSON.stringify(menuTo)}`, 10000);
    // The preview is said again as well: wait for it.
    await page.until(`document.getElementById('preview').dataset.ready`, 60000);
    const again = await seen(menuTo);
    assert.strictEqual(await page.evaluate(`localStorage.getItem('diffweld-lang')`), menuTo, 'the choice is kept');
    return `then ${menuTo} from the menu: ${again.slice(0, 40)}`;
  });
}

// Runs `then` with the page in language `code` as the browser asks for
// it, on a phone's width; the cases after it run in English again.
async function asLanguage(page, browser, code, then) {
  const { userAgent } = await browser.send('Browser.getVersion');
  await page.send('Emulation.setLocaleOverride', { locale: code });
  await page.send('Network.setUserAgentOverride', { userAgent, acceptLanguage: code + ',en;q=0.5' });
  await page.send('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 1, mobile: true });
  try {
    return await then();
  } finally {
    await page.evaluate(`localStorage.removeItem('diffweld-lang')`).catch(() => {});
    await page.send('Emulation.clearDeviceMetricsOverride');
    await page.send('Emulation.setLocaleOverride', {});
    await page.send('Network.setUserAgentOverride', { userAgent: '' });
  }
}

// A .grf file opened on the page in language `code`: what the file says
// of itself, its pictures' and records' words, a record's bytes shown on
// focus, none left in English, nothing sticking out sideways.
async function grfInLanguage(page, url, browser, code, grf) {
  return asLanguage(page, browser, code, async () => {
    await page.goto(url);
    assert.strictEqual(await page.until(`document.body.dataset.ready`), 'true');
    await page.chooseFiles('#files', [grf]);
    await page.until(`document.querySelector('#gallery section') && document.querySelector('#gallery section').grf`, 60000);
    await page.evaluate(`document.querySelector('#gallery section').scrollIntoView()`);
    await page.until(`[...document.querySelectorAll('#gallery .sprite')].length > 0 &&
        [...document.querySelectorAll('#gallery .sprite')].every((c) => c.dataset.drawn || c.dataset.fault)`, 20000);
    await page.evaluate(`document.querySelector('#gallery .sprite[data-fault]').focus()`);
    const said = await englishLeft(page, code);
    assert.deepStrictEqual(said.keys, [], `${code}: keys missing`);
    assert.deepStrictEqual(said.left, [], `${code}: left in English`);
    const wide = await page.evaluate(`document.documentElement.scrollWidth`);
    assert.ok(wide <= 390, `${code}: ${wide} px wide on a 390 px screen`);
    const labels = await page.evaluate(`[...document.querySelectorAll('#gallery .sprite')].map((c) => c.getAttribute('aria-label'))`);
    const [english, theirs] = [catalogOf('en'), catalogOf(code)];
    const pieces = ['record', 'sprite'].flatMap((k) => english['grf_' + k].split(/\{\w+\}/).map((p) => p.trim())
      .filter((p) => /\p{L}{3}/u.test(p) && !theirs['grf_' + k].includes(p)));
    const leftIn = labels.filter((l) => pieces.some((p) => l.includes(p)));
    assert.deepStrictEqual(leftIn, [], `${code}: sprite labels left in English`);
    return `${labels.length} sprites: ${labels.find((l) => /\d+×\d+/.test(l)).slice(0, 50)}`;
  });
}

async function main() {
  // However the browser misbehaves, the test ends.
  setTimeout(() => {
    console.log('browser test: no end after 10 minutes');
    process.exit(1);
  }, 10 * 60000).unref();
  for (const c of CASES) for (const f of c.files) if (!fs.existsSync(f)) throw new Error(`missing input ${f}`);
  const server = await serve(opt.site);
  const browser = Browser.launch();
  const downloads = watchDownloads(browser);
  let passed = 0;
  let failed = 0;
  const started = Date.now();
  // One case in a tab of its own (a person's browser holds back many
  // downloads from one tab); ONLY=regex runs the cases whose names match,
  // when working on one.
  const inTab = async (name, test) => {
    if (process.env.ONLY && !new RegExp(process.env.ONLY).test(name)) return;
    const page = await browser.newPage();
    await page.send('Page.addScriptToEvaluateOnNewDocument', { source: RECORD_MESSAGES });
    try {
      const what = await test(page);
      await checkMessages(page);
      ++passed;
      console.log(`ok      ${name}${what ? ` (${what})` : ''}`);
    } catch (e) {
      ++failed;
      console.log(`FAILED  ${name}\n        ${String(e.stack || e).replace(/\n/g, '\n        ')}`);
    }
    await page.close();
  };
  try {
    await inTab('opened from disk, the page converts and saves', (page) => fromDisk(page, downloads, browser));
    await inTab('opened from disk without disk.js, the page says so in its language', (page) => diskMissing(page, browser));
    if (opt.big) await inTab('stopped half way, the log so far stays', (page) => stopHalfWay(page, server.url));
    await inTab('after one visit, the page converts offline', (page) => offline(page, server.url));
    await inTab('a setting changed just before Enter is the one that runs', (page) => changedThenEnter(page, server.url, downloads, browser));
    await inTab('the result stays in view while the gallery is drawn', (page) => resultStaysInView(page, server.url));
    await inTab('the colours the game cycles move in the pictures, and stop', (page) => waterMoves(page, server.url));
    await inTab("OpenGFX's base file opened: every sprite as grfcodec sees it", (page) =>
      opensGrf(page, server.url, '/usr/share/games/openttd/baseset/opengfx/ogfx1_base.grf', { downloads, browser, all: false }));
    await inTab('a 32 bpp sprite grfcodec encoded, opened: its own colours', (page) => opens32bpp(page, server.url));
    await inTab('a file this tool wrote, opened: every sprite as grfcodec sees it', (page) => {
      const made = runNative([sample], ['sample.grd'], true);
      const grf = path.join(scratch, 'opened-sample.grf');
      fs.writeFileSync(grf, made.files.get('sample.grf'));
      return opensGrf(page, server.url, grf, { downloads, browser, all: true });
    });
    await inTab('each sprite of a patch beside the game\'s own it replaces', (page) => beforeAndAfter(page, server.url));
    await inTab('the base set is kept for the next visit, and forgotten', (page) => baseSetKept(page, server.url));
    await inTab('a typed ID gives the bytes -g gives, or is turned back saying why', (page) => typedIds(page, server.url, downloads, browser));
    for (const c of CASES) await inTab(c.name, (page) => runCase(browser, page, server.url, downloads, c));
    const languages = ['de', 'fr', 'es', 'nl', 'pl', 'ru', 'pt-BR', 'zh-CN'];
    for (const code of languages)
      await inTab(`the page in ${code}, a result with a note`, (page) => inLanguage(page, server.url, browser, code, code === 'zh-CN' ? 'pl' : null));
    const sampleGrf = path.join(scratch, 'sample-in-language.grf');
    fs.writeFileSync(sampleGrf, runNative([sample], ['-p', 'sample.grd']).files.get('sample.grf'));
    for (const code of ['de', 'ru'])
      await inTab(`a .grf file opened in ${code}: its words and its sprites' in ${code}`, (page) => grfInLanguage(page, server.url, browser, code, sampleGrf));
  } finally {
    await browser.close();
    await server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  console.log(`browser test: ${((Date.now() - started) / 1000).toFixed(1)} s`);
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
