// Times the web page on large inputs in Debian's chromium and measures the
// browser's memory meanwhile; checks that the files it offers are those the
// console build writes.
//
//   node bench/web_big_input.js --site build-web --native build/diffweld \
//        [--mode one|block|list] [--profile DIR] FILE...
//
// Prints the page's time (from pressing Convert to the result), the console
// build's time for the same command line, the peak of all chromium
// processes' resident memory together (sampled every 50 ms) and the largest
// peak of one process (VmHWM), and whether every byte matched. With
// --profile, writes CPU profiles of the page and its worker during the
// conversion into DIR (open them in chromium's DevTools, Performance).
'use strict';
const { spawnSync } = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser } = require('../tests/web/cdp');
const { serve } = require('../tests/web/serve');

const opt = { site: 'build-web', native: 'build/diffweld', mode: 'one', files: [] };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; ++i) {
  if (['--site', '--native', '--mode', '--profile'].includes(argv[i])) opt[argv[i].slice(2)] = argv[++i];
  else opt.files.push(path.resolve(argv[i]));
}
if (!opt.files.length) throw new Error('name at least one input');
opt.native = path.resolve(opt.native);
const MiB = 1024 * 1024;
const TICKS = Number(spawnSync('getconf', ['CLK_TCK']).stdout.toString()) || 100;
const cpuOf = (tree) => tree.reduce((n, p) => n + p.cpu, 0);

// Every process below `root`, with its resident and peak resident memory.
function processTree(root) {
  const parent = new Map();
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      parent.set(Number(pid), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {}
  }
  const inTree = (pid) => {
    for (let p = pid; p > 1; p = parent.get(p)) if (p === root) return true;
    return false;
  };
  const out = [];
  for (const pid of parent.keys()) {
    if (!inTree(pid)) continue;
    try {
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const kb = (text, key) => Number((new RegExp(`^${key}:\\s+(\\d+)`, 'm').exec(text) || [0, 0])[1]);
      // Proportional memory: shared pages are counted once over all processes.
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').slice(0).split(') ')[1].split(' ');
      const cpu = (Number(stat[11]) + Number(stat[12])) / TICKS;
      const type = (/--type=([\w-]+)/.exec(fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8')) || [0, 'browser'])[1];
      out.push({ pid, type, rss: kb(rollup, 'Pss') * 1024, hwm: kb(status, 'VmHWM') * 1024, cpu });
    } catch {}
  }
  return out;
}

function sha(file) {
  const hash = crypto.createHash('sha256');
  const fd = fs.openSync(file, 'r');
  const buf = Buffer.alloc(16 << 20);
  for (let n; (n = fs.readSync(fd, buf, 0, buf.length, null)) > 0; ) hash.update(buf.subarray(0, n));
  fs.closeSync(fd);
  return hash.digest('hex');
}

// Starts the profiler in the page and in every worker it has.
async function startProfiles(browser, page) {
  const sessions = [{ sessionId: page.sessionId, type: 'page' }];
  if (!page.attached) {
    page.attached = [];
    browser.listeners.push((m) => {
      if (m.method === 'Target.attachedToTarget' && m.sessionId === page.sessionId) page.attached.push(m.params);
    });
    await page.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: false, flatten: true });
    await new Promise((r) => setTimeout(r, 500));
  }
  page.attached.forEach((a, i) => sessions.push({ sessionId: a.sessionId, type: a.targetInfo.type + i }));
  for (const { sessionId } of sessions) {
    await browser.send('Profiler.enable', {}, sessionId);
    await browser.send('Profiler.setSamplingInterval', { interval: 200 }, sessionId);
    await browser.send('Profiler.start', {}, sessionId);
  }
  return sessions;
}

async function stopProfiles(browser, sessions, phase) {
  for (const { sessionId, type } of sessions) {
    const { profile } = await browser.send('Profiler.stop', {}, sessionId);
    fs.mkdirSync(opt.profile, { recursive: true });
    fs.writeFileSync(path.join(opt.profile, `${phase}-${type}.cpuprofile`), JSON.stringify(profile));
  }
}

