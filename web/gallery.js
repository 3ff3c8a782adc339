// The gallery: every sprite of the patch drawn as the game draws it, put on
// the page as its part comes near the view and drawn as it comes into view
// (decoded by the tool in the worker), sized by the zoom, walked with the
// arrow keys.
import * as words from './words.js';
import * as plans from './plan.js';
import { t } from './lang.js';
import { saveUrl } from './result.js';

const $ = (id) => document.getElementById(id);

// A record that is no picture, said in words in place of one.
function notPicture(data, label) {
  const box = document.createElement('span');
  box.className = 'not-picture' + (data ? '' : ' damaged');
  box.textContent = t(data ? 'sprite_not_picture' : 'sprite_damaged');
  box.setAttribute('role', 'img');
  box.setAttribute('aria-label', label + ': ' + box.textContent);
  box.title = box.getAttribute('aria-label');
  box.dataset.fault = data ? '1' : '2';
  return box;
}

function zoom() {
  return Number($('zoom').value);
}

function sizeCanvas(canvas) {
  const room = canvas.drawn && !canvas.drawn.fault ? canvas.drawn : canvas.room;
  if (!room) return;
  canvas.style.width = room.width * zoom() + 'px';
  canvas.style.height = room.height * zoom() + 'px';
}

// A decoded sprite's palette indices in the colours of `pal` (768 bytes).
function coloured(image, pal) {
  const rgba = new ImageData(image.width, image.height);
  const px = image.pixels;
  const out = rgba.data;
  for (let i = 0; i < px.length; ++i) {
    const c = px[i];
    if (c === 0) continue; // transparent
    out[4 * i] = pal[3 * c];
    out[4 * i + 1] = pal[3 * c + 1];
    out[4 * i + 2] = pal[3 * c + 2];
    out[4 * i + 3] = 255;
  }
  return rgba;
}

// A sprite's place on the page until it is drawn: a plain box of its
// room.
function placeholder(label, room, sprite) {
  const el = document.createElement('span');
  el.className = 'placeholder';
  el.room = room;
  el.sprite = sprite;
  el.setAttribute('role', 'img');
  el.setAttribute('aria-label', label);
  el.title = label;
  sizeCanvas(el);
  return el;
}

// Puts `el` in place of `old`, which keeps the focus if it had it.
function replace(old, el) {
  for (const a of ['role', 'aria-label', 'title']) if (old.hasAttribute(a)) el.setAttribute(a, old.getAttribute(a));
  el.className = old.className.replace(/\bplaceholder\b/, '').trim();
  el.tabIndex = old.tabIndex;
  Object.assign(el.dataset, old.dataset);
  for (const k of ['sprite', 'room', 'beforeOf', 'bytes']) if (old[k] !== undefined) el[k] = old[k];
  const focused = document.activeElement === old;
  old.replaceWith(el);
  if (focused) el.focus();
  return el;
}

// A task of its own, after those waiting (and a frame, when one is
// due): a timer nested in timers waits 4 ms more.
const later = [];
const channel = new MessageChannel();
channel.port1.onmessage = () => later.shift()();
const nextTask = () => new Promise((r) => {
  later.push(r);
  channel.port2.postMessage(null);
});

// Resolves once the work of this task so far is a share of a frame:
// drawing goes in pieces, so that scrolling never stalls.
let turnFrom = 0;
let turn = null;
async function aTurn() {
  while (performance.now() - turnFrom > 4) {
    if (!turn) turn = nextTask().then(() => { turn = null; turnFrom = performance.now(); });
    await turn;
  }
}

