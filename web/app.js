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

  const CLIMATES = ['all climates', 'sub-arctic', 'sub-tropical', 'toyland'];
  const SEPARATE = 'one file per climate';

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
    const exact = n.toLocaleString('en') + (n === 1 ? ' byte' : ' bytes');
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
    renderChosen();
    schedulePreview();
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

  // A GRFID as the tool tells it (eight hex digits), spaced as on the page.
  function spaced(grfid) {
    return grfid.replace(/(..)(?!$)/g, '$1 ');
  }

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
      schedulePreview();
    });
  }

  // ---- the plan ---------------------------------------------------------------

  function modeValue() {
    return form.mode.value;
  }

  function identityArgs() {
    const args = [];
    if ($('nomap').checked) args.push('-D');
    const name = $('name').value;
    const description = $('description').value;
    if (facts && (name !== facts.name || description !== facts.description)) args.push('-i', name, description);
    return args;
  }

  function fileArgument(name) {
    // The tool takes a leading "-" as options and skips leading spaces.
    return /^[-\s]/.test(name) ? './' + name : name;
  }

  // What each input holds, as the tool reads it on its own.
  async function discover(file) {
    const answer = await ask({ type: 'preview', files: [file], args: ['-g', 'DW', '0', '0', fileArgument(file.name)] });
    const blocks = answer.events.filter((e) => e.event === 'block');
    const problems = answer.events.filter((e) => e.event === 'problem');
    // A file the tool cannot read as a patch at all ends its run at once.
    const usable = !problems.some((p) => ['not_grd_data', 'cannot_open_input', 'cannot_read_input'].includes(p.kind));
    return { file, blocks, problems, usable: usable && answer.status !== 2 };
  }

  // The tool's runs for the chosen mode: per climate, one run per file, each
  // with an ID range of its own and a file name that no other file takes; for
  // one file, one run of every usable file; a listing likewise.
  function planRuns(found, id, mode) {
    const usable = found.filter((f) => f.usable);
    const base = identityArgs();
    const letters = id.initials;
    if (mode !== 'block') {
      const flags = mode === 'one' ? ['-1', '-g', letters, String(id.first), String(id.second), ...base] : ['-s', ...base];
      return usable.length ? [{ inputs: usable, args: [...flags, ...usable.map((f) => fileArgument(f.file.name))] }] : [];
    }
    const runs = [];
    const taken = new Set();
    let counter = (id.first << 8) | id.second;
    for (const f of usable) {
      const first = (counter >> 8) & 0xff;
      const second = counter & 0xff;
      counter += Math.max(1, f.blocks.length);
      const args = ['-g', letters, String(first), String(second), ...base, fileArgument(f.file.name)];
      // Two files of one name but for the extension (arctic.grd, arctic.exe)
      // would write the same files: the second gets a name of its own.
      let names = f.blocks.map((b) => b.output);
      if (names.some((n) => taken.has(n))) {
        const stem = f.file.name.replace(/\.([^.]*)$/, '_$1');
        let out = stem + '.grf';
        for (let k = 2; taken.has(out); ++k) out = stem + '_' + k + '.grf';
        args.push(fileArgument(out));
        names = f.blocks.map((b, j) => (j === 0 ? out : out.replace(/\.grf$/, j + '.grf')));
      }
      for (const n of names) taken.add(n);
      runs.push({ inputs: [f], args });
    }
    return runs;
  }

  // ---- the preview -----------------------------------------------------------

  let previewed = null; // { runs, found, blocks }: what Convert will do
  let previewing = 0;
  let previewTimer = null;

  function schedulePreview() {
    clearTimeout(previewTimer);
    previewTimer = setTimeout(() => makePreview().catch((e) => showPreviewError(e)), 150);
  }

  function showPreviewError(e) {
    $('files-note').textContent = 'The patch could not be read: ' + e.message;
  }

  async function makePreview() {
    const mine = ++previewing;
    previewed = null;
    delete $('preview').dataset.ready;
    updateConvert();
    if (!facts || chosen.length === 0) {
      $('preview').hidden = true;
      return;
    }
    const files = chosen.slice();
    // The worker reads the patch, and derives its ID, while the page waits.
    const discovering = Promise.all(files.map(discover));
    discovering.catch(() => {});
    if (!grfidEdited) {
      // The tool's own rule, the one files dropped on diffweld.exe get.
      const { grfid } = await ask({ type: 'patch_id', files });
      if (mine !== previewing) return;
      $('first').value = String(parseInt(grfid.slice(4, 6), 16));
      $('second').value = String(parseInt(grfid.slice(6, 8), 16));
      showGrfid();
    }
    const id = chosenGrfid();
    if (!id) return;
    const found = await discovering;
    if (mine !== previewing) return;
    const mode = modeValue();
    const runs = planRuns(found, id, mode);
    // Each run looked at as it will be made, for the files and IDs it gives.
    const blocks = [];
    for (const run of runs) {
      const args = mode === 'list' ? run.args.filter((a) => a !== '-s') : run.args;
      const answer = await ask({ type: 'preview', files: run.inputs.map((f) => f.file), args });
      const sprites = answer.events.filter((e) => e.event === 'sprites');
      for (const e of answer.events) {
        if (e.event !== 'block') continue;
        const file = run.inputs.find((f) => fileArgument(f.file.name) === e.input).file;
        const list = sprites.find((s) => s.input === e.input && s.index === e.index);
        blocks.push({ ...e, file, list: list ? list.sprites : [], listOnly: mode === 'list' });
      }
    }
    if (mine !== previewing) return;
    previewed = { runs, found, blocks, mode };
    renderPreview(previewed);
    updateConvert();
  }

  function updateConvert() {
    convertButton.disabled = !!current || !facts;
  }

  function problemWords(p) {
    if (p.kind === 'not_grd_data')
      return 'holds no GRD patch data: an ordinary program, or a damaged download? It is left out.';
    if (p.kind === 'cannot_open_input' || p.kind === 'cannot_read_input')
      return 'could not be read (' + (p.error_text || 'an error') + '). It is left out.';
    if (p.rejects_block)
      return 'is damaged from its block ' + (p.block + 1) + ' on (“' + p.text + '”): the blocks before it are used, the rest is left out.';
    return p.text;
  }

  function renderPreview({ found, blocks, mode }) {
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
        note.textContent = f.file.name + ' ' + problemWords(p);
        section.append(note);
      }
      const ul = document.createElement('ul');
      for (const b of blocks.filter((b) => b.file === f.file)) {
        const li = document.createElement('li');
        const where = mode === 'list' ? '' : mode === 'one' ? ' → goes into ' + b.output : ' → becomes ' + b.output;
        li.textContent = 'Made from ' + b.base_name + '.grf, for ' + CLIMATES[b.climate] + ': ' +
          b.sprites + (b.sprites === 1 ? ' sprite' : ' sprites') + where +
          (mode === 'list' || !b.grfid ? '' : ' (ID ' + spaced(b.grfid) + ')');
        ul.append(li);
      }
      section.append(ul);
      list.append(section);
    }
    renderGallery(blocks);
    $('preview').hidden = false;
    $('preview').dataset.ready = 'true';
  }

  // ---- the gallery -------------------------------------------------------------

  // Sprites are drawn when they come into view, a batch at a time.
  const waiting = new Map(); // canvas -> sprite
  let drawing = false;
  const observer = new IntersectionObserver((entries) => {
    for (const e of entries) {
      if (!e.isIntersecting) continue;
      observer.unobserve(e.target);
      waiting.set(e.target, e.target.sprite);
    }
    drawWaiting();
  }, { rootMargin: '200px' });

  async function drawWaiting() {
    if (drawing || waiting.size === 0) return;
    drawing = true;
    try {
      while (waiting.size) {
        const batch = [...waiting].slice(0, 64);
        for (const [canvas] of batch) waiting.delete(canvas);
        const records = await Promise.all(batch.map(async ([canvas, s], id) => ({
          id, bytes: new Uint8Array(await s.file.slice(s.offset, s.offset + s.length).arrayBuffer()) })));
        const { images } = await ask({ type: 'decode', records });
        for (const image of images) draw(batch[image.id][0], image);
      }
    } finally {
      drawing = false;
    }
  }

  function zoom() {
    return Number($('zoom').value);
  }

  function draw(canvas, image) {
    canvas.drawn = image;
    if (image.fault || !image.width || !image.height) {
      canvas.classList.add('broken');
      canvas.dataset.fault = String(image.fault);
      return;
    }
    canvas.width = image.width;
    canvas.height = image.height;
    const rgba = new ImageData(image.width, image.height);
    const pal = palettes.subarray(canvas.sprite.palette * 768, canvas.sprite.palette * 768 + 768);
    for (let i = 0; i < image.pixels.length; ++i) {
      const c = image.pixels[i];
      if (c === 0) continue; // transparent
      rgba.data[4 * i] = pal[3 * c];
      rgba.data[4 * i + 1] = pal[3 * c + 1];
      rgba.data[4 * i + 2] = pal[3 * c + 2];
      rgba.data[4 * i + 3] = 255;
    }
    canvas.getContext('2d').putImageData(rgba, 0, 0);
    sizeCanvas(canvas);
    canvas.dataset.drawn = 'true';
  }

  function sizeCanvas(canvas) {
    if (!canvas.drawn || canvas.drawn.fault) return;
    canvas.style.width = canvas.drawn.width * zoom() + 'px';
    canvas.style.height = canvas.drawn.height * zoom() + 'px';
  }

  $('gallery').addEventListener('keydown', (e) => {
    const all = [...document.querySelectorAll('#gallery canvas')];
    const at = all.indexOf(document.activeElement);
    if (at < 0) return;
    const step = { ArrowRight: 1, ArrowDown: 10, ArrowLeft: -1, ArrowUp: -10, Home: -all.length, End: all.length }[e.key];
    if (!step) return;
    e.preventDefault();
    const next = all[Math.max(0, Math.min(all.length - 1, at + step))];
    all[at].tabIndex = -1;
    next.tabIndex = 0;
    next.focus();
  });

  for (const type of ['focusin', 'mouseover']) {
    $('gallery').addEventListener(type, (e) => {
      if (e.target.matches('canvas')) $('sprite-info').textContent = e.target.getAttribute('aria-label') + '.';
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

  function renderGallery(blocks) {
    const gallery = $('gallery');
    waiting.clear();
    observer.disconnect();
    blockObserver.disconnect();
    gallery.replaceChildren();
    for (const b of blocks) {
      const section = document.createElement('section');
      const h = document.createElement('h3');
      h.textContent = b.file.name + ', block ' + (b.index + 1) + ': ' + b.base_name + '.grf, ' + CLIMATES[b.climate];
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

  function fillBlock(section) {
    const b = section.block;
    const grid = section.querySelector('.sprites');
    const gallery = $('gallery');
    for (const [number, target, offset, length] of b.list) {
      const canvas = document.createElement('canvas');
      canvas.width = 1;
      canvas.height = 1;
      // One stop for the Tab key; the arrow keys go from sprite to sprite.
      canvas.tabIndex = gallery.querySelector('canvas') ? -1 : 0;
      const label = 'Sprite ' + target + ' in the game (' + number + ' in ' + b.base_name + '.grf)';
      canvas.title = label;
      canvas.setAttribute('role', 'img');
      canvas.setAttribute('aria-label', label);
      canvas.dataset.target = String(target);
      canvas.sprite = { file: b.file, offset, length, palette: b.palette };
      grid.append(canvas);
      observer.observe(canvas);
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
    if (m.block) what += ', block ' + (m.block.index + 1) + ' (' + m.block.base_name + '.grf)';
    progressText.textContent = what;
  }

  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    if (current) return;
    if (chosen.length === 0) {
      $('files-note').textContent = 'Choose at least one patch file (.grd or .exe) first.';
      fileInput.focus();
      return;
    }
    if (!chosenGrfid()) {
      $('advanced').open = true;
      $('first').focus();
      return;
    }
    if (!previewed) {
      progressText.textContent = 'Reading the patch…';
      await makePreview().catch((err) => showPreviewError(err));
      if (!previewed) return;
    }
    convert(previewed);
  });

  function convert(plan) {
    for (const u of urls) URL.revokeObjectURL(u);
    urls = [];
    const perRun = plan.mode === 'list' ? 1 : 2; // read, then written
    const units = plan.blocks.reduce((n, b) => n + b.sprites * perRun, 0);
    const results = [];
    current = { plan, units, unitsBefore: 0, shown: 0, results, next: 0, logSoFar: [] };
    result.hidden = true;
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
    return 'on Linux: ~/.local/share/openttd/newgrf';
  }

  async function finish(results, stopped) {
    const plan = current.plan;
    current = null;
    setRunning(false);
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
    for (const f of plan.found) {
      const li = document.createElement('li');
      const run = results.find((r) => r.run.inputs.includes(f));
      const problems = [...f.problems, ...(run ? (run.problems || []).filter((p) => !f.problems.some((q) => q.kind === p.kind && q.block === p.block)) : [])];
      let words;
      if (!f.usable) words = f.file.name + ' ' + problemWords(f.problems[0] || { text: 'could not be used.' });
      else if (!run) words = f.file.name + ': not converted' + (stopped ? ' (stopped).' : '.');
      else if (problems.length) words = f.file.name + ': ' + problems.map((p) => problemWords(p)).join(' ');
      else words = f.file.name + ': converted.';
      li.textContent = words;
      li.className = !f.usable || problems.length ? 'bad' : 'ok';
      outcomes.append(li);
    }

    const usedAll = plan.found.every((f) => f.usable) && results.every((r) => r.status === 1);
    const outcome = $('outcome');
    const head = document.createElement('strong');
    let said;
    if (stopped && stopped.kind === 'Stopped') {
      head.textContent = 'Stopped.';
      said = outputs.length ? ' The files made before can still be saved below.' : ' Nothing was made.';
    } else if (stopped) {
      head.textContent = 'Failed.';
      said = ' The converter stopped unexpectedly: ' + stopped.message +
        (results.some((r) => r.memoryFull) ? ' The browser gave this page no more memory: convert fewer files at a time, or use the console version.' : '');
    } else if (plan.mode === 'list') {
      head.textContent = usedAll ? 'Done.' : 'Done, with problems.';
      said = ' The sprites of every block are listed in the converter\'s log below.';
    } else if (outputs.length) {
      head.textContent = usedAll ? 'Done.' : 'Done, with problems.';
      said = ' ' + (outputs.length === 1 ? '1 file' : outputs.length + ' files') + ' to save below.';
    } else {
      head.textContent = 'Failed.';
      said = ' No file was made.';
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
      // saved; '#' keeps the link a link until then.
      a.href = '#';
      const ready = () => {
        if (a.href.endsWith('#')) {
          const url = URL.createObjectURL(fileBlob(o));
          urls.push(url);
          a.href = url;
        }
      };
      for (const on of ['pointerenter', 'focus', 'click']) a.addEventListener(on, ready);
      a.download = o.name;
      a.textContent = o.name;
      a.dataset.size = String(o.size);
      if (o.grfid) a.dataset.grfid = o.grfid;
      const block = plan.blocks.find((b) => b.output === o.name);
      const about = document.createElement('span');
      about.className = 'size';
      about.textContent = formatSize(o.size) + (block && plan.mode === 'block' ? ', for ' + CLIMATES[block.climate] : plan.mode === 'one' ? ', for all climates' : '') +
        (o.grfid ? ', ID ' + spaced(o.grfid) : '');
      li.append(a, ' ', about);
      list.append(li);
    }
    makeZip(outputs);
    $('howto').hidden = outputs.length === 0;
    $('folder').textContent = folderForThisSystem() + '.';
    const climates = new Set(plan.blocks.map((b) => b.climate));
    $('climates').textContent = plan.mode === 'block' && climates.size > 1
      ? 'Each file only changes games of its climate; adding them all does no harm.'
      : '';
    result.hidden = false;
    $('result-heading').focus();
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

  // Every file in one zip, stored as it is (GRF sprites are compressed
  // already), for saving with one click.
  // Made when asked for, not with every result.
  let zipOutputs = [];
  function makeZip(outputs) {
    zipOutputs = outputs;
    $('zip').hidden = outputs.length < 2;
  }
  $('zip').addEventListener('click', async () => {
    const entries = {};
    for (const o of zipOutputs) entries[o.name] = [fileBytes(o), { level: 0 }];
    const url = URL.createObjectURL(new Blob([fflate.zipSync(entries)], { type: 'application/zip' }));
    urls.push(url);
    const a = document.createElement('a');
    a.href = url;
    a.download = 'diffweld-files.zip';
    document.body.append(a);
    a.click();
    a.remove();
  });

  // ---- start ------------------------------------------------------------------

  for (const r of form.mode) r.addEventListener('change', () => {
    $('grfid-set').disabled = modeValue() === 'list';
    $('identity-set').disabled = modeValue() === 'list';
    schedulePreview();
  });
  for (const id of ['name', 'description', 'nomap']) $(id).addEventListener('change', schedulePreview);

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
