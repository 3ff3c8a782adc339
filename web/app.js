// The page: gathers the files and options into the tool's command line, runs
// it in a worker (worker.js) and shows what came of it.
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);
  const form = $('form');
  const fileInput = $('files');
  const drop = $('drop');
  const convertButton = $('convert');
  const stopButton = $('stop');
  const progress = $('progress');
  const progressText = $('progress-text');
  const result = $('result');
  // The tool's own facts (its temporary file, its identity defaults), from
  // the worker once it has the tool loaded.
  let facts = null;

  let chosen = []; // File objects, in the order they go on the command line
  let worker = null;
  let urls = []; // object URLs of the last result, released before the next run

  // ---- files ---------------------------------------------------------------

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
    return (v < 10 ? v.toFixed(1) : Math.round(v)) + ' ' + units[u] + ' (' + exact + ')';
  }

  function addFiles(list) {
    const notes = [];
    for (const f of list) {
      if (/\.grf$/i.test(f.name)) {
        // The tool would take it as the name of its output, not as an input.
        notes.push(f.name + ' is a GRF file, which is what diffweld writes, not what it reads: left out.');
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
    renderChosen();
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
        renderChosen();
        (list.querySelectorAll('button')[Math.min(i, chosen.length - 1)] || fileInput).focus();
      });
      li.append(name, size, remove);
      list.append(li);
    });
  }

  fileInput.addEventListener('change', () => {
    addFiles(fileInput.files);
    // Choosing the same file again must fire another change.
    fileInput.value = '';
  });
  for (const type of ['dragenter', 'dragover']) {
    drop.addEventListener(type, (e) => {
      e.preventDefault();
      drop.classList.add('over');
    });
  }
  for (const type of ['dragleave', 'drop']) drop.addEventListener(type, () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    addFiles(e.dataTransfer.files);
  });
  // A file dropped beside the zone must not make the browser leave the page.
  window.addEventListener('dragover', (e) => e.preventDefault());
  window.addEventListener('drop', (e) => e.preventDefault());

  // ---- GRFID preview -------------------------------------------------------

  function hex(b) {
    return b.toString(16).toUpperCase().padStart(2, '0');
  }

  // The numbers are read by the tool itself (in the worker), so the preview
  // shows what it will write. Answers to earlier questions are dropped.
  let grfidAsked = 0;
  function updateGrfid() {
    if (!worker) return;
    worker.postMessage({ type: 'grfid-bytes', seq: ++grfidAsked, first: $('first').value, second: $('second').value });
  }

  function showGrfid({ seq, first, second }) {
    if (seq !== grfidAsked) return;
    const show = $('grfid-show');
    const initials = new TextEncoder().encode($('initials').value);
    if (initials.length < 2 || first < 0 || second < 0) {
      show.textContent = 'Enter two initials and two numbers (decimal, or hex as 0x12).';
      show.className = 'grfid bad';
      return;
    }
    const bytes = [initials[0], initials[1], first, second];
    const perBlock = form.mode.value === 'block';
    show.textContent =
      'GRFID: ' + bytes.map(hex).join(' ') + (perBlock ? ' (the last byte counts up for each further block)' : '');
    show.className = 'grfid';
  }
  for (const id of ['initials', 'first', 'second']) $(id).addEventListener('input', updateGrfid);

  // ---- the command line ----------------------------------------------------

  function fileArgument(name) {
    // The tool takes a leading "-" as options and skips leading spaces.
    return /^[-\s]/.test(name) ? './' + name : name;
  }

  function commandLine() {
    const args = [];
    const mode = form.mode.value;
    if (mode === 'one') args.push('-1');
    if (mode === 'list') args.push('-s');
    if ($('nomap').checked) args.push('-D');
    if (mode !== 'list') {
      args.push('-g', $('initials').value, $('first').value, $('second').value);
      const name = $('name').value;
      const description = $('description').value;
      if (name !== facts.name || description !== facts.description) args.push('-i', name, description);
    }
    for (const f of chosen) args.push(fileArgument(f.name));
    return args;
  }

  function shellQuote(a) {
    return /^[\w@%+=:,./-]+$/.test(a) ? a : "'" + a.replace(/'/g, "'\\''") + "'";
  }

  // The mode radios switch off what does not apply to listing.
  function updateMode() {
    const listing = form.mode.value === 'list';
    $('grfid-set').disabled = listing;
    $('identity-set').disabled = listing;
    updateGrfid();
  }
  for (const r of form.mode) r.addEventListener('change', updateMode);

  // ---- running -------------------------------------------------------------

  function setRunning(running) {
    convertButton.disabled = running;
    stopButton.hidden = !running;
    progress.hidden = !running;
    if (!running) progressText.textContent = '';
    form.setAttribute('aria-busy', running ? 'true' : 'false');
  }

  // The worker runs the tool; it is started at once, so that the tool's
  // facts and its reading of numbers are at hand before the first run.
  function startWorker() {
    try {
      worker = new Worker('worker.js');
    } catch (e) {
      // Browsers refuse workers to pages opened from disk (file://).
      unavailable('This page must be opened from a web server, not from a file on disk: ' +
        'see the README for the one command that serves it.');
      return false;
    }
    worker.onmessage = (e) => {
      const m = e.data;
      if (m.type === 'progress') showProgress(m);
      else if (m.type === 'facts') takeFacts(m.facts);
      else if (m.type === 'grfid-bytes') showGrfid(m);
      else if (m.type === 'unavailable') unavailable('The converter could not be loaded: ' + m.stopped.message);
      else finish(m);
    };
    worker.onerror = (e) => {
      e.preventDefault();
      worker = null;
      if (!current) {
        unavailable('The converter could not be loaded: ' + (e.message || 'the worker failed'));
        return;
      }
      finish({ status: null, stopped: { kind: 'Error', message: e.message || 'the worker failed' }, outputs: [], problems: [], log: new Blob([]), logText: '' });
    };
    worker.postMessage({ type: 'facts' });
    return true;
  }

  function takeFacts(f) {
    const first = !facts;
    facts = f;
    if (first && $('description').value === '') $('description').value = facts.description;
    convertButton.disabled = !!current;
    document.body.dataset.ready = 'true';
    updateGrfid();
  }

  function unavailable(message) {
    convertButton.disabled = true;
    $('files-note').textContent = message;
    document.body.dataset.ready = 'failed';
  }

  function showProgress({ input, phase, percent, block }) {
    if (typeof percent === 'number') progress.value = percent;
    let what = input;
    if (block) what += ', block ' + (block.index + 1) + ' (made from ' + block.base_name + '.grf)';
    progressText.textContent = what + (phase === 'reading' ? ': reading' : phase === 'writing' ? ': writing' : '');
  }

  let current = null; // the run in progress: its arguments and mode

  form.addEventListener('submit', (e) => {
    e.preventDefault();
    if (current) return;
    if (chosen.length === 0) {
      $('files-note').textContent = 'Choose at least one .grd or .exe file first.';
      fileInput.focus();
      return;
    }
    if (form.mode.value !== 'list' && !form.reportValidity()) return;
    for (const u of urls) URL.revokeObjectURL(u);
    urls = [];
    const args = commandLine();
    current = { args, mode: form.mode.value };
    $('command').textContent = 'diffweld ' + args.map(shellQuote).join(' ');
    $('outcome').textContent = 'Converting…';
    $('outcome').className = 'outcome';
    $('downloads').replaceChildren();
    $('log').textContent = '';
    $('log-link').removeAttribute('href');
    $('log-link').hidden = true;
    result.removeAttribute('data-status');
    result.removeAttribute('data-state');
    result.hidden = false;
    progress.removeAttribute('value');
    setRunning(true);
    if (!worker && !startWorker()) return;
    worker.postMessage({ type: 'convert', files: chosen.slice(), args });
  });

  stopButton.addEventListener('click', () => {
    if (!current) return;
    worker.terminate();
    worker = null;
    finish({ status: null, stopped: { kind: 'Stopped', message: '' }, outputs: [], problems: [], log: new Blob([]), logText: '' });
    startWorker();
  });

  // ---- the result ----------------------------------------------------------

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

  // What went wrong, as the tool tells it, with the input it is about.
  function faults(problems) {
    return problems.map((p) => (p.input && !p.text.includes(p.input) ? p.input + ': ' : '') + p.text);
  }

  function explainStop(stopped) {
    if (stopped.kind === 'Stopped') return 'The conversion was stopped before its end: nothing is offered.';
    const m = stopped.message;
    if (stopped.kind === 'RangeError' || /memory|allocation|Array buffer/i.test(m))
      return 'The browser gave this page no more memory (' + m + '). Convert fewer files at a time, or use the console version.';
    return 'The converter stopped unexpectedly: ' + m;
  }

  function finish(r) {
    const run = current;
    current = null;
    setRunning(false);
    if (!run) return;
    const text = asTerminal(r.logText || '');
    $('log').textContent = text;
    const logUrl = URL.createObjectURL(r.log);
    urls.push(logUrl);
    $('log-link').href = logUrl;
    $('log-link').hidden = false;

    const outcome = $('outcome');
    const outputs = r.outputs || [];
    const written = outputs.reduce((n, o) => n + o.size, 0);
    const problems = faults(r.problems || []);
    let ok = false;
    let said = [];
    if (r.stopped) {
      said = [explainStop(r.stopped)];
    } else if (r.status === 2) {
      said = ['The tool found no input file to read.'];
    } else if (r.status === 0) {
      said.push(problems.length ? 'The tool said: ' + problems.map((p) => '“' + p + '”').join(', ') : 'The tool gave no reason: see its log.');
      if (r.memoryFull)
        said.push('This page keeps the files it writes in memory until you save them, and the browser would give it no more: ' +
          'convert fewer files at a time, or use the console version.');
      said.push(outputs.length ? 'What it wrote before that can still be saved below.' : 'Nothing was written.');
    } else if (run.mode === 'list') {
      ok = true;
      said = ['The sprites of every block are listed in the log; nothing was written.'];
    } else if (outputs.length) {
      ok = true;
      said = [(outputs.length === 1 ? '1 GRF file, ' : outputs.length + ' GRF files, ') + formatSize(written) +
        (outputs.length === 1 ? ': save it below.' : ' in all: save them below.')];
    } else {
      ok = true;
      said = ['Nothing was written: the patch holds no sprites, or the tool only showed its usage text.'];
    }
    const head = document.createElement('strong');
    head.textContent = r.stopped && r.stopped.kind === 'Stopped' ? 'Stopped.' : ok ? 'Done.' : 'Failed.';
    outcome.replaceChildren(head, said.join(' '));
    outcome.className = 'outcome ' + (ok ? 'ok' : 'bad');
    result.dataset.state = ok ? 'done' : 'failed';
    result.dataset.times = JSON.stringify(r.times || {});
    result.dataset.status = r.status === null || r.status === undefined ? 'none' : String(r.status);

    // What went wrong hides no file: whatever the tool wrote can be saved.
    const list = $('downloads');
    list.replaceChildren();
    for (const o of r.stopped ? [] : outputs) {
      const url = URL.createObjectURL(o.blob);
      urls.push(url);
      const li = document.createElement('li');
      const a = document.createElement('a');
      a.href = url;
      a.download = o.name;
      a.textContent = o.name;
      a.dataset.size = String(o.size);
      const size = document.createElement('span');
      size.className = 'size';
      size.textContent = formatSize(o.size);
      li.append(a, size);
      list.append(li);
    }
    $('result-heading').focus();
  }

  convertButton.disabled = true;
  startWorker();
  updateMode();
})();