// Shows `image` (as the worker answers grf_show) in place of `shown`: a
// still picture as an <img> of the tool's PNG, which the browser decodes
// off the page's thread and paints with the page; one whose colours
// cycle on a canvas, painted anew each tick (every canvas is a layer of
// its own that the browser hands on every frame: a screen of them took
// longer than a frame); a record that is no picture as a box saying so.
// `palettes`: 4 x 768 bytes (DOS, Windows, DOS toyland, Windows toyland).
// Resolves with the element that shows the sprite, once it can be seen.
async function draw(shown, image, palettes) {
  if (!shown.isConnected) return shown;
  if (image.fault || !image.width || !image.height) {
    const box = notPicture(image.fault === 1, shown.getAttribute('aria-label'));
    box.classList.add('sprite');
    box.tabIndex = shown.tabIndex;
    box.dataset.target = shown.dataset.target;
    box.drawn = image;
    const focused = document.activeElement === shown;
    shown.replaceWith(box);
    if (focused) box.focus();
    return box;
  }
  let el;
  if (image.src) {
    el = document.createElement('img');
    el.src = image.src;
    el.width = image.width;
    el.height = image.height;
    image.src = null;
    // Put on the page once decoded: its placeholder until then, never an
    // empty frame. A batch's pictures come decoded all at once: they are
    // put in place a share of a frame at a time.
    if (!(await el.decode().then(() => true, () => false))) return shown;
    await aTurn();
    if (!shown.isConnected) return shown;
    replace(shown, el);
  } else {
    el = shown.tagName === 'CANVAS' ? shown : replace(shown, document.createElement('canvas'));
    el.width = image.width;
    el.height = image.height;
    const at = el.sprite.palette * 768;
    const own = image.rgba && new ImageData(new Uint8ClampedArray(image.rgba.buffer, image.rgba.byteOffset, image.rgba.length), image.width, image.height);
    el.getContext('2d', { willReadFrequently: true }).putImageData(own || coloured(image, palettes.subarray(at, at + 768)), 0, 0);
  }
  el.drawn = image;
  sizeCanvas(el);
  el.dataset.drawn = 'true';
  return el;
}

// The sprite in the row above or below `at` that lies nearest across.
function inNextRow(all, at, down) {
  const box = (el) => el.getBoundingClientRect();
  const here = box(all[at]);
  const mid = here.left + here.width / 2;
  let row = null;
  let best = null;
  for (let i = at + (down ? 1 : -1); i >= 0 && i < all.length; i += down ? 1 : -1) {
    const r = box(all[i]);
    const other = down ? r.top >= here.bottom - 1 : r.bottom <= here.top + 1;
    if (!other) continue;
    if (row === null) row = r.top;
    else if (Math.abs(r.top - row) > 1) break;
    const d = Math.abs(r.left + r.width / 2 - mid);
    if (!best || d < best.d) best = { i, d };
  }
  return best ? best.i : at;
}

// Where the arrow keys (and Home, End) take the focus from sprite `at`,
// or null for other keys.
function keyTarget(key, all, at) {
  if (key === 'ArrowRight') return at + 1;
  if (key === 'ArrowLeft') return at - 1;
  if (key === 'ArrowDown' || key === 'ArrowUp') return inNextRow(all, at, key === 'ArrowDown');
  if (key === 'Home') return 0;
  if (key === 'End') return all.length - 1;
  return null;
}

function onKey(e) {
  const all = [...document.querySelectorAll('#gallery .sprite')];
  const at = all.indexOf(document.activeElement);
  if (at < 0) return;
  const to = keyTarget(e.key, all, at);
  if (to === null) return;
  e.preventDefault();
  const next = all[Math.max(0, Math.min(all.length - 1, to))];
  all[at].tabIndex = -1;
  next.tabIndex = 0;
  next.focus();
  next.scrollIntoView({ block: 'nearest' });
}

// One sprite of block `b` on the page: `entry` as the tool lists it
// ([number, target, offset, length]), `room` its [fault, width, height].
function spriteElement(b, entry, room, tabStop) {
  const [number, target, offset, length] = entry;
  // A sprite the game has no place for (target null) goes into no file.
  const label =
    target === null
      ? t('sprite_left_out', { number, file: b.base_name + '.grf' })
      : t('sprite_in_game', { target, number, file: b.base_name + '.grf' });
  const [fault, width, height] = room;
  let el;
  if (fault || !width || !height) {
    el = notPicture(fault === 1, label);
  } else {
    // A patch's records are those of a GRF file of the original kind.
    el = placeholder(label, { width, height }, { file: b.file, offset, length, palette: b.palette, container: 1 });
  }
  el.classList.add('sprite');
  // One stop for the Tab key; the arrow keys go from sprite to sprite.
  el.tabIndex = tabStop ? 0 : -1;
  el.dataset.target = target === null ? 'none' : String(target);
  return el;
}

