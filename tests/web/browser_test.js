// The web page in a real browser: Debian's chromium, headless, drives the
// page served from 127.0.0.1 as a person would (chooses files, sets the
// options, converts with the keyboard, saves every file through the links),
// and everything the page gives back must match, byte for byte, what the
// console build writes for the same command line: the GRF files, the log
// (standard output) and the exit status.
//
//   node tests/web/browser_test.js --site build-web --native build/diffweld \
//        --realdata DIR [--screenshot FILE]
//
// DIR holds the real-data inputs (the realdata test's arctic.grd, ...).
// scripts/test-web builds all of that and runs this.
'use strict';
const assert = require('assert');
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser } = require('./cdp');
const { serve } = require('./serve');

const ROOT = path.resolve(__dirname, '..', '..');

function options() {
  const o = { site: 'build-web', native: 'build/diffweld', realdata: null, screenshot: null };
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
const notGrd = path.join(scratch, 'notes.txt');
fs.writeFileSync(notGrd, 'These are notes, not sprite data.\n');

// What each case sets on the page; `args` is the command line the console
// build gets, written out here rather than taken from the page.
const CASES = [
  {
    name: 'the sample, one file per block, the options as the page fills them in',
    files: [sample],
    args: ['-g', 'DW', '1', '0', 'sample.grd'],
    outcome: 'done',
    pageChecks: true,
  },
  {
    name: 'the sample, one file (-1), own GRFID, name and description',
    files: [sample],
    mode: 'one',
    grfid: ['AB', '0x12', '300'],
    identity: ['Sample set', 'Zwei Blöcke, one test'],
    args: ['-1', '-g', 'AB', '0x12', '300', '-i', 'Sample set', 'Zwei Blöcke, one test', 'sample.grd'],
    outcome: 'done',
  },
  {
    name: 'the sample, sprites listed (-s)',
    files: [sample],
    mode: 'list',
    args: ['-s', 'sample.grd'],
    outcome: 'done',
  },
  {
    name: 'all real-data inputs in one file (-1)',
    files: ['arctic.grd', 'arctic.exe', 'tropic.grd', 'tropic.exe', 'toyland.grd', 'toyland.exe', 'logos.grd', 'logos.exe', 'base.grd'].map(real),
    mode: 'one',
    grfid: ['XY', '7', '9'],
    identity: ['OpenGFX, welded', ''],
    args: ['-1', '-g', 'XY', '7', '9', '-i', 'OpenGFX, welded', '',
      'arctic.grd', 'arctic.exe', 'tropic.grd', 'tropic.exe', 'toyland.grd', 'toyland.exe', 'logos.grd', 'logos.exe', 'base.grd'],
    outcome: 'done',
    screenshot: true,
  },
  {
    name: 'real-data inputs, one file per block',
    files: ['arctic.grd', 'tropic.exe', 'toyland.exe', 'logos.grd', 'base.grd'].map(real),
    grfid: ['Rd', '1', '16'],
    args: ['-g', 'Rd', '1', '16', 'arctic.grd', 'tropic.exe', 'toyland.exe', 'logos.grd', 'base.grd'],
    outcome: 'done',
  },
  {
    name: 'real-data inputs without mapping (-D, behind Advanced)',
    files: ['arctic.exe', 'logos.exe'].map(real),
    nomap: true,
    args: ['-D', '-g', 'DW', '1', '0', 'arctic.exe', 'logos.exe'],
    outcome: 'done',
  },
  {
    // arctic.exe is read first and takes arctic.grf; arctic.grd's first
    // block then finds it there, and the run fails without replacing it.
    name: 'two inputs whose outputs take the same names',
    files: ['arctic.grd', 'arctic.exe'].map(real),
    args: ['-g', 'DW', '1', '0', 'arctic.grd', 'arctic.exe'],
    outcome: 'failed',
    says: 'File exists',
  },
  {
    name: 'a file that holds no GRD data',
    files: [notGrd],
    args: ['-g', 'DW', '1', '0', 'notes.txt'],
    outcome: 'failed',
    says: 'Not a valid GRD file.',
    noDownloads: true,
  },
];

// The console build in a folder of its own, the inputs linked in under their
// names: its standard output, exit status and every file it wrote.
function runNative(c) {
  const dir = fs.mkdtempSync(path.join(scratch, 'native-'));
  for (const f of c.files) fs.symlinkSync(f, path.join(dir, path.basename(f)));
  const run = spawnSync(opt.native, c.args, { cwd: dir, maxBuffer: 1 << 30 });
  if (run.error) throw run.error;
  const files = new Map();
  for (const name of fs.readdirSync(dir)) {
    const p = path.join(dir, name);
    if (fs.lstatSync(p).isFile()) files.set(name, fs.readFileSync(p));
  }
  return { status: run.status, stdout: run.stdout, files };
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
  const grfid = await page.evaluate(`['initials', 'first', 'second'].map((id) => document.getElementById(id).value)`);
  assert.deepStrictEqual(grfid, ['DW', '1', '0'], 'the GRFID the page fills in');
  // The preview comes from the tool's own reading of the numbers.
  const shown = await page.until(`document.getElementById('grfid-show').textContent`);
  assert.match(shown, /^GRFID: 44 57 01 00\b/);
  assert.strictEqual(await page.evaluate(`document.getElementById('description').value`), 'Created by DIFFWELD',
    'the description the tool gives by default');
  // A phone's width: nothing may stick out sideways.
  await page.send('Emulation.setDeviceMetricsOverride', { width: 360, height: 740, deviceScaleFactor: 2, mobile: true });
  const wide = await page.evaluate('document.documentElement.scrollWidth');
  await page.send('Emulation.clearDeviceMetricsOverride');
  assert.ok(wide <= 360, `the page is ${wide} px wide on a 360 px screen`);
}

async function runCase(browser, page, url, downloads, c) {
  await page.goto(url);
  // The form is ready once the worker has the tool's facts.
  assert.strictEqual(await page.until(`document.body.dataset.ready`), 'true', 'the converter loads');
  if (c.pageChecks) await checkPage(page);
  await page.chooseFiles('#files', c.files);
  const chosen = await page.evaluate(`[...document.querySelectorAll('#chosen .name')].map((e) => e.textContent)`);
  assert.deepStrictEqual(chosen, c.files.map((f) => path.basename(f)), 'the chosen files');
  if (c.mode) await page.evaluate(`document.getElementById('mode-${c.mode}').click()`);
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
    await tabTo(page, '#advanced summary');
    await page.press('Enter');
    await tabTo(page, '#nomap');
    await page.press(' ');
    assert.ok(await page.evaluate(`document.getElementById('nomap').checked`), '-D is ticked');
  }
  await tabTo(page, '#convert');
  await page.press('Enter');
  await page.until(`document.getElementById('result').dataset.state`, 120000);
  const shown = await page.evaluate(`(() => {
      const r = document.getElementById('result');
      return { state: r.dataset.state, status: r.dataset.status,
               outcome: document.getElementById('outcome').textContent,
               links: [...document.querySelectorAll('#downloads a')].map((a) => ({ name: a.download, size: Number(a.dataset.size) })) };
    })()`);

  const dir = fs.mkdtempSync(path.join(scratch, 'downloads-'));
  await browser.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: dir, eventsEnabled: true });
  const saved = new Map();
  for (let i = 0; i < shown.links.length; ++i) {
    const d = await download(page, downloads, dir, `#downloads li:nth-child(${i + 1}) a`);
    saved.set(d.name, d.bytes);
  }
  const log = await download(page, downloads, dir, '#log-link');
  if (c.screenshot && opt.screenshot) await page.screenshot(opt.screenshot);

  const native = runNative(c);
  assert.strictEqual(shown.status, String(native.status), 'exit status');
  assert.strictEqual(shown.state, c.outcome, `the outcome: ${shown.outcome}`);
  assert.strictEqual(shown.state, native.status === 1 ? 'done' : 'failed', 'the words match the exit status');
  if (c.says) assert.ok(shown.outcome.includes(c.says), `the outcome names the tool's message: ${shown.outcome}`);
  assert.ok(log.bytes.equals(native.stdout), 'the log is the console build\'s standard output, byte for byte');
  assert.deepStrictEqual([...saved.keys()].sort(), [...native.files.keys()].sort(), 'the files offered');
  for (const [name, bytes] of native.files) {
    assert.ok(saved.get(name).equals(bytes), `${name}: every byte as the console build writes it`);
    assert.strictEqual(shown.links.find((l) => l.name === name).size, bytes.length, `${name}: the size shown`);
  }
  if (c.noDownloads) assert.strictEqual(shown.links.length, 0, 'no file is offered');
  return `${native.files.size} files, ${[...native.files.values()].reduce((n, b) => n + b.length, 0)} bytes, status ${native.status}`;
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
  try {
    for (const c of CASES) {
      // A tab of its own for every case, as a person's browser holds back
      // many downloads from one tab.
      const page = await browser.newPage();
      try {
        const what = await runCase(browser, page, server.url, downloads, c);
        ++passed;
        console.log(`ok      ${c.name} (${what})`);
      } catch (e) {
        ++failed;
        console.log(`FAILED  ${c.name}\n        ${String(e.stack || e).replace(/\n/g, '\n        ')}`);
      }
      await page.close();
    }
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
