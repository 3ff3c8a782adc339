// The page: takes the chosen patch files, shows what they change (read by the
// tool's own reader in the worker, every sprite drawn as the game draws it),
// plans the tool's runs so that files made together never share an ID and
// one bad file never costs the others theirs, runs them in the worker
// (worker.js) and offers what came of it.
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);
  const form = $('form');
  const fileInput = $('files');
  const convertButton = $('convert');
  const stopButton = $('stop');
  const progress = $('progress');
  const progressText = $('progress-text');
  const result = $('result');

  // The tool's own facts (its temporary file, its identity defaults).
  let facts = null;
  let worker = null;
  let chosen = []; // File objects, in the order they were chosen
  let urls = []; // object URLs of the last result, released before the next run
  let palettes = null; // 4 x 768 bytes: DOS, Windows, DOS toyland, Windows toyland
  let grfidEdited = false; // the ID fields were changed by hand
  let current = null; // the conversion in progress
  let filesVersion = 0; // counts changes of the chosen files

  const words = window.diffweldWords;
  const CLIMATES = words.CLIMATES;

  // ---- the worker -----------------------------------------------------------

  // Questions to the worker, answered in turn, each by the number it was
  // asked with.
  const asked = new Map();
  let questions = 0;
  function ask(message) {
    return new Promise((resolve, reject) => {
      if (!worker && !startWorker()) return reject(new Error('the converter is not available'));
      const seq = ++questions;
      asked.set(seq, { resolve, reject });
      worker.postMessage({ ...message, seq });
    });
  }

  function startWorker() {
    try {
      worker = new Worker('worker.js');
    } catch (e) {
      // Browsers refuse workers to pages opened from disk (file://).
      unavailable('This page has to be opened through a web server, not as a file on disk. ' +
        'In the folder that holds it, run: python3 -m http.server, then open http://127.0.0.1:8000/');
      return false;
    }
    worker.onmessage = (e) => {
      const m = e.data;
      if (m.type === 'progress') return showProgress(m);
      if (m.type === 'reading') return readingProgress(m);
      if (m.type === 'done') return current && current.runDone(m);
      const waiting = asked.get(m.seq);
      if (!waiting) return;
      asked.delete(m.seq);
      if (m.type === 'unavailable') waiting.reject(new Error(m.stopped.message));
      else waiting.resolve(m);
    };
    worker.onerror = (e) => {
      e.preventDefault();
      const message = e.message || 'the converter stopped';
      worker = null;
      for (const w of asked.values()) w.reject(new Error(message));
      asked.clear();
      if (current) current.runDone({ status: null, stopped: { kind: 'Error', message }, outputs: [], problems: [], log: new Blob([]) });
      else unavailable('The converter could not be loaded: ' + message);
    };
    return true;
  }

  function unavailable(message) {
    convertButton.disabled = true;
    $('files-note').textContent = message;
    document.body.dataset.ready = 'failed';
  }

  // ---- files ----------------------------------------------------------------

  function formatSize(n) {
    const exact = words.grouped(n) + (n === 1 ? ' byte' : ' bytes');
    if (n < 1000) return exact;
    const units = ['kB', 'MB', 'GB', 'TB'];
    let v = n;
    let u = -1;
    do {
      v /= 1000;
      ++u;
    } while (v >= 1000 && u < units.length - 1);
    return (v < 10 ? v.toFixed(1) : Math.round(v)) + ' ' + units[u];
  }

  function addFiles(list) {
    const notes = [];
    for (const f of list) {
      if (/\.grf$/i.test(f.name)) {
        notes.push(f.name + ' is already a converted file (.grf): it goes straight into OpenTTD, not in here.');
        continue;
      }
      const same = chosen.findIndex((c) => c.name === f.name);
      if (same >= 0) {
        chosen[same] = f;
        notes.push(f.name + ' was chosen twice: the last one counts.');
      } else {
        chosen.push(f);
      }
    }
    $('files-note').textContent = notes.join(' ');
    filesChanged();
  }

  function renderChosen() {
    const list = $('chosen');
    list.replaceChildren();
    chosen.forEach((f, i) => {
      const li = document.createElement('li');
      const name = document.createElement('span');
      name.className = 'name';
      name.textContent = f.name;
      const size = document.createElement('span');
      size.className = 'size';
      size.textContent = formatSize(f.size);
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.textContent = 'Remove';
      remove.setAttribute('aria-label', 'Remove ' + f.name);
      remove.addEventListener('click', () => {
        chosen.splice(i, 1);
        filesChanged();
        (list.querySelectorAll('button')[Math.min(i, chosen.length - 1)] || fileInput).focus();
      });
      li.append(name, size, remove);
      list.append(li);
    });
    $('clear').hidden = chosen.length === 0;
  }

  function filesChanged() {
    ++filesVersion;
    renderChosen();
    // Files are read at once; typing waits for a pause (schedulePreview).
    hideResult();
    previewed = null;
    startPreview();
  }

  fileInput.addEventListener('change', () => {
    addFiles(fileInput.files);
    // Choosing the same file again must fire another change.
    fileInput.value = '';
  });
  $('clear').addEventListener('click', () => {
    chosen = [];
    $('files-note').textContent = '';
    filesChanged();
    fileInput.focus();
  });
  // Files dropped anywhere on the page.
  for (const type of ['dragenter', 'dragover']) {
    window.addEventListener(type, (e) => {
      e.preventDefault();
      document.body.classList.add('dropping');
    });
  }
  window.addEventListener('dragleave', (e) => {
    if (!e.relatedTarget) document.body.classList.remove('dropping');
  });
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dropping');
    if (e.dataTransfer && e.dataTransfer.files.length) addFiles(e.dataTransfer.files);
  });

  // ---- the ID in the game ----------------------------------------------------

  // A number as the page takes it: decimal, or hex after 0x; 0 to 255.
  function byteOf(text) {
    const m = /^\s*(0[xX][0-9a-fA-F]+|[0-9]+)\s*$/.exec(text);
    if (!m) return null;
    const v = /^0[xX]/.test(m[1]) ? parseInt(m[1].slice(2), 16) : parseInt(m[1], 10);
    return v <= 255 ? v : null;
  }

  function hex(b) {
    return b.toString(16).toUpperCase().padStart(2, '0');
  }

  function grfidText(bytes) {
    return bytes.map(hex).join(' ');
  }

  const spaced = words.spaced;

  // The ID as set: two letters and two numbers, or null while it is not valid.
  function chosenGrfid() {
    const initials = new TextEncoder().encode($('initials').value);
    const first = byteOf($('first').value);
    const second = byteOf($('second').value);
    if (initials.length !== 2 || first === null || second === null) return null;
    return { initials: $('initials').value, first, second };
  }

  function showGrfid() {
    const show = $('grfid-show');
    const id = chosenGrfid();
    if (!id) {
      show.textContent = 'Enter two letters and two numbers from 0 to 255 (or hex such as 0x1F).';
      show.className = 'grfid bad';
      return;
    }
    const letters = new TextEncoder().encode(id.initials);
    show.textContent = 'ID: ' + grfidText([letters[0], letters[1], id.first, id.second]);
    show.className = 'grfid';
  }
  for (const id of ['initials', 'first', 'second']) {
    $(id).addEventListener('input', () => {
      grfidEdited = true;
      showGrfid();
      settingsChanged();
    });
  }

  // ---- the plan ---------------------------------------------------------------

  // Everything Convert depends on, read from the fields as they are now.
  function settingsNow() {
    return {
      files: chosen.slice(),
      filesVersion,
      mode: form.mode.value,
      grfid: [$('initials').value, $('first').value, $('second').value],
      name: $('name').value,
      description: $('description').value,
      nomap: $('nomap').checked,
      palette: $('palette').checked,
    };
  }
  function keyOf(s) {
    return JSON.stringify({ ...s, files: undefined });
  }

  function identityArgs(s) {
    const args = [];
    if (s.nomap) args.push('-D');
    if (facts && (s.name !== facts.name || s.description !== facts.description)) args.push('-i', s.name, s.description);
    return args;
  }

  function fileArgument(name) {
    // The tool takes a leading "-" as options and skips leading spaces.
    return /^[-\s]/.test(name) ? './' + name : name;
  }

  function grfidArgs(letters, counter) {
    return ['-g', letters, String((counter >> 8) & 0xff), String(counter & 0xff)];
  }

  // The tool's arguments for one input as the chosen mode converts it (per
  // part, the ID range `counter` starts at); the preview reads the input
  // with them, so that it tells the names, IDs and sprites of the real run.
  function argsFor(s, id, counter, file) {
    const base = identityArgs(s);
    const palette = s.palette ? ['-p'] : [];
    if (s.mode === 'list') return [...base, fileArgument(file.name)];
    const ids = grfidArgs(id.initials, counter);
    return [...(s.mode === 'one' ? ['-1'] : []), ...ids, ...palette, ...base, fileArgument(file.name)];
  }

  // A file the tool cannot read as a patch at all, or of which no part is
  // whole, gives nothing: it is left out of the runs, and says why.
  function readAnswer(file, answer) {
    const events = answer.events;
    const blocks = [];
    for (const e of events) {
      if (e.event !== 'block') continue;
      const list = events.find((x) => x.event === 'sprites' && x.index === e.index);
      blocks.push({ ...e, file, list: list ? list.sprites : [] });
    }
    const problems = events.filter((e) => e.event === 'problem');
    const unreadable = problems.some((p) => ['not_grd_data', 'cannot_open_input'].includes(p.kind));
    return { file, blocks, problems, usable: !unreadable && answer.status !== 2 && blocks.length > 0 };
  }

  // The tool's runs for the mode: per part, one run per usable file, each
  // with an ID range of its own and file names no other file takes; for one
  // file, one run of every usable file, named after one that is whole; a
  // listing likewise.
  function planRuns(found, s) {
    const usable = found.filter((f) => f.usable);
    if (usable.length === 0) return [];
    if (s.mode !== 'block') {
      // Every file was read with the same options (one ID for all); the
      // listing's preview left out -s, which only stops the writing.
      const flags = usable[0].args.slice(0, -1);
      const args = [...(s.mode === 'list' ? ['-s'] : []), ...flags, ...usable.map((f) => fileArgument(f.file.name))];
      if (s.mode === 'one') {
        // The tool names the file after its first input: after a damaged
        // one, the name would point at the wrong file.
        const whole = usable.find((f) => f.problems.length === 0) || usable[0];
        let output = whole.blocks[0].output;
        if (whole !== usable[0]) {
          output = whole.file.name.replace(/\.[^.]*$/, '') + '.grf';
          args.push(fileArgument(output));
        }
        for (const f of usable) for (const b of f.blocks) b.output = output;
      }
      return [{ inputs: usable, args }];
    }
    const runs = [];
    const taken = new Set();
    for (const f of usable) {
      const args = f.args.slice();
      // Two files of one name but for the extension (arctic.grd, arctic.exe)
      // would write the same files: the second gets a name of its own.
      if (f.blocks.some((b) => taken.has(b.output))) {
        const stem = f.file.name.replace(/\.([^.]*)$/, '_$1');
        let out = stem + '.grf';
        for (let k = 2; taken.has(out); ++k) out = stem + '_' + k + '.grf';
        args.push(fileArgument(out));
        for (const b of f.blocks) b.output = b.index === 0 ? out : out.replace(/\.grf$/, b.index + '.grf');
      }
      for (const b of f.blocks) taken.add(b.output);
      runs.push({ inputs: [f], args });
    }
    return runs;
  }

  // ---- the preview -----------------------------------------------------------

  // The file being read for the preview, for the line that says so.
  let readingNow = null;
  let previewed = null; // the plan of the fields as they were: what Convert will do
  let previewing = 0;
  let previewTimer = null;

  // Every change of files or settings: the result shown is no longer what
  // the page would make, and a new preview is due.
  function settingsChanged() {
    hideResult();
    schedulePreview();
  }

  function schedulePreview() {
    clearTimeout(previewTimer);
    previewed = null;
    // What is shown, or being read, is of the settings before: not ready
    // until read again, and a preview under way is not to be shown.
    ++previewing;
    delete $('preview').dataset.ready;
    previewTimer = setTimeout(() => startPreview(), 150);
  }

  function startPreview() {
    clearTimeout(previewTimer);
    return makePreview().catch((e) => {
      showPreviewError(e);
      return null;
    });
  }

  function showPreviewError(e) {
    $('files-note').textContent = 'The patch could not be read: ' + e.message;
  }

  // The plan for the fields as they are now: the one made already, else a
  // new one (a preview under way for older fields is left to be outrun).
  async function planNow() {
    for (;;) {
      if (previewed && previewed.key === keyOf(settingsNow())) return previewed;
      const plan = await startPreview();
      if (!plan) return null;
      if (plan.key === keyOf(settingsNow())) return plan;
    }
  }

  async function makePreview() {
    const mine = ++previewing;
    previewed = null;
    delete $('preview').dataset.ready;
    if (!facts || chosen.length === 0) {
      $('preview').hidden = true;
      $('reading').textContent = '';
      return null;
    }
    const files = chosen.slice();
    if (!grfidEdited) {
      // The tool's own rule, the one files dropped on diffweld.exe get.
      const { grfid } = await ask({ type: 'patch_id', files });
      if (mine !== previewing) return null;
      $('first').value = String(parseInt(grfid.slice(4, 6), 16));
      $('second').value = String(parseInt(grfid.slice(6, 8), 16));
      showGrfid();
    }
    const s = settingsNow();
    const id = chosenGrfid();
    if (!id) return null;
    // Each file read once, with the arguments of the run that converts it;
    // per part, each usable file's IDs follow those of the file before.
    const found = [];
    let counter = (id.first << 8) | id.second;
    for (const file of files) {
      readingNow = { file, parts: 0 };
      showReading();
      const args = argsFor(s, id, counter, file);
      const answer = await ask({ type: 'preview', files: [file], args });
      if (mine !== previewing) return null;
      const f = { ...readAnswer(file, answer), args };
      if (s.mode === 'block' && f.usable) counter += Math.max(1, f.blocks.length);
      found.push(f);
    }
    readingNow = null;
    $('reading').textContent = '';
    const runs = planRuns(found, s);
    const plan = { key: keyOf(s), settings: s, runs, found, blocks: found.flatMap((f) => (f.usable ? f.blocks : [])), mode: s.mode };
    previewed = plan;
    renderPreview(plan);
    return plan;
  }

  function showReading() {
    if (!readingNow) return;
    const at = readingNow.parts ? ', part ' + readingNow.parts : '';
    $('reading').textContent = 'Reading ' + readingNow.file.name + at + '…';
  }
  function readingProgress(m) {
    if (!readingNow) return;
    readingNow.parts = m.parts;
    showReading();
  }

  function updateConvert() {
    convertButton.disabled = !!current || !facts;
  }

  // Parts of one file drawn for both versions of the game.
  function mixedPalettes(plan) {
    if (plan.mode !== 'one' || !plan.settings.palette || plan.blocks.length === 0) return null;
    const dos = [];
    const windows = [];
    for (const b of plan.blocks) (b.palette % 2 === 0 ? dos : windows).push(b);
    if (!dos.length || !windows.length) return null;
    const named = (list) => words.partsOfFiles(list.map((b) => ({ file: b.file.name, index: b.index })));
    return words.mixedWords(plan.blocks[0].output, named(dos), named(windows));
  }

  function renderPreview(plan) {
    const { found, mode } = plan;
    const list = $('preview-list');
    list.replaceChildren();
    for (const f of found) {
      const section = document.createElement('div');
      section.className = 'input';
      const h = document.createElement('h3');
      h.textContent = f.file.name;
      section.append(h);
      for (const p of f.problems) {
        const note = document.createElement('p');
        note.className = 'bad';
        note.textContent = words.problemWords(f.file, p);
        section.append(note);
      }
      if (f.usable) {
        const ul = document.createElement('ul');
        for (const b of f.blocks) {
          const li = document.createElement('li');
          li.textContent = words.blockWords(b, mode);
          ul.append(li);
        }
        section.append(ul);
      }
      list.append(section);
    }
    const mixed = mixedPalettes(plan);
    if (mixed) {
      const note = document.createElement('p');
      note.className = 'bad';
      note.textContent = mixed;
      list.append(note);
    }
    renderGallery(plan.blocks);
    $('preview').hidden = false;
    $('preview').dataset.ready = 'true';
  }

  // ---- the gallery -------------------------------------------------------------

  // Sprites are drawn when they come into view, a batch at a time: the
  // batch's records are read from their file in one piece.
  const waiting = new Map(); // element -> sprite
  let drawing = false;
  const observer = new IntersectionObserver((entries) => {
    for (const e of entries) {
      if (!e.isIntersecting) continue;
      observer.unobserve(e.target);
      waiting.set(e.target, e.target.sprite);
    }
    drawWaiting();
  }, { rootMargin: '200px' });

  async function readRecords(batch) {
    const file = batch[0][1].file;
    if (batch.some(([, s]) => s.file !== file)) {
      return Promise.all(batch.map(async ([, s], id) => ({
        id, bytes: new Uint8Array(await s.file.slice(s.offset, s.offset + s.length).arrayBuffer()) })));
    }
    const from = Math.min(...batch.map(([, s]) => s.offset));
    const to = Math.max(...batch.map(([, s]) => s.offset + s.length));
    const all = new Uint8Array(await file.slice(from, to).arrayBuffer());
    return batch.map(([, s], id) => ({ id, bytes: all.subarray(s.offset - from, s.offset - from + s.length) }));
  }

  async function drawWaiting() {
    if (drawing || waiting.size === 0) return;
    drawing = true;
    try {
      while (waiting.size) {
        const batch = [...waiting].slice(0, 64);
        for (const [el] of batch) waiting.delete(el);
        const records = await readRecords(batch);
        const { images } = await ask({ type: 'decode', records });
        for (const image of images) draw(batch[image.id][0], image);
        // The page stays free for the player between batches.
        await new Promise((r) => setTimeout(r, 0));
      }
    } catch (e) {
      // A gallery left undrawn (the worker stopped, or files changed).
    } finally {
      drawing = false;
    }
  }

  function zoom() {
    return Number($('zoom').value);
  }

  function draw(canvas, image) {
    if (!canvas.isConnected) return;
    canvas.drawn = image;
    if (image.fault || !image.width || !image.height) {
      const box = notPicture(image.fault === 1, canvas.getAttribute('aria-label'));
      box.classList.add('sprite');
      box.tabIndex = canvas.tabIndex;
      box.dataset.target = canvas.dataset.target;
      const focused = document.activeElement === canvas;
      canvas.replaceWith(box);
      if (focused) box.focus();
      return;
    }
    canvas.width = image.width;
    canvas.height = image.height;
    const rgba = new ImageData(image.width, image.height);
    const pal = palettes.subarray(canvas.sprite.palette * 768, canvas.sprite.palette * 768 + 768);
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
    canvas.getContext('2d').putImageData(rgba, 0, 0);
    sizeCanvas(canvas);
    canvas.dataset.drawn = 'true';
  }

  // A record that is no picture, said in words in place of one.
  function notPicture(data, label) {
    const box = document.createElement('span');
    box.className = 'not-picture' + (data ? '' : ' damaged');
    box.textContent = data ? 'not a picture: data for the game' : 'damaged';
    box.setAttribute('role', 'img');
    box.setAttribute('aria-label', label + ': ' + box.textContent);
    box.title = box.getAttribute('aria-label');
    box.dataset.fault = data ? '1' : '2';
    return box;
  }

  function sizeCanvas(canvas) {
    const room = canvas.drawn && !canvas.drawn.fault ? canvas.drawn : canvas.room;
    if (!room) return;
    canvas.style.width = room.width * zoom() + 'px';
    canvas.style.height = room.height * zoom() + 'px';
  }

  // The sprite in the row above or below `from` that lies nearest across.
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

  $('gallery').addEventListener('keydown', (e) => {
    const all = [...document.querySelectorAll('#gallery .sprite')];
    const at = all.indexOf(document.activeElement);
    if (at < 0) return;
    let to;
    if (e.key === 'ArrowRight') to = at + 1;
    else if (e.key === 'ArrowLeft') to = at - 1;
    else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') to = inNextRow(all, at, e.key === 'ArrowDown');
    else if (e.key === 'Home') to = 0;
    else if (e.key === 'End') to = all.length - 1;
    else return;
    e.preventDefault();
    const next = all[Math.max(0, Math.min(all.length - 1, to))];
    all[at].tabIndex = -1;
    next.tabIndex = 0;
    next.focus();
    next.scrollIntoView({ block: 'nearest' });
  });

  for (const type of ['focusin', 'mouseover']) {
    $('gallery').addEventListener(type, (e) => {
      if (e.target.matches('.sprite')) $('sprite-info').textContent = e.target.getAttribute('aria-label') + '.';
    });
  }

  $('zoom').addEventListener('change', () => {
    for (const c of document.querySelectorAll('#gallery canvas')) sizeCanvas(c);
  });

  // A block's sprites are put on the page when the block comes near the
  // view: a patch of a hundred thousand sprites keeps a light page.
  const blockObserver = new IntersectionObserver((entries) => {
    for (const e of entries) {
      if (!e.isIntersecting) continue;
      blockObserver.unobserve(e.target);
      fillBlock(e.target);
    }
  }, { rootMargin: '600px' });

  let galleryVersion = 0;
  function renderGallery(blocks) {
    const gallery = $('gallery');
    ++galleryVersion;
    waiting.clear();
    observer.disconnect();
    blockObserver.disconnect();
    gallery.replaceChildren();
    for (const b of blocks) {
      const section = document.createElement('section');
      const h = document.createElement('h3');
      h.textContent = b.file.name + ', part ' + (b.index + 1) + ': for ' + (b.climate === 0 ? 'every climate' : CLIMATES[b.climate] + ' games') +
        ', ' + words.paletteWords(b.palette);
      const grid = document.createElement('div');
      grid.className = 'sprites';
      // Room for its sprites until they are there.
      grid.style.minHeight = Math.min(4000, Math.ceil(b.list.length / 24) * 40) + 'px';
      section.block = b;
      section.append(h, grid);
      gallery.append(section);
      blockObserver.observe(section);
    }
  }

  // Put on the page a few hundred at a time, so that a block of thousands
  // of sprites never holds the page up.
  async function fillBlock(section) {
    const mine = galleryVersion;
    const b = section.block;
    const grid = section.querySelector('.sprites');
    const gallery = $('gallery');
    let room = [];
    let roomFrom = 0;
    for (let from = 0; from < b.list.length; from += 400) {
      if (from) await new Promise((r) => setTimeout(r, 0));
      if (mine !== galleryVersion) return;
      // Each sprite's room from its record's header, before it is drawn:
      // nothing moves under the reader as the pictures come. Asked for
      // 2,000 sprites at a time (one read, one question to the worker).
      if (from >= roomFrom + room.length) {
        const group = b.list.slice(from, from + 2000);
        try {
          const start = group[0][2];
          const end = group[group.length - 1][2] + group[group.length - 1][3];
          const bytes = new Uint8Array(await b.file.slice(start, end).arrayBuffer());
          room = (await ask({ type: 'sizes', bytes, places: group.map((x) => [x[2] - start, x[3]]) })).sizes;
          roomFrom = from;
        } catch (e) {
          return;
        }
        if (mine !== galleryVersion) return;
      }
      const list = b.list.slice(from, from + 400);
      const part = document.createDocumentFragment();
      const first = !gallery.querySelector('.sprite');
      list.forEach(([number, target, offset, length], i) => {
        const label = 'Sprite ' + target + ' in the game (' + number + ' in ' + b.base_name + '.grf)';
        const [fault, width, height] = room[from - roomFrom + i];
        let el;
        if (fault || !width || !height) {
          el = notPicture(fault === 1, label);
        } else {
          el = document.createElement('canvas');
          el.width = 1;
          el.height = 1;
          el.room = { width, height };
          el.sprite = { file: b.file, offset, length, palette: b.palette };
          el.setAttribute('role', 'img');
          el.setAttribute('aria-label', label);
          el.title = label;
          sizeCanvas(el);
        }
        el.classList.add('sprite');
        // One stop for the Tab key; the arrow keys go from sprite to sprite.
        el.tabIndex = first && !part.firstChild ? 0 : -1;
        el.dataset.target = String(target);
        part.append(el);
      });
      const added = [...part.children].filter((e) => e.sprite);
      grid.append(part);
      for (const c of added) observer.observe(c);
    }
    grid.style.minHeight = '';
  }

  // ---- converting ----------------------------------------------------------------

  function setRunning(running) {
    stopButton.hidden = !running;
    progress.hidden = !running;
    if (!running) progressText.textContent = '';
    form.setAttribute('aria-busy', running ? 'true' : 'false');
    updateConvert();
  }

  function showProgress(m) {
    if (!current) return;
    if (m.log && m.log.length) current.logSoFar.push(m.log);
    // One bar for the whole conversion, which never goes back.
    const done = current.unitsBefore + (m.units || 0);
    current.shown = Math.max(current.shown, Math.min(100, Math.floor((100 * done) / Math.max(1, current.units))));
    progress.value = current.shown;
    let what = m.input || '';
    if (m.block) what += ', part ' + (m.block.index + 1);
    progressText.textContent = what;
  }

  // The first field of the ID that is not valid, or null.
  function badGrfidField() {
    if (new TextEncoder().encode($('initials').value).length !== 2) return $('initials');
    if (byteOf($('first').value) === null) return $('first');
    if (byteOf($('second').value) === null) return $('second');
    return null;
  }

  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    if (current || converting) return;
    if (chosen.length === 0) {
      $('files-note').textContent = 'Choose at least one patch file (.grd or .exe) first.';
      fileInput.focus();
      return;
    }
    const bad = badGrfidField();
    if (bad) {
      $('advanced').open = true;
      bad.focus();
      return;
    }
    // What runs is what the fields say now, even if typed a moment ago.
    converting = true;
    hideResult();
    progressText.textContent = 'Reading the patch…';
    try {
      const plan = await planNow();
      if (plan) convert(plan);
      else progressText.textContent = '';
    } finally {
      converting = false;
    }
  });
  let converting = false; // Convert pressed, its plan being made

  function convert(plan) {
    const perRun = plan.mode === 'list' ? 1 : 2; // read, then written
    const units = plan.blocks.reduce((n, b) => n + b.sprites * perRun, 0);
    const results = [];
    current = { plan, units, unitsBefore: 0, shown: 0, results, next: 0, logSoFar: [] };
    progress.value = 0;
    setRunning(true);
    current.runDone = (r) => {
      current.logSoFar = [];
      results.push({ run: plan.runs[current.next], ...r });
      current.unitsBefore += plan.blocks.filter((b) => plan.runs[current.next].inputs.some((f) => f.file === b.file))
        .reduce((n, b) => n + b.sprites * perRun, 0);
      ++current.next;
      if (r.stopped || current.next >= plan.runs.length) return finish(results, r.stopped);
      startRun();
    };
    const startRun = () => {
      const run = plan.runs[current.next];
      worker.postMessage({ type: 'convert', files: run.inputs.map((f) => f.file), args: run.args });
    };
    if (plan.runs.length === 0) return finish(results, null);
    if (!worker && !startWorker()) return;
    startRun();
  }

  stopButton.addEventListener('click', () => {
    if (!current) return;
    worker.terminate();
    worker = null;
    for (const w of asked.values()) w.reject(new Error('stopped'));
    asked.clear();
    const results = current.results;
    const stoppedRun = current.plan.runs[current.next];
    // What the stopped run said so far stays in the log.
    const partial = new Blob(current.logSoFar);
    finish(results, { kind: 'Stopped', message: '', run: stoppedRun, partial });
    startWorker();
    // The preview's reading was cut off with the worker.
    if (!previewed) schedulePreview();
  });

  // ---- the result -------------------------------------------------------------

  // The log as a terminal shows it: a carriage return goes back to the start
  // of the line, so the progress bar shows as its last state.
  function asTerminal(text) {
    return text
      .split('\n')
      .map((line) => {
        if (!line.includes('\r')) return line;
        let shown = '';
        for (const part of line.split('\r')) shown = part + shown.slice(part.length);
        return shown;
      })
      .join('\n');
  }

  function shellQuote(a) {
    return /^[\w@%+=:,./-]+$/.test(a) ? a : "'" + a.replace(/'/g, "'\\''") + "'";
  }

  function folderForThisSystem() {
    const p = (navigator.userAgentData && navigator.userAgentData.platform) || navigator.platform || '';
    if (/win/i.test(p)) return 'on Windows: Documents\\OpenTTD\\newgrf';
    if (/mac/i.test(p)) return 'on macOS: ~/Documents/OpenTTD/newgrf';
    return 'on Linux: ~/.local/share/openttd/newgrf (a hidden folder: press Ctrl+H in the file manager to see it)';
  }

  // The result on screen no longer matches the fields: it goes, and so do
  // its files.
  function hideResult() {
    if (result.hidden && !urls.length) return;
    result.hidden = true;
    delete result.dataset.state;
    $('downloads').replaceChildren();
    $('outcomes').replaceChildren();
    savable = [];
    for (const u of urls) URL.revokeObjectURL(u);
    urls = [];
  }

  // What became of one input, in a player's words.
  function inputOutcome(f, results, stopped, mode) {
    const arg = fileArgument(f.file.name);
    const run = results.find((r) => r.run.inputs.includes(f));
    const own = (list) => list.filter((p) => !p.input || p.input === arg);
    const problems = [...f.problems];
    if (run) for (const p of own(run.problems || [])) if (!problems.some((q) => q.kind === p.kind && q.block === p.block)) problems.push(p);
    if (!f.usable || problems.length) {
      const said = problems.map((p) => words.problemWords(f.file, p));
      return { ok: false, text: said.length ? said.join(' ') : f.file.name + ' could not be used.' };
    }
    if (!run) return { ok: false, text: f.file.name + ': not converted' + (stopped ? ' (stopped).' : '.') };
    const sprites = f.blocks.reduce((n, b) => n + b.sprites, 0);
    const into = [...new Set(f.blocks.map((b) => b.output))];
    if (mode === 'list') return { ok: true, text: f.file.name + ': ' + words.count(sprites, 'sprite', 'sprites') + ' listed.' };
    return { ok: true, text: f.file.name + ': converted, ' + words.count(sprites, 'sprite', 'sprites') + ' in ' + into.join(', ') + '.' };
  }

  async function finish(results, stopped) {
    const plan = current.plan;
    current = null;
    setRunning(false);
    if (keyOf(settingsNow()) !== plan.key) {
      // Files or settings changed while it ran: its files are not what
      // the page now shows.
      progressText.textContent = 'The files or settings changed while converting: press Convert again.';
      return;
    }
    $('commands').textContent = plan.runs.map((r) => 'diffweld ' + r.args.map(shellQuote).join(' ')).join('\n');
    // The log is shown when its disclosure is opened: a large patch's log
    // holds megabytes of progress bar.
    const logs = [...results.map((r) => r.log || new Blob([])), ...(stopped && stopped.partial ? [stopped.partial] : [])];
    const logUrl = URL.createObjectURL(new Blob(logs, { type: 'text/plain' }));
    urls.push(logUrl);
    $('log-link').href = logUrl;
    $('log').textContent = '';
    showLog = async () => {
      showLog = null;
      const texts = await Promise.all(logs.map((b) => b.text()));
      $('log').textContent = texts.map(asTerminal).join('\n');
      $('log').dataset.shown = 'yes';
    };
    delete $('log').dataset.shown;
    if ($('log-box').open) showLog();
    result.dataset.runs = JSON.stringify(plan.runs.map((r) => ({ args: r.args, files: r.inputs.map((f) => f.file.name) })));
    // Where the time of each run went, for bench/web_big_input.js.
    result.dataset.times = JSON.stringify(results.map((r) => r.times || null));
    result.dataset.statuses = JSON.stringify(results.map((r) => (r.status === null || r.status === undefined ? 'none' : String(r.status))));

    // Every input: what became of it.
    const outcomes = $('outcomes');
    outcomes.replaceChildren();
    const outputs = results.flatMap((r) => (r.stopped ? [] : (r.outputs || []).map((o) => ({ ...o, buffers: r.buffers }))));
    let allWell = true;
    for (const f of plan.found) {
      const said = inputOutcome(f, results, stopped, plan.mode);
      const li = document.createElement('li');
      li.textContent = said.text;
      li.className = said.ok ? 'ok' : 'bad';
      allWell = allWell && said.ok;
      outcomes.append(li);
    }
    for (const r of results) {
      for (const n of r.notes || []) {
        if (n.event !== 'palettes_mixed') continue;
        const li = document.createElement('li');
        const parts = (list) => words.partsOfFiles(list.map((b) => ({ file: b.input.replace(/^\.\//, ''), index: b.index })));
        li.textContent = words.mixedWords(n.file, parts(n.dos), parts(n.windows));
        li.className = 'bad note';
        outcomes.append(li);
      }
    }

    const usedAll = allWell && results.every((r) => r.status === 1);
    const outcome = $('outcome');
    const head = document.createElement('strong');
    let said;
    if (stopped && stopped.kind === 'Stopped') {
      head.textContent = 'Stopped.';
      said = outputs.length ? ' The files made before can still be saved below.' : ' Nothing was made.';
    } else if (stopped) {
      head.textContent = 'Failed.';
      said = ' The converter stopped unexpectedly: ' + stopped.message +
        (results.some((r) => r.memoryFull) ? ' The browser gave this page no more memory: convert fewer files at a time, or use the console version.' : ' Reload the page and try again.');
    } else if (plan.mode === 'list') {
      head.textContent = usedAll ? 'Done.' : 'Done, with problems.';
      said = ' The sprites of every part are listed in the converter\'s log below.';
    } else if (outputs.length) {
      head.textContent = usedAll ? 'Done.' : 'Done, with problems.';
      said = ' ' + (outputs.length === 1 ? '1 file' : outputs.length + ' files') + ' to save below.';
    } else {
      head.textContent = 'Failed.';
      said = ' No file was made: the list below says why.';
    }
    outcome.replaceChildren(head, said);
    outcome.className = 'outcome ' + (usedAll && !stopped ? 'ok' : 'bad');
    result.dataset.state = stopped && stopped.kind === 'Stopped' ? 'stopped' : usedAll && !stopped ? 'done' : outputs.length ? 'partial' : 'failed';

    const list = $('downloads');
    list.replaceChildren();
    for (const o of outputs) {
      const li = document.createElement('li');
      const a = document.createElement('a');
      // The file's own Blob and address are made when it is about to be
      // saved; '#' keeps the link a link until then, and a click that
      // comes first saves it all the same.
      a.href = '#';
      const ready = () => {
        if (a.href.endsWith('#')) {
          const url = URL.createObjectURL(fileBlob(o));
          urls.push(url);
          a.href = url;
        }
      };
      for (const on of ['pointerenter', 'focus']) a.addEventListener(on, ready);
      a.addEventListener('click', (e) => {
        if (!a.href.endsWith('#')) return;
        // Neither pointed at nor focused first: saved through a link of
        // its own (a link's click cannot click it again).
        e.preventDefault();
        ready();
        saveUrl(a.href, o.name);
      });
      a.download = o.name;
      a.textContent = o.name;
      a.dataset.size = String(o.size);
      if (o.grfid) a.dataset.grfid = o.grfid;
      const block = plan.blocks.find((b) => b.output === o.name);
      const about = document.createElement('span');
      about.className = 'size';
      about.textContent = formatSize(o.size) +
        (block && plan.mode === 'block' ? ', for ' + (block.climate === 0 ? 'every climate' : CLIMATES[block.climate] + ' games') : plan.mode === 'one' ? ', for all climates' : '') +
        (o.grfid ? ', ID ' + spaced(o.grfid) : '');
      li.append(a, ' ', about);
      list.append(li);
    }
    savable = outputs;
    saveName = patchName(plan);
    $('save-all').hidden = outputs.length === 0;
    $('zip').hidden = outputs.length < 2;
    $('howto').hidden = outputs.length === 0;
    $('folder').textContent = folderForThisSystem() + '.';
    const climates = new Set(plan.blocks.map((b) => b.climate));
    $('climates').textContent = plan.mode === 'block' && climates.size > 1
      ? 'Each file only changes games of its climate; adding them all does no harm.'
      : '';
    result.hidden = false;
    $('result-heading').focus({ preventScroll: true });
    result.scrollIntoView({ block: 'start' });
  }

  // The name the saved archives take: the patch's, as its first file is
  // named (what the files inside are named after).
  function patchName(plan) {
    const first = plan.found.find((f) => f.usable && f.problems.length === 0) || plan.found.find((f) => f.usable) || plan.found[0];
    return first ? first.file.name.replace(/\.[^.]*$/, '') || 'patch' : 'patch';
  }

  // A converted file's bytes, as the worker handed them over: stretches of
  // its run's buffers (see takeFiles in fastfs.js).
  function filePieces(o) {
    return o.stretches.map((e) => new Uint8Array(o.buffers[e.c], e.at, e.n));
  }
  function fileBlob(o) {
    if (!o.blob) o.blob = new Blob(filePieces(o), { type: 'application/octet-stream' });
    return o.blob;
  }
  function fileBytes(o) {
    const pieces = filePieces(o);
    if (pieces.length === 1) return pieces[0];
    const bytes = new Uint8Array(o.size);
    let at = 0;
    for (const p of pieces) {
      bytes.set(p, at);
      at += p.length;
    }
    return bytes;
  }

  let showLog = null;
  $('log-box').addEventListener('toggle', () => {
    if ($('log-box').open && showLog) showLog();
  });

  // Every file in one archive, for saving with one click: a .tar that
  // OpenTTD reads as it is from its newgrf folder, or a zip (stored as it
  // is: GRF sprites are compressed already). Made when asked for.
  let savable = [];
  let saveName = 'patch';
  function saveBlob(blob, name) {
    const url = URL.createObjectURL(blob);
    urls.push(url);
    saveUrl(url, name);
  }
  function saveUrl(url, name) {
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
  }
  $('tar').addEventListener('click', () => {
    const pieces = tarFiles(saveName, savable.map((o) => ({ name: o.name, pieces: filePieces(o) })));
    saveBlob(new Blob(pieces, { type: 'application/x-tar' }), saveName + '.tar');
  });
  $('zip').addEventListener('click', () => {
    const entries = {};
    for (const o of savable) entries[o.name] = [fileBytes(o), { level: 0 }];
    saveBlob(new Blob([fflate.zipSync(entries)], { type: 'application/zip' }), saveName + '.zip');
  });

  // ---- start ------------------------------------------------------------------

  for (const r of form.mode) r.addEventListener('change', () => {
    const listing = form.mode.value === 'list';
    $('grfid-set').disabled = listing;
    $('identity-set').disabled = listing;
    $('palette').disabled = listing;
    settingsChanged();
  });
  for (const id of ['name', 'description', 'nomap', 'palette']) $(id).addEventListener('input', settingsChanged);

  convertButton.disabled = true;
  // Kept for offline use after this first visit (not for a page opened from disk).
  if ('serviceWorker' in navigator && location.protocol !== 'file:')
    navigator.serviceWorker.register('sw.js').catch(() => {});
  if (startWorker()) {
    Promise.all([
      ask({ type: 'facts' }),
      fetch('palettes.bin').then((r) => {
        if (!r.ok) throw new Error('palettes.bin could not be loaded (HTTP ' + r.status + ')');
        return r.arrayBuffer();
      }),
    ]).then(([answer, pal]) => {
      facts = answer.facts;
      palettes = new Uint8Array(pal);
      if ($('description').value === '') $('description').value = facts.description;
      document.body.dataset.ready = 'true';
      showGrfid();
      updateConvert();
      schedulePreview();
    }).catch((e) => unavailable('The converter could not be loaded: ' + e.message));
  }
})();