async function main() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'diffweld-web-big-'));
  const server = await serve(opt.site);
  const browser = Browser.launch();
  const downloads = new Map();
  browser.listeners.push((m) => {
    if (m.method === 'Browser.downloadWillBegin') downloads.set(m.params.guid, { name: m.params.suggestedFilename, state: 'started' });
    if (m.method === 'Browser.downloadProgress' && downloads.has(m.params.guid)) downloads.get(m.params.guid).state = m.params.state;
  });
  let peakSum = 0;
  const sampler = setInterval(() => {
    peakSum = Math.max(peakSum, processTree(browser.proc.pid).reduce((n, p) => n + p.rss, 0));
  }, 50);
  try {
    const page = await browser.newPage();
    await page.goto(server.url);
    await page.until(`document.body.dataset.ready`, 60000);
    const idle = processTree(browser.proc.pid).reduce((n, p) => n + p.rss, 0);
    // The floor: the page's own read of the same inputs, in a worker, in
    // pieces, as the tool's file system reads them.
    await page.evaluate(`(() => { const i = document.createElement('input'); i.type = 'file'; i.multiple = true; i.id = 'bench-read'; i.hidden = true; document.body.append(i); })()`);
    await page.chooseFiles('#bench-read', opt.files);
    const readSeconds = await page.evaluate(`new Promise((resolve) => {
        const code = 'onmessage = async (e) => { const t0 = performance.now(); for (const f of e.data) for (let at = 0; at < f.size; at += 8 << 20) ' +
          'new Uint8Array(await f.slice(at, at + (8 << 20)).arrayBuffer()); postMessage((performance.now() - t0) / 1000); };';
        const w = new Worker(URL.createObjectURL(new Blob([code], { type: 'text/javascript' })));
        w.onmessage = (e) => { w.terminate(); resolve(e.data); };
        w.postMessage([...document.getElementById('bench-read').files]);
      })`);
    const previewProfiled = opt.profile ? await startProfiles(browser, page) : [];
    // The mode first: the page reads the files as soon as they are chosen.
    await page.evaluate(`document.getElementById('mode-${opt.mode}').click()`);
    const p0 = Date.now();
    await page.chooseFiles('#files', opt.files);
    // The page reads the patch first, to show what it changes.
    await page.until(`document.getElementById('preview').dataset.ready`, 30 * 60000);
    const previewSeconds = (Date.now() - p0) / 1000;
    await stopProfiles(browser, previewProfiled, 'preview');
    const profiled = opt.profile ? await startProfiles(browser, page) : [];
    const t0 = Date.now();
    const tree0 = processTree(browser.proc.pid);
    const cpu0 = cpuOf(tree0);
    await page.evaluate(`document.getElementById('convert').click()`);
    await page.until(`document.getElementById('result').dataset.state`, 30 * 60000);
    const pageSeconds = (Date.now() - t0) / 1000;
    await stopProfiles(browser, profiled, 'convert');
    const tree1 = processTree(browser.proc.pid);
    const pageCpu = cpuOf(tree1) - cpu0;
    const cpuByType = {};
    for (const p of tree1) cpuByType[p.type] = (cpuByType[p.type] || 0) + p.cpu - ((tree0.find((q) => q.pid === p.pid) || { cpu: 0 }).cpu);
    const shown = await page.evaluate(`({ outcome: document.getElementById('outcome').textContent,
        runs: JSON.parse(document.getElementById('result').dataset.runs),
        times: JSON.parse(document.getElementById('result').dataset.times),
        links: [...document.querySelectorAll('#downloads a')].map((a) => a.download) })`);
    const peakAfterRun = peakSum;

    // Everything in one .tar, as "Save for OpenTTD" gives it.
    const tarDir = path.join(scratch, 'tar');
    fs.mkdirSync(tarDir);
    await browser.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: tarDir, eventsEnabled: true });
    let tarSeconds = null;
    if (shown.links.length) {
      const before = new Set(downloads.keys());
      const s0 = Date.now();
      await page.evaluate(`document.getElementById('tar').click()`);
      for (let done = false; !done; ) {
        for (const [g, d] of downloads) if (!before.has(g) && d.state === 'completed') done = true;
        if (Date.now() - s0 > 600000) throw new Error('the .tar was not saved');
        await new Promise((r) => setTimeout(r, 10));
      }
      tarSeconds = (Date.now() - s0) / 1000;
    }

    // Save what the page offers and compare it with the console build's files.
    const dir = path.join(scratch, 'saved');
    fs.mkdirSync(dir);
    await browser.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: dir, eventsEnabled: true });
    const saved = new Map();
    for (let i = 0; i < shown.links.length; ++i) {
      const before = new Set(downloads.keys());
      await page.evaluate(`document.querySelectorAll('#downloads a')[${i}].click()`);
      let guid = null;
      for (let waited = 0; !guid; waited += 50) {
        for (const [g, d] of downloads) if (!before.has(g) && d.state !== 'started' && d.state !== 'inProgress') guid = g;
        if (waited > 600000) throw new Error('download timed out');
        await new Promise((r) => setTimeout(r, 50));
      }
      saved.set(downloads.get(guid).name, sha(path.join(dir, guid)));
      fs.rmSync(path.join(dir, guid));
      await new Promise((r) => setTimeout(r, 120));
    }
    const hwm = Math.max(...processTree(browser.proc.pid).map((p) => p.hwm));

    // The page's runs, made again by the console build, one folder each.
    const byName = new Map(opt.files.map((f) => [path.basename(f), f]));
    let nativeSeconds = 0;
    let user = 0;
    let sys = 0;
    let maxKb = 0;
    let same = true;
    let count = 0;
    const statuses = [];
    shown.runs.forEach((r, i) => {
      const ndir = path.join(scratch, 'native' + i);
      fs.mkdirSync(ndir);
      for (const f of r.files) fs.symlinkSync(byName.get(f), path.join(ndir, f));
      const n0 = Date.now();
      const timing = path.join(scratch, 'time');
      const run = spawnSync('/usr/bin/time', ['-o', timing, '-f', '%U %S %M', opt.native, ...r.args], { cwd: ndir, stdio: ['ignore', 'ignore', 'inherit'] });
      nativeSeconds += (Date.now() - n0) / 1000;
      const [u, s, m] = fs.readFileSync(timing, 'utf8').trim().split('\n').pop().split(' ').map(Number);
      user += u;
      sys += s;
      maxKb = Math.max(maxKb, m);
      statuses.push(run.status);
      for (const name of fs.readdirSync(ndir)) {
        const p = path.join(ndir, name);
        if (!fs.lstatSync(p).isFile()) continue;
        ++count;
        if (saved.get(name) !== sha(p)) same = false;
      }
    });
    if (count !== saved.size) same = false;
    const args = shown.runs.map((r) => r.args.join(' ')).join(' ; ');

    const input = opt.files.reduce((n, f) => n + fs.statSync(f).size, 0);
    console.log(`input: ${(input / 1e6).toFixed(0)} MB in ${opt.files.length} file(s); mode ${opt.mode}; runs: diffweld ${args}`);
    console.log(`page: ${pageSeconds.toFixed(2)} s, ${pageCpu.toFixed(2)} s CPU in chromium; ` +
      `console build: ${nativeSeconds.toFixed(2)} s, ${(user + sys).toFixed(2)} s CPU, ${(maxKb / 1024).toFixed(0)} MiB peak (status ${statuses.join(', ')}); ` +
      `reading the patch for its preview first: ${previewSeconds.toFixed(2)} s`);
    console.log(`the page's own read of the inputs (the floor): ${readSeconds.toFixed(2)} s; conversion ${(pageSeconds / readSeconds).toFixed(1)}x of it, ` +
      `preview ${(previewSeconds / readSeconds).toFixed(1)}x; saving all ${shown.links.length} files as one .tar: ${tarSeconds === null ? '-' : tarSeconds.toFixed(2) + ' s'}`);
    console.log(`outcome: ${shown.outcome}`);
    const sum = (k) => shown.times.reduce((n, t) => n + (t ? t[k] : 0), 0);
    console.log(`in the worker, over ${shown.times.length} run(s): starting the tool ${sum('start').toFixed(0)} ms, ` +
      `its run ${sum('run').toFixed(0)} ms, collecting the files ${sum('collect').toFixed(0)} ms`);
    console.log(`chromium CPU by process type: ${Object.entries(cpuByType).map(([k, v]) => `${k} ${v.toFixed(2)} s`).join(', ')}`);
    console.log(`memory: chromium idle ${(idle / MiB).toFixed(0)} MiB, peak of all its processes together (PSS) ${(peakAfterRun / MiB).toFixed(0)} MiB ` +
      `during the conversion, ${(peakSum / MiB).toFixed(0)} MiB while saving; largest single process peak ${(hwm / MiB).toFixed(0)} MiB`);
    console.log(`files: ${saved.size} offered, ${count} written by the console build: ${same ? 'identical' : 'DIFFERENT'}`);
    process.exitCode = same ? 0 : 1;
  } finally {
    clearInterval(sampler);
    await browser.close();
    await server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