// Saved as result.js saves files; the address lives a minute.
function saveBlob(blob, name) {
  const url = URL.createObjectURL(blob);
  saveUrl(url, name);
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// A sprite's PNG file name: its number in the game, or in its base file
// when the game has no place for it.
function pngName(b, entry) {
  return (entry[1] === null ? b.base_name + '-' + entry[0] : String(entry[1])) + '.png';
}

const ZOOMS = ['zoom_normal', 'zoom_in_4', 'zoom_in_2', 'zoom_out_2', 'zoom_out_4', 'zoom_out_8'];
const KINDS = { count: 'kind_count', sound: 'kind_sound', missing: 'kind_missing', unknown: 'kind_unknown' };

// A picture's variant ([offset, length, width, height, x, y, zoom,
// colour]) in words.
function variantWords(v) {
  const depth = t(v[7] & 1 ? (v[7] & 4 ? 'depth_32_mask' : 'depth_32') : 'depth_8');
  return (ZOOMS[v[6]] ? t(ZOOMS[v[6]]) : t('zoom_other', { zoom: v[6] })) + ', ' + depth;
}

// The variant the gallery shows: the game's normal zoom, 8 bpp first.
function shownVariant(variants) {
  return variants.find((v) => v[6] === 0 && v[7] === 4) || variants.find((v) => v[6] === 0) || variants[0];
}

// One entry of a .grf file's index on the page ([number, kind, action,
// offset, length, first variant, variants]): a picture in the room its
// index gives, or what the data is for, its bytes shown on demand.
function grfElement(view, entry, tabStop) {
  const [number, kind, action, offset, length, first, count] = entry;
  const variants = view.index.variants.slice(first, first + count);
  const shown = kind === 'sprite' && variants.length ? shownVariant(variants) : null;
  let el;
  if (shown && shown[2] && shown[3]) {
    const others = variants.filter((v) => v !== shown).map(variantWords);
    const label = t('grf_sprite', { number, width: shown[2], height: shown[3], x: shown[4], y: shown[5], variant: variantWords(shown) }) +
      (others.length ? t('grf_sprite_also', { others: others.join('; ') }) : '');
    el = placeholder(label, { width: shown[2], height: shown[3] },
      { file: view.file, offset: shown[0], length: shown[1], palette: view.index.palette, container: view.index.container });
  } else {
    const what = kind === 'pseudo' ? words.actionWords(action) : t(KINDS[kind] || 'kind_empty');
    el = document.createElement('span');
    el.className = 'not-picture';
    el.textContent = what;
    el.setAttribute('role', 'img');
    el.setAttribute('aria-label', length ? t('grf_record_bytes', { number, what, bytes: t('n_bytes', { count: length }) }) : t('grf_record', { number, what }));
    el.dataset.fault = '1';
    if (length) el.bytes = { file: view.file, offset, length };
  }
  el.classList.add('sprite');
  el.tabIndex = tabStop ? 0 : -1;
  el.dataset.target = String(number);
  return el;
}

// A record's bytes in hex, for the line under the tools.
async function bytesWords(place) {
  const n = Math.min(place.length, 512);
  const bytes = new Uint8Array(await place.file.slice(place.offset, place.offset + n).arrayBuffer());
  const hex = Array.from(bytes, (b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');
  return ': ' + hex + (n < place.length ? ' …' : '');
}

// The colours the game cycles (water, lights, fire), moving in every
// sprite on screen that has them, a game tick at a time, in the palette
// its file is drawn in; the tool gives each palette's ticks. Stopped
// (the first tick held) by the control, and at first for a player who
// asks the system for less motion.
function makeAnimator(ask, palettes) {
  const turns = new Map(); // palette -> its ticks, as the tool gives them
  const moving = new Set(); // sprites on screen whose colours cycle
  const seen = new IntersectionObserver((entries) => {
    for (const e of entries) (e.isIntersecting ? moving.add(e.target) : moving.delete(e.target));
    start();
  });
  let on = !matchMedia('(prefers-reduced-motion: reduce)').matches;
  let frame = 0;

  function turnOf(p) {
    if (!turns.has(p)) {
      const base = palettes().slice(p * 768, p * 768 + 768);
      turns.set(p, ask({ type: 'palette_frames', palette: p, base }).then((a) =>
        ({ frames: a.frames, cycles: a.cycles, tickMs: a.tick_ms, ticks: a.frames.length / 768 })));
    }
    return turns.get(p);
  }

  async function add(canvas) {
    const turn = await turnOf(canvas.sprite.palette);
    if (!canvas.isConnected || canvas.drawn.rgba || !canvas.drawn.pixels || !canvas.drawn.pixels.some((i) => turn.cycles[i])) return;
    canvas.turn = turn;
    // At once in the colours of the moment, on screen or not, so that a
    // still picture is the same wherever it stands.
    paintOne(canvas, performance.now());
    seen.observe(canvas);
  }

  function paintOne(c, now) {
    const t = on ? Math.floor(now / c.turn.tickMs) % c.turn.ticks : 0;
    if (c.dataset.tick === String(t)) return;
    c.getContext('2d', { willReadFrequently: true }).putImageData(coloured(c.drawn, c.turn.frames.subarray(t * 768, t * 768 + 768)), 0, 0);
    c.dataset.tick = String(t);
  }

  function paint() {
    frame = 0;
    const now = performance.now();
    for (const c of moving) {
      if (c.isConnected) paintOne(c, now);
      else moving.delete(c);
    }
    if (on && moving.size) frame = requestAnimationFrame(paint);
  }

  function start() {
    if (!frame) frame = requestAnimationFrame(paint);
  }

  const control = $('animate');
  control.checked = on;
  control.addEventListener('change', () => {
    on = control.checked;
    start();
  });
  return { add, turnOf, clear: () => (moving.clear(), seen.disconnect()) };
}

// The game's own sprite beside each of a patch's, from the player's base
// set: where the game keeps it the tool says (base_set.h), the base
// file is read by the tool's reader once, and its sprite decoded as it
// comes into view with the patch's.
function makeBefore(ask, baseSet) {
  const views = new Map(); // role -> the base file's { file, index }, once read

  function viewOf(role) {
    if (!views.has(role)) {
      const kept = baseSet().find((f) => f.role === role);
      views.set(role, !kept ? Promise.resolve(null) : (async () => {
        const file = new File([kept.blob], kept.name);
        const { index } = await ask({ type: 'grf_index', file });
        return { file, index };
      })());
    }
    return views.get(role);
  }

  // Shows in each element of `pairs` ([element, climate, target]) the
  // game's sprite it stands for, through `drawAll` (a list of [element,
  // sprite] of one file); one whose sprite the base set lacks says so.
  async function fill(pairs, drawAll) {
    if (!pairs.length) return;
    const { places } = await ask({ type: 'base_sprites', sprites: pairs.map(([, c, t]) => [c, t]) });
    const byRole = new Map();
    pairs.forEach(([el], i) => {
      if (!places[i]) return;
      const [role, index] = places[i];
      if (!byRole.has(role)) byRole.set(role, []);
      byRole.get(role).push([el, index]);
    });
    for (const [role, list] of byRole) {
      const view = await viewOf(role);
      if (!view) continue;
      const batch = [];
      for (const [el, index] of list) {
        const e = view.index.entries[index];
        const v = e && e[1] === 'sprite' && e[6] ? shownVariant(view.index.variants.slice(e[5], e[5] + e[6])) : null;
        el.dataset.base = view.file.name + ':' + index;
        const label = t('before_sprite', { index, file: view.file.name });
        el.setAttribute('aria-label', label);
        el.title = label;
        if (!v) continue;
        el.sprite = { file: view.file, offset: v[0], length: v[1], palette: view.index.palette, container: view.index.container };
        el.room = { width: v[2], height: v[3] };
        batch.push([el, el.sprite]);
      }
      for (let from = 0; from < batch.length; from += 160) await drawAll(batch.slice(from, from + 160));
    }
  }
  return { fill, forget: () => views.clear(), any: () => baseSet().length > 0 };
}

// `ask`: a question to the worker (see diffweldClient); `palettes()`: the
// game's palettes once loaded; `baseSet()`: the base set's files kept.
function makeGallery(ask, palettes, baseSet = () => []) {
  const animator = makeAnimator(ask, palettes);
  const before = makeBefore(ask, baseSet);
  let version = 0; // counts galleries: a block of an older one is not filled

  // A gallery's sprites stand in runs of about a screen's height, each
  // run a box of its own that the browser lays out and paints only near
  // the view (content-visibility): a picture put in place, or a file of
  // a hundred thousand sprites, then costs a frame a run's work, not the
  // whole gallery's. A run ends with a row, its rows worked out from the
  // sprites' rooms as the browser lays them, so that the runs read as one
  // grid and each has its height before it is first laid out.
  const kRunHeight = 400;
  const kRunMost = 400;
  const kGap = 4; // .run's gap
  function itemSize(el, grid) {
    if (el.classList.contains('pair')) {
      const [a, b] = [...el.children].map((x) => itemSize(x, grid));
      return [a[0] + b[0] + 8, Math.max(a[1], b[1]) + 6]; // .pair's gap, padding and border
    }
    if (el.classList.contains('not-picture')) return wordsSize(el, grid);
    const room = el.drawn && !el.drawn.fault ? el.drawn : el.room;
    if (!room) return [18, 18];
    return [Math.max(16, room.width * zoom()) + 2, Math.max(16, room.height * zoom()) + 2];
  }

  // The box of a record's words, measured once for each wording: a file
  // has a few dozen kinds of record at most.
  const wordsSizes = new Map();
  function wordsSize(el, grid) {
    const key = el.className + '\n' + el.textContent;
    if (!wordsSizes.has(key)) {
      const probe = document.createElement('span');
      probe.className = el.className;
      probe.textContent = el.textContent;
      probe.style.position = 'absolute';
      probe.style.visibility = 'hidden';
      grid.append(probe);
      const r = probe.getBoundingClientRect();
      probe.remove();
      // Not kept from a gallery not on the page.
      if (!r.width) return [r.width, r.height];
      wordsSizes.set(key, [r.width, r.height]);
    }
    return wordsSizes.get(key);
  }

  function makeRuns(grid) {
    const width = grid.clientWidth;
    let run = null;
    let x = 0;
    let y = 0;
    let row = 0;
    let count = 0;
    const hold = () => run && (run.style.containIntrinsicHeight = 'auto ' + Math.ceil(y + row) + 'px');
    return {
      width,
      hold,
      // Puts `el` (a sprite, or a pair) at the end of the grid.
      add(el) {
        const [w, h] = itemSize(el, grid);
        if (run && x > 0 && x + w > width) {
          if (y + row >= kRunHeight || count >= kRunMost) {
            hold();
            run = null;
          } else {
            y += row + kGap;
            x = 0;
            row = 0;
          }
        }
        if (!run) {
          run = document.createElement('div');
          run.className = 'run';
          grid.append(run);
          near.observe(run);
          close.observe(run);
          x = y = row = count = 0;
        }
        run.append(el);
        x += w + kGap;
        row = Math.max(row, h);
        ++count;
        if (nearRuns.has(run)) queue(el, run);
      },
    };
  }

  // The runs again, after the sprites' size or the gallery's width
  // changed: the rows they held no longer end where they did.
  function relay(grid) {
    const items = [...grid.querySelectorAll(':scope > .run > *')];
    const focused = document.activeElement;
    for (const run of grid.children) forget(run);
    grid.replaceChildren();
    grid.runs = makeRuns(grid);
    for (const el of items) grid.runs.add(el);
    grid.runs.hold();
    if (focused && grid.contains(focused)) focused.focus({ preventScroll: true });
  }

  // Sprites are drawn as their run comes into view, a batch at a time,
  // and forgotten unless drawn by the time it has left: scrolled through
  // quickly, the gallery draws only what the player stops at.
  const waiting = new Map(); // element -> its run
  const nearRuns = new Set();
  let drawing = false;
  const near = new IntersectionObserver((entries) => {
    for (const e of entries) {
      if (e.isIntersecting) {
        nearRuns.add(e.target);
        for (const el of e.target.querySelectorAll('.placeholder')) queue(el, e.target);
      } else {
        nearRuns.delete(e.target);
        for (const [el, run] of waiting) if (run === e.target) waiting.delete(el);
      }
    }
    drawWaiting();
  }, { rootMargin: '200px 0px' });

  function queue(el, run) {
    // The game's own sprite of a pair comes with the patch's.
    if (el.sprite && el.classList.contains('placeholder') && !el.classList.contains('before') && !el.inHand) waiting.set(el, run);
  }

  function forget(run) {
    near.unobserve(run);
    close.unobserve(run);
    nearRuns.delete(run);
    closeRuns.delete(run);
    for (const [el, r] of waiting) if (r === run) waiting.delete(el);
  }

  // Drawn sprites past these many (or pixels) go back to plain boxes
  // once their run is far from the view, the longest drawn first: the
  // browser's work for each frame and the memory of the pictures then
  // stay bounded whatever the file's size. They are drawn again when
  // they come back.
  const kMostDrawn = 2000;
  const kMostPixels = 8e6;
  const drawnNow = new Set(); // drawn pictures, the first drawn first
  let pixelsNow = 0;
  const closeRuns = new Set();
  const close = new IntersectionObserver((entries) => {
    for (const e of entries) (e.isIntersecting ? closeRuns.add(e.target) : closeRuns.delete(e.target));
  }, { rootMargin: '400px 0px' });

  const area = (el) => el.drawn.width * el.drawn.height;
  function keep(el) {
    drawnNow.add(el);
    pixelsNow += area(el);
  }

  function over(share) {
    return drawnNow.size > kMostDrawn * share || pixelsNow > kMostPixels * share;
  }

  function release() {
    if (!over(1)) return;
    // A few hundred at a time: the rest after the next batch.
    let left = 300;
    for (const el of drawnNow) {
      if (!over(0.8) || left-- === 0) break;
      if (el.isConnected && (closeRuns.has(el.closest('.run')) || document.activeElement === el)) continue;
      drawnNow.delete(el);
      pixelsNow -= area(el);
      if (!el.isConnected) continue;
      const box = replace(el, placeholder(el.getAttribute('aria-label'), el.room || el.drawn, el.sprite));
      box.classList.add('placeholder');
      delete box.dataset.drawn;
      delete box.dataset.tick;
    }
  }

  // A block's sprites are put on the page when the block comes near the
  // view: a patch of a hundred thousand sprites keeps a light page.
  const blockObserver = new IntersectionObserver((entries) => {
    for (const e of entries) {
      if (!e.isIntersecting) continue;
      blockObserver.unobserve(e.target);
      fillBlock(e.target);
    }
  }, { rootMargin: '600px' });

  // Draws `batch` ([element, sprite] of one file and palette): still
  // pictures made PNG files by the tool in the worker, those whose
  // colours cycle decoded for the animator.
  async function drawBatch(batch) {
    const s = batch[0][1];
    const turn = await animator.turnOf(s.palette);
    const at = s.palette * 768;
    for (const [el] of batch) el.inHand = true; // being drawn
    const { images } = await ask({ type: 'grf_show', container: s.container, file: s.file, places: batch.map(([, x]) => [x.offset, x.length]),
      palette: palettes().slice(at, at + 768), cycles: turn.cycles });
    const shown = [];
    for (const image of images) {
      // The browser reads each picture given it in a microtask after: a
      // few at a time, they are waited for and counted in the share too.
      if (image.id % 8 === 0) {
        await null;
        await aTurn();
      }
      const el = batch[image.id][0];
      shown.push(draw(el, image, palettes()).then((now) => {
        el.inHand = false;
        if (!now.dataset.drawn) return;
        if (now.tagName === 'CANVAS') animator.add(now).catch(() => {});
        keep(now);
      }));
    }
    await Promise.all(shown);
    release();
  }

  function drawBefore(list) {
    for (const [el] of list) el.classList.remove('pending');
    return drawBatch(list);
  }

  async function drawWaiting() {
    if (drawing || waiting.size === 0) return;
    drawing = true;
    try {
      while (waiting.size) {
        // A batch of one file's pictures, which the worker reads itself.
        const head = waiting.keys().next().value.sprite;
        const batch = [];
        for (const [el] of waiting) {
          const s = el.sprite;
          if (s.file === head.file && s.container === head.container && s.palette === head.palette) batch.push([el, s]);
          if (batch.length === 160) break;
        }
        for (const [el] of batch) waiting.delete(el);
        const pairs = [];
        for (const [el] of batch) {
          const pair = el.beforeOf && el.parentElement.classList.contains('pair') && el.parentElement.querySelector('.before.placeholder');
          if (pair) pairs.push([pair, ...el.beforeOf]);
        }
        // The game's own sprites beside them meanwhile, not waited for.
        const drawn = drawBatch(batch);
        before.fill(pairs, drawBefore).catch(() => {});
        await drawn;
        // The page stays free for the player between batches.
        await new Promise((r) => setTimeout(r, 0));
      }
    } catch (e) {
      // A gallery left undrawn (the worker stopped, or files changed).
    } finally {
      drawing = false;
    }
  }

  // Each sprite's room from its record's header, before it is drawn:
  // nothing moves under the reader as the pictures come. Asked for 2,000
  // sprites at a time (one read, one question to the worker).
  async function roomOf(b, from) {
    const group = b.list.slice(from, from + 2000);
    const start = group[0][2];
    const end = group[group.length - 1][2] + group[group.length - 1][3];
    const bytes = new Uint8Array(await b.file.slice(start, end).arrayBuffer());
    return (await ask({ type: 'sizes', bytes, places: group.map((x) => [x[2] - start, x[3]]) })).sizes;
  }

  function runsOf(grid) {
    if (!grid.runs) grid.runs = makeRuns(grid);
    return grid.runs;
  }

  // Put on the page a few hundred at a time, so that a block of thousands
  // of sprites never holds the page up.
  async function fillGrf(section) {
    const mine = version;
    const view = section.grf;
    const grid = section.querySelector('.sprites');
    const entries = view.index.entries;
    // As many as a frame allows at a time: the pictures in view are
    // drawn between them.
    for (let from = 0; from < entries.length;) {
      if (from) await new Promise((r) => setTimeout(r, 0));
      if (mine !== version) return;
      const first = from === 0 && !$('gallery').querySelector('.sprite');
      const start = performance.now();
      const runs = runsOf(grid);
      for (const to = Math.min(entries.length, from + 300); from < to && performance.now() - start < 25; ++from)
        runs.add(grfElement(view, entries[from], first && from === 0));
      runs.hold();
      drawWaiting();
    }
    grid.style.minHeight = '';
  }

  async function fillBlock(section) {
    if (section.grf) return fillGrf(section);
    const mine = version;
    const b = section.block;
    const grid = section.querySelector('.sprites');
    let room = [];
    let roomFrom = 0;
    for (let from = 0; from < b.list.length; from += 400) {
      if (from) await new Promise((r) => setTimeout(r, 0));
      if (mine !== version) return;
      if (from >= roomFrom + room.length) {
        try {
          room = await roomOf(b, from);
          roomFrom = from;
        } catch (e) {
          return;
        }
        if (mine !== version) return;
      }
      const first = !$('gallery').querySelector('.sprite');
      const runs = runsOf(grid);
      b.list.slice(from, from + 400).forEach((entry, i) => {
        const el = spriteElement(b, entry, room[from - roomFrom + i], first && i === 0);
        if (!before.any() || !el.sprite || entry[1] === null) return runs.add(el);
        // The game's own sprite first, then the patch's.
        const pair = document.createElement('span');
        pair.className = 'pair';
        const old = placeholder(t('before_none'), null, null);
        old.classList.add('before', 'pending');
        el.beforeOf = [b.climate, entry[1]];
        pair.append(old, el);
        runs.add(pair);
      });
      runs.hold();
      drawWaiting();
    }
    grid.style.minHeight = '';
  }

  // A section's pictures to save, each named by its number in the game
  // (a patch's) or in its file (a .grf's), with where its bytes lie.
  function picturesOf(section) {
    const view = section.grf;
    if (view) {
      return view.index.entries.filter((e) => e[1] === 'sprite' && e[6]).map((e) => {
        const v = shownVariant(view.index.variants.slice(e[5], e[5] + e[6]));
        return { name: e[0] + '.png', place: { file: view.file, offset: v[0], length: v[1] } };
      });
    }
    const b = section.block;
    return b.list.map((e) => ({ name: pngName(b, e), place: { file: b.file, offset: e[2], length: e[3] } }));
  }

  function folderOf(section) {
    const stem = (f) => f.name.replace(/\.[^.]*$/, '') || 'sprites';
    return section.grf ? stem(section.grf.file) + '/' : t('png_folder_part', { name: stem(section.block.file), part: section.block.index + 1 }) + '/';
  }

  // PNG files of a section's `pictures`, made by the tool in the colours
  // of the file's palette (RGBA for 32 bpp), the offsets kept: each
  // [picture, bytes], bytes empty for a record that is no picture.
  async function pngsOf(section, pictures) {
    const p = section.grf ? section.grf.index.palette : section.block.palette;
    const container = section.grf ? section.grf.index.container : 1;
    const palette = palettes().slice(p * 768, p * 768 + 768);
    const out = [];
    for (let from = 0; from < pictures.length; from += 64) {
      const part = pictures.slice(from, from + 64);
      const places = part.map((x) => [x.place.offset, x.place.length]);
      const { files } = await ask({ type: 'grf_png', container, file: part[0].place.file, places, palette });
      for (const f of files) out.push([pictures[from + f.id], f.bytes]);
    }
    return out;
  }

  // The sprite last pointed at or moved to: the one "Save this sprite"
  // saves. Kept by where it lies, as its element gives way to another
  // when it is drawn or let go.
  let chosen = null;
  function choose(el) {
    chosen = el && el.sprite ? { sprite: el.sprite, section: el.closest('section') } : null;
    $('png-one').disabled = !chosen;
  }
  $('png-one').addEventListener('click', async () => {
    if (!chosen) return;
    const section = chosen.section;
    const picture = picturesOf(section).find((x) => x.place.offset === chosen.sprite.offset);
    const [[, bytes]] = await pngsOf(section, [picture]);
    if (bytes.length) saveBlob(new Blob([bytes], { type: 'image/png' }), picture.name);
  });
  // Every picture shown in one zip, a folder for each part or file,
  // stored as it is (PNG is compressed already) and made a part at a time.
  $('png-all').addEventListener('click', async () => {
    const sections = [...$('gallery').querySelectorAll('section')];
    if (!sections.length) return;
    const parts = [];
    const done = new Promise((resolve, reject) => {
      const zip = new fflate.Zip((err, chunk, final) => {
        if (err) return reject(err);
        parts.push(chunk);
        if (final) resolve();
      });
      (async () => {
        for (const section of sections) {
          for (const [picture, bytes] of await pngsOf(section, picturesOf(section))) {
            if (!bytes.length) continue;
            const file = new fflate.ZipPassThrough(folderOf(section) + picture.name);
            zip.add(file);
            file.push(bytes, true);
          }
        }
        zip.end();
      })().catch(reject);
    });
    await done;
    const first = sections[0].grf ? sections[0].grf.file : sections[0].block.file;
    saveBlob(new Blob(parts, { type: 'application/zip' }), t('png_zip_name', { name: first.name.replace(/\.[^.]*$/, '') || 'patch' }) + '.zip');
  });

  // `blocks`: the patch's parts; `grfs`: the .grf files chosen, each
  // { file, index }, after them.
  function render(blocks, grfs = []) {
    choose(null);
    animator.clear();
    drawnNow.clear();
    pixelsNow = 0;
    before.forget();
    const gallery = $('gallery');
    ++version;
    waiting.clear();
    nearRuns.clear();
    closeRuns.clear();
    near.disconnect();
    close.disconnect();
    blockObserver.disconnect();
    gallery.replaceChildren();
    for (const b of blocks) {
      const section = document.createElement('section');
      const h = document.createElement('h3');
      h.textContent = t('gallery_part', { file: b.file.name, part: b.index + 1, games: plans.climateWords(b.climate), drawn: words.paletteWords(b.palette) });
      const grid = document.createElement('div');
      grid.className = 'sprites';
      // Room for its sprites until they are there.
      grid.style.minHeight = Math.min(4000, Math.ceil(b.list.length / 24) * 40) + 'px';
      section.block = b;
      section.append(h, grid);
      gallery.append(section);
      blockObserver.observe(section);
    }
    for (const view of grfs) {
      const section = document.createElement('section');
      const h = document.createElement('h3');
      h.textContent = t('gallery_grf', { file: view.file.name, sprites: words.count(view.index.entries.length, 'n_sprites'),
        drawn: t(['for_dos', 'for_windows', 'for_dos', 'for_windows'][view.index.palette]) });
      const grid = document.createElement('div');
      grid.className = 'sprites';
      grid.style.minHeight = Math.min(4000, Math.ceil(view.index.entries.length / 24) * 40) + 'px';
      section.grf = view;
      section.append(h, grid);
      gallery.append(section);
      blockObserver.observe(section);
    }
  }

  $('gallery').addEventListener('keydown', onKey);
  for (const type of ['focusin', 'mouseover']) {
    $('gallery').addEventListener(type, (e) => {
      if (!e.target.matches('.sprite')) return;
      const el = e.target;
      $('sprite-info').textContent = el.getAttribute('aria-label') + '.';
      choose(el);
      if (el.bytes && type === 'focusin')
        bytesWords(el.bytes).then((hex) => {
          if (document.activeElement === el) $('sprite-info').textContent = el.getAttribute('aria-label') + hex;
        }, () => {});
    });
  }
  $('zoom').addEventListener('change', () => {
    for (const c of document.querySelectorAll('#gallery canvas, #gallery img, #gallery .placeholder')) sizeCanvas(c);
    for (const grid of document.querySelectorAll('#gallery .sprites')) if (grid.runs) relay(grid);
  });
  // A window made narrower or wider: the rows again, once it is done.
  let resized = 0;
  new ResizeObserver(() => {
    clearTimeout(resized);
    resized = setTimeout(() => {
      for (const grid of document.querySelectorAll('#gallery .sprites')) if (grid.runs && grid.clientWidth !== grid.runs.width) relay(grid);
    }, 150);
  }).observe($('gallery'));
  return { render };
}

export { makeGallery };
