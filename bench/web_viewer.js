// Times the page as a viewer of a .grf file in Debian's chromium: from
// choosing the file to its first screen of pictures drawn, against the time
// the same browser takes just to read the file; then scrolls through every
// sprite at a steady pace and reports the longest frame meanwhile (a frame
// over 50 ms is a stutter a player sees) and the page's longest tasks.
//
//   node bench/web_viewer.js --site build-web [--step PX] [FILE.grf]
//
// FILE defaults to Debian's OpenGFX base file (openttd-opengfx); the scroll
// goes PX (default 150) a frame: 9,000 px a second at 60 frames a second,
// a quick flick of the wheel held the whole way down.
'use strict';
const path = require('path');
const { Browser } = require('../tests/web/cdp');
const { serve } = require('../tests/web/serve');

const argv = process.argv.slice(2);
const opt = { site: 'build-web', step: 150, file: '/usr/share/games/openttd/baseset/opengfx/ogfx1_base.grf' };
for (let i = 0; i < argv.length; ++i) {
  if (argv[i] === '--site') opt.site = argv[++i];
  else if (argv[i] === '--step') opt.step = Number(argv[++i]);
  else opt.file = path.resolve(argv[i]);
}

async function main() {
  const server = await serve(opt.site);
  const browser = Browser.launch();
  try {
    const page = await browser.newPage();
    await page.send('Emulation.setDeviceMetricsOverride', { width: 1280, height: 800, deviceScaleFactor: 1, mobile: false });
    await page.goto(server.url);
    await page.until(`document.body.dataset.ready`, 60000);
    await page.evaluate(`window.longTasks = []; new PerformanceObserver((l) => { for (const e of l.getEntries()) longTasks.push(e.duration); })
      .observe({ type: 'longtask' });`);
    const t0 = Date.now();
    await page.chooseFiles('#files', [opt.file]);
    // The first screen: the file's section scrolled to, and every picture in
    // view drawn. Looked at each frame, as lightly as can be, so as not to
    // time the bench: where the page has runs (boxes the browser lays out
    // only near the view), every sprite of the runs on screen, their places
    // not asked for (that would have the browser lay out runs it skips).
    await page.evaluate(`window.onScreen = (e) => { const r = e.getBoundingClientRect(); return r.bottom > 0 && r.top < innerHeight; };`);
    const first = await page.evaluate(`new Promise((resolve) => {
      const start = performance.now();
      const look = () => {
        const s = [...document.querySelectorAll('#gallery section')].find((x) => x.grf);
        if (s && !s.seen) { s.scrollIntoView(); s.seen = true; }
        const runs = s ? [...s.querySelectorAll('.run')].filter(onScreen) : [];
        const shown = runs.length ? runs.flatMap((r) => [...r.querySelectorAll('.sprite')]) : s ? [...s.querySelectorAll('.sprite')].filter(onScreen) : [];
        if (shown.length >= 10 && shown.every((e) => e.dataset.drawn || e.dataset.fault))
          return resolve({ ms: performance.now() - start, inView: shown.filter(onScreen).length, sprites: s.grf.index.entries.length });
        requestAnimationFrame(look);
      };
      look();
    })`);
    const firstScreen = (Date.now() - t0) / 1000;
    // Reading the file in the page, for the floor: the same File, whole.
    const floor = await page.evaluate(`(async () => {
      const s = [...document.querySelectorAll('#gallery section')].find((x) => x.grf);
      const t = performance.now();
      const bytes = await s.grf.file.arrayBuffer();
      return { ms: performance.now() - t, bytes: bytes.byteLength };
    })()`);
    // Through every sprite at a steady pace, drawing as they come, to the
    // section's end as it is laid out then (runs not yet laid out hold a
    // height worked out beforehand); then the last sprite is on screen.
    const scroll = await page.evaluate(`new Promise((resolve) => {
      const s = [...document.querySelectorAll('#gallery section')].find((x) => x.grf);
      const frames = [];
      let last = performance.now();
      let still = 0;
      const step = () => {
        const now = performance.now();
        frames.push(now - last);
        last = now;
        const end = s.getBoundingClientRect().bottom + scrollY;
        const was = scrollY;
        if (scrollY + innerHeight >= end || still > 5 || frames.length > 20000) {
          const all = [...s.querySelectorAll('.sprite')];
          return resolve({ frames: frames.length, longest: Math.max(...frames.slice(1)), over50: frames.filter((f) => f > 50).length,
                           elements: all.length, drawn: all.filter((e) => e.dataset.drawn).length, lastSeen: onScreen(all[all.length - 1]) });
        }
        scrollBy(0, ${opt.step});
        still = scrollY === was ? still + 1 : 0;
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    })`);
    const tasks = await page.evaluate(`longTasks.slice()`);
    console.log(`${path.basename(opt.file)} (${first.sprites} sprites, ${(floor.bytes / 1e6).toFixed(1)} MB): ` +
      `first screen (${first.inView} pictures) ${firstScreen.toFixed(2)} s after choosing it; reading the file alone ${floor.ms.toFixed(0)} ms`);
    console.log(`scrolled through ${opt.step} px a frame in ${scroll.frames} frames: longest ${scroll.longest.toFixed(0)} ms, ${scroll.over50} over 50 ms; ` +
      `${scroll.elements} sprites on the page, ${scroll.drawn} drawn${scroll.lastSeen ? '' : ' (NOT to the last one)'}; longest task ${tasks.length ? Math.max(...tasks).toFixed(0) : 0} ms`);
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
