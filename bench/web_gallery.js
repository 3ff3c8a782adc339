// Times the page's gallery on a patch with a large block in Debian's
// chromium: from choosing the file to the preview, then until the first
// block's sprites are all on the page and those in view drawn with nothing
// moving for half a second; and the page's longest tasks meanwhile (a task
// over 100 ms is a page that does not answer the player).
//
//   node bench/web_gallery.js --site build-web FILE
'use strict';
const path = require('path');
const { Browser } = require('../tests/web/cdp');
const { serve } = require('../tests/web/serve');

const argv = process.argv.slice(2);
const opt = { site: 'build-web', file: null };
for (let i = 0; i < argv.length; ++i) {
  if (argv[i] === '--site') opt.site = argv[++i];
  else opt.file = path.resolve(argv[i]);
}
if (!opt.file) throw new Error('name a patch file');

async function main() {
  const server = await serve(opt.site);
  const browser = Browser.launch();
  try {
    const page = await browser.newPage();
    await page.goto(server.url);
    await page.until(`document.body.dataset.ready`, 60000);
    await page.evaluate(`window.longTasks = []; new PerformanceObserver((l) => { for (const e of l.getEntries()) longTasks.push({ at: e.startTime, ms: e.duration }); })
      .observe({ type: 'longtask' });`);
    const t0 = Date.now();
    await page.chooseFiles('#files', [opt.file]);
    await page.until(`document.getElementById('preview').dataset.ready`, 120000);
    const preview = (Date.now() - t0) / 1000;
    const shownAt = await page.evaluate('performance.now()');
    await page.evaluate(`document.getElementById('gallery').scrollIntoView()`);
    // Settled: the first block whole on the page, every sprite in view
    // drawn (or captioned), and the gallery's height the same for 500 ms.
    const settled = await page.evaluate(`new Promise((resolve) => {
      const start = performance.now();
      let height = -1;
      let since = performance.now();
      const look = () => {
        const s = document.querySelector('#gallery section');
        const all = s ? [...s.querySelectorAll('.sprite')] : [];
        const whole = s && all.length === s.block.list.length;
        // Where the page has runs (boxes the browser lays out only near the
        // view), only those on screen are looked into: asking where a
        // sprite of a run it skips lies would have it laid out, work the
        // page does not do and the bench would time.
        const onScreen = (e) => { const r = e.getBoundingClientRect(); return r.bottom > 0 && r.top < innerHeight; };
        const runs = s ? [...s.querySelectorAll('.run')].filter(onScreen) : [];
        const inView = (runs.length ? runs.flatMap((r) => [...r.querySelectorAll('.sprite')]) : all).filter(onScreen);
        const drawn = inView.every((e) => e.dataset.drawn || e.dataset.fault);
        const h = document.getElementById('gallery').scrollHeight;
        if (h !== height) { height = h; since = performance.now(); }
        if (whole && drawn && performance.now() - since >= 500) return resolve({ seconds: (since - start) / 1000, sprites: all.length, inView: inView.length });
        setTimeout(look, 20);
      };
      look();
    })`);
    // Tasks while the file was chosen and read, and while the gallery settled.
    const all = await page.evaluate(`longTasks.slice()`);
    const say = (tasks) => `longest task ${tasks.length ? Math.max(...tasks.map((t) => t.ms)).toFixed(0) : 0} ms, ` +
      `${tasks.filter((t) => t.ms > 100).length} over 100 ms, ${tasks.length} over 50 ms`;
    console.log(`${path.basename(opt.file)}: preview ${preview.toFixed(2)} s (${say(all.filter((t) => t.at < shownAt))}); ` +
      `first block (${settled.sprites} sprites, ${settled.inView} in view) settled ${settled.seconds.toFixed(2)} s after the preview ` +
      `(${say(all.filter((t) => t.at >= shownAt))})`);
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
