// The page: takes the chosen patch files, shows what they change (read by the
// tool's own reader in the worker, every sprite drawn as the game draws it;
// gallery.js), plans the tool's runs (plan.js), runs them in the worker
// (client.js, worker.js) and offers what came of it (result.js). The
// page's one module script: it imports the rest.
import * as words from './words.js';
import * as plans from './plan.js';
import * as lang from './lang.js';
import { makeClient } from './client.js';
import { makeResult } from './result.js';
import * as baseSet from './baseset.js';
import { makeGallery } from './gallery.js';

(() => {
  const $ = (id) => document.getElementById(id);
  const form = $('form');
  const fileInput = $('files');
  const convertButton = $('convert');
  const stopButton = $('stop');
  const progress = $('progress');
  const progressText = $('progress-text');

  const t = lang.t;

  // A line the page says in `el`, said again in another language when the
  // player picks one: `said()` gives its text.
  function say(el, said) {
    el.said = said;
    el.textContent = said();
  }

  // Everything the parts of the page share.
  const state = {
    facts: null, // the tool's own facts (its temporary file, its identity defaults)
    palettes: null, // 4 x 768 bytes: DOS, Windows, DOS toyland, Windows toyland
    chosen: [], // File objects, in the order they were chosen
    grfs: [], // .grf files chosen to look at, in that order
    grfViews: new Map(), // each .grf file's index, once read
    blocksShown: [], // the patch's parts the gallery shows
    filesVersion: 0, // counts changes of the chosen files
    grfidEdited: false, // the ID fields were changed by hand
    typed: null, // the tool's reading of the ID fields, once answered
    previewed: null, // the plan of the fields as they were: what Convert will do
    previewing: 0, // counts previews: one outrun by another is not shown
    previewTimer: null,
    readingNow: null, // the file being read for the preview, for the line that says so
    converting: false, // Convert pressed, its plan being made
    current: null, // the conversion in progress
    baseSet: [], // the files of the player's base set kept in this browser
  };

  const client = makeClient({
    progress: showProgress,
    reading: readingProgress,
    done: (m) => {
      if (!state.current) return false;
      runDone(m);
      return true;
    },
    unavailable,
  });
  const gallery = makeGallery(client.ask, () => state.palettes, () => state.baseSet);
  const result = makeResult();

  function unavailable(message) {
    convertButton.disabled = true;
    say($('files-note'), typeof message === 'function' ? message : () => message);
    document.body.dataset.ready = 'failed';
  }

  // ---- files ----------------------------------------------------------------

  function addFiles(list) {
    const notes = [];
    let grfs = false;
    for (const f of list) {
      // A .grf is shown as it is: OpenTTD loads it without converting.
      const into = /\.grf$/i.test(f.name) ? state.grfs : state.chosen;
      grfs = grfs || into === state.grfs;
      const same = into.findIndex((c) => c.name === f.name);
      if (same >= 0) {
        into[same] = f;
        notes.push(['chosen_twice', { file: f.name }]);
      } else {
        into.push(f);
      }
    }
    if (grfs) notes.push(['grf_as_is']);
    say($('files-note'), () => notes.map(([key, params]) => t(key, params)).join(' '));
    filesChanged();
  }

  function chosenItem(f, i, list, from) {
    const li = document.createElement('li');
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = f.name;
    const size = document.createElement('span');
    size.className = 'size';
    size.textContent = plans.formatSize(f.size);
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.textContent = t('remove');
    remove.setAttribute('aria-label', t('remove_file', { file: f.name }));
    remove.addEventListener('click', () => {
      const at = [...list.querySelectorAll('button')].indexOf(remove);
      from.splice(i, 1);
      filesChanged();
      (list.querySelectorAll('button')[Math.min(at, state.chosen.length + state.grfs.length - 1)] || fileInput).focus();
    });
    li.append(name, size, remove);
    return li;
  }

  function renderChosen() {
    const list = $('chosen');
    list.replaceChildren(...state.chosen.map((f, i) => chosenItem(f, i, list, state.chosen)),
      ...state.grfs.map((f, i) => chosenItem(f, i, list, state.grfs)));
    $('clear').hidden = state.chosen.length + state.grfs.length === 0;
  }

  function filesChanged() {
    ++state.filesVersion;
    renderChosen();
    // Files are read at once; typing waits for a pause (schedulePreview).
    result.hide();
    state.previewed = null;
    startPreview();
  }

  fileInput.addEventListener('change', () => {
    addFiles(fileInput.files);
    // Choosing the same file again must fire another change.
    fileInput.value = '';
  });
  $('clear').addEventListener('click', () => {
    state.chosen = [];
    state.grfs = [];
    say($('files-note'), () => '');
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

  // ---- settings -----------------------------------------------------------------

  const grfidFields = () => [$('initials').value, $('first').value, $('second').value];

  // The tool's reading of the ID fields (typed_grfid.h): the ID it writes,
  // or which field to mend and why. Asked again at every change.
  let typedAsked = 0;
  async function readTyped() {
    const mine = ++typedAsked;
    const answer = await client.ask({ type: 'grfid', fields: grfidFields() });
    if (mine === typedAsked) {
      state.typed = answer.typed;
      showGrfid();
    }
    return answer.typed;
  }

  function showGrfid() {
    const shown = plans.grfidShown(state.typed, plans.isDoor(settingsNow()));
    $('grfid-show').textContent = shown.text;
    $('grfid-show').className = shown.ok ? 'grfid' : 'grfid bad';
  }
  for (const id of ['initials', 'first', 'second']) {
    $(id).addEventListener('input', () => {
      state.grfidEdited = true;
      state.typed = null;
      settingsChanged();
      readTyped().catch(() => {});
    });
  }

  // Everything Convert depends on, read from the fields as they are now.
  function settingsNow() {
    return {
      files: state.chosen.slice(),
      filesVersion: state.filesVersion,
      mode: form.mode.value,
      grfid: grfidFields(),
      name: $('name').value,
      description: $('description').value,
      nomap: $('nomap').checked,
      palette: $('palette').checked,
      grfidEdited: state.grfidEdited,
    };
  }

  // Every change of files or settings: the result shown is no longer what
  // the page would make, and a new preview is due.
  function settingsChanged() {
    showGrfid();
    result.hide();
    schedulePreview();
  }

  for (const r of form.mode) r.addEventListener('change', () => {
    const listing = form.mode.value === 'list';
    $('grfid-set').disabled = listing;
    $('identity-set').disabled = listing;
    $('palette').disabled = listing;
    settingsChanged();
  });
  for (const id of ['name', 'description', 'nomap', 'palette']) $(id).addEventListener('input', settingsChanged);

  // ---- the preview -----------------------------------------------------------

  function schedulePreview() {
    clearTimeout(state.previewTimer);
    state.previewed = null;
    // What is shown, or being read, is of the settings before: not ready
    // until read again, and a preview under way is not to be shown.
    ++state.previewing;
    delete $('preview').dataset.ready;
    state.previewTimer = setTimeout(() => startPreview(), 150);
  }

  function startPreview() {
    clearTimeout(state.previewTimer);
    return makePreview().catch((e) => {
      say($('files-note'), () => t('patch_unreadable', { error: e.message }));
      return null;
    });
  }

  // The plan for the fields as they are now: the one made already, else a
  // new one (a preview under way for older fields is left to be outrun).
  async function planNow() {
    for (;;) {
      if (state.previewed && state.previewed.key === plans.keyOf(settingsNow())) return state.previewed;
      const plan = await startPreview();
      if (!plan) return null;
      if (plan.key === plans.keyOf(settingsNow())) return plan;
    }
  }

  // The ID fields take the tool's own rule (patch_id.h) until they are
  // changed by hand. False when outrun.
  async function fillPatchGrfid(files, mine) {
    if (state.grfidEdited) return true;
    const { grfid } = await client.ask({ type: 'patch_id', files });
    if (mine !== state.previewing) return false;
    [$('first').value, $('second').value] = plans.patchGrfidNumbers(grfid);
    await readTyped();
    showGrfid();
    return mine === state.previewing;
  }

  // The chosen files read as the run would read them: per part each on its
  // own (its IDs after the file before's, as the tool says), else all at
  // once, where a file the tool cannot read ends the run, so the rest are
  // read again without it. Null when outrun.
  async function readFiles(s, files, mine) {
    const found = new Map();
    let notes = [];
    const door = plans.isDoor(s);
    const read = async (toRead, next) => {
      state.readingNow = { file: toRead[0], parts: 0 };
      showReading();
      const args = [...plans.optionsFor(s, state.facts, next), ...toRead.map((f) => plans.fileArgument(f.name))];
      const answer = await client.ask({ type: 'preview', files: toRead, args, door });
      if (mine !== state.previewing) return null;
      notes = plans.readNotes(answer.events);
      return toRead.map((file) => ({ ...plans.readAnswer(file, answer.events), args }));
    };
    if (plans.eachOnItsOwn(s)) {
      let next = null;
      for (const file of files) {
        const [f] = (await read([file], next)) || [];
        if (!f) return null;
        found.set(file, f);
        if (f.usable && f.next) next = f.next;
      }
    } else {
      for (let toRead = files; toRead.length;) {
        const got = await read(toRead, null);
        if (!got) return null;
        for (const f of got) if (!found.has(f.file) || !f.usable) found.set(f.file, f);
        toRead = plans.toReadAgain(toRead, got, door);
      }
    }
    state.readingNow = null;
    say($('reading'), () => '');
    const all = files.map((file) => found.get(file));
    // Per part the runs are apart: the tool names their files so that no
    // two write one.
    let names = [];
    if (plans.eachOnItsOwn(s)) {
      names = (await client.ask({ type: 'part_names', inputs: plans.partsToName(all) })).names;
      if (mine !== state.previewing) return null;
    }
    return { found: all, notes, names };
  }

  async function makePreview() {
    const mine = ++state.previewing;
    state.previewed = null;
    delete $('preview').dataset.ready;
    if (!state.facts || state.chosen.length === 0) {
      say($('reading'), () => '');
      $('preview-list').replaceChildren();
      state.blocksShown = [];
      showGrfs(mine);
      return null;
    }
    const files = state.chosen.slice();
    if (!(await fillPatchGrfid(files, mine))) return null;
    const s = settingsNow();
    if (!plans.isDoor(s) && s.mode !== 'list') {
      const typed = state.typed || (await readTyped());
      if (mine !== state.previewing || !typed.ok) return null;
    }
    const read = await readFiles(s, files, mine);
    if (!read) return null;
    const plan = plans.makePlan(s, state.facts, read.found, read.notes, read.names);
    state.previewed = plan;
    renderPreview(plan);
    return plan;
  }

  function showReading() {
    if (!state.readingNow) return;
    const { file, parts } = state.readingNow;
    say($('reading'), () => (parts ? t('reading_part', { file: file.name, part: parts }) : t('reading', { file: file.name })));
  }
  function readingProgress(m) {
    if (!state.readingNow) return;
    state.readingNow.parts = m.parts;
    showReading();
  }

  function paragraph(text) {
    const note = document.createElement('p');
    note.className = 'bad';
    note.textContent = text;
    return note;
  }

  // One input as the preview shows it: its problems, then its parts.
  function previewSection(f, mode) {
    const section = document.createElement('div');
    section.className = 'input';
    const h = document.createElement('h3');
    h.textContent = f.file.name;
    section.append(h);
    for (const p of f.problems) section.append(paragraph(words.problemWords(f.file, p)));
    if (f.usable) {
      const ul = document.createElement('ul');
      for (const b of f.blocks) {
        const li = document.createElement('li');
        li.textContent = words.blockWords(b, mode);
        ul.append(li);
      }
      section.append(ul);
    }
    return section;
  }

  function renderPreview(plan) {
    const list = $('preview-list');
    list.replaceChildren(...plan.found.map((f) => previewSection(f, plan.mode)));
    for (const mixed of plans.mixedPalettes(plan)) list.append(paragraph(mixed));
    state.blocksShown = plan.blocks;
    showGrfs(state.previewing);
  }

  // The .grf files chosen, each read by the tool's own reader once, then
  // shown after the patch's parts: what they say of themselves, and every
  // sprite.
  async function showGrfs(mine, patches = state.chosen.length > 0) {
    for (const file of state.grfs) {
      if (state.grfViews.has(file)) continue;
      try {
        const { index } = await client.ask({ type: 'grf_index', file });
        state.grfViews.set(file, { file, index });
      } catch (e) {
        state.grfViews.set(file, { file, index: null, failed: e.message });
      }
      if (mine !== state.previewing) return;
    }
    const views = state.grfs.map((f) => state.grfViews.get(f));
    const list = $('preview-list');
    for (const v of views) {
      const section = document.createElement('div');
      section.className = 'input grf';
      const h = document.createElement('h3');
      h.textContent = v.file.name;
      const p = document.createElement('p');
      // The tool could not read the file at all: as for a patch it could not read.
      const unread = v.index && v.index.fault === 'read_failed' && !v.index.entries.length;
      p.textContent = !v.index ? t('grf_unreadable', { file: v.file.name, error: v.failed })
        : unread ? t('problem_unreadable', { file: v.file.name, error: t('an_error') }) : words.grfWords(v.index);
      if (!v.index || v.index.fault !== 'none') p.className = 'bad';
      section.append(h, p);
      list.append(section);
    }
    gallery.render(state.blocksShown, views.filter((v) => v.index));
    const any = patches || views.length > 0;
    $('preview').hidden = !any;
    if (any) $('preview').dataset.ready = 'true';
  }

  // ---- converting ----------------------------------------------------------------

  function updateConvert() {
    convertButton.disabled = !!state.current || !state.facts;
  }

  function setRunning(running) {
    stopButton.hidden = !running;
    progress.hidden = !running;
    if (!running) say(progressText, () => '');
    form.setAttribute('aria-busy', running ? 'true' : 'false');
    updateConvert();
  }

  function showProgress(m) {
    const current = state.current;
    if (!current) return;
    if (m.log && m.log.length) current.logSoFar.push(m.log);
    // One bar for the whole conversion, which never goes back.
    const done = current.unitsBefore + (m.units || 0);
    current.shown = Math.max(current.shown, Math.min(100, Math.floor((100 * done) / Math.max(1, current.units))));
    progress.value = current.shown;
    const what = m.input || '';
    const part = m.block && m.block.index + 1;
    say(progressText, () => (part ? t('progress_part', { file: what, part }) : what));
  }

  // Whether Convert may go on: files chosen and the ID valid; else the
  // field to fix has the focus.
  async function readyToConvert() {
    if (state.chosen.length === 0) {
      say($('files-note'), () => t('choose_first'));
      fileInput.focus();
      return false;
    }
    const s = settingsNow();
    if (plans.isDoor(s) || s.mode === 'list') return true;
    const typed = state.typed || (await readTyped());
    if (!typed.ok) {
      $('advanced').open = true;
      showGrfid();
      $(['initials', 'first', 'second'][typed.field]).focus();
      return false;
    }
    return true;
  }

  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    if (state.current || state.converting) return;
    // What runs is what the fields say now, even if typed a moment ago.
    state.converting = true;
    if (!(await readyToConvert())) {
      state.converting = false;
      return;
    }
    result.hide();
    say(progressText, () => t('reading_patch'));
    try {
      const plan = await planNow();
      if (plan) convert(plan);
      else say(progressText, () => '');
    } finally {
      state.converting = false;
    }
  });

  function startRun() {
    const run = state.current.plan.runs[state.current.next];
    return client.convert(run.inputs.map((f) => f.file), run.args, run.door);
  }

  function convert(plan) {
    state.current = { plan, units: plans.unitsOf(plan), unitsBefore: 0, shown: 0, results: [], next: 0, logSoFar: [] };
    progress.value = 0;
    setRunning(true);
    if (plan.runs.length === 0) return finish(null);
    startRun();
  }

  // A run's answer: the next run, or the end.
  function runDone(r) {
    const current = state.current;
    const run = current.plan.runs[current.next];
    current.logSoFar = [];
    current.results.push({ run, ...r });
    current.unitsBefore += plans.runUnits(current.plan, run);
    ++current.next;
    if (r.stopped || current.next >= current.plan.runs.length) return finish(r.stopped);
    startRun();
  }

  stopButton.addEventListener('click', () => {
    const current = state.current;
    if (!current) return;
    client.stop();
    // What the stopped run said so far stays in the log.
    const partial = new Blob(current.logSoFar);
    finish({ kind: 'Stopped', message: '', run: current.plan.runs[current.next], partial });
    client.start();
    // The preview's reading was cut off with the worker.
    if (!state.previewed) schedulePreview();
  });

  function finish(stopped) {
    const { plan, results } = state.current;
    state.current = null;
    setRunning(false);
    if (plans.keyOf(settingsNow()) !== plan.key) {
      // Files or settings changed while it ran: its files are not what
      // the page now shows.
      say(progressText, () => t('changed_while_converting'));
      return;
    }
    result.show(plan, results, stopped);
  }

  // ---- the base set --------------------------------------------------------------

  // `said`: what became of the files just given, as a message [key, params].
  async function showBaseSet(said = null) {
    let kept = [];
    try {
      kept = await baseSet.kept();
    } catch (e) {
      said = ['baseset_no_store', { error: e.message }];
    }
    state.baseSet = kept;
    const names = kept.map((f) => f.name).join(', ');
    say($('baseset-state'), () => (said ? t(...said) + ' ' : '') + (kept.length ? t('baseset_kept', { files: names }) : t('baseset_none')));
    $('baseset-forget').hidden = kept.length === 0;
    $('baseset').dataset.kept = String(kept.length);
    // The pictures shown are drawn again, beside the game's own or not.
    if (!$('preview').hidden) showGrfs(state.previewing);
  }

  // The files chosen, a .tar opened up; those the tool knows as files of a
  // base set are kept, each in place of the one kept before for its part.
  async function takeBaseSet(files) {
    const members = [];
    for (const f of files) {
      if (/\.tar$/i.test(f.name)) members.push(...(await baseSet.tarMembers(f)));
      else members.push({ name: f.name, blob: f });
    }
    const { roles } = await client.ask({ type: 'base_roles', names: members.map((m) => m.name) });
    const found = members.map((m, i) => ({ role: roles[i], name: m.name.replace(/^.*[/\\]/, ''), blob: m.blob })).filter((m) => m.role >= 0);
    if (!found.length)
      return showBaseSet(['baseset_not_one']);
    await baseSet.keep(found);
    const left = members.length - found.length;
    return showBaseSet(left ? ['baseset_not_needed', { files: members.filter((m, i) => roles[i] < 0).map((m) => m.name.replace(/^.*[/\\]/, '')).join(', ') }] : null);
  }

  for (const id of ['baseset-files', 'baseset-folder']) {
    $(id).addEventListener('change', () => {
      const files = [...$(id).files];
      $(id).value = '';
      takeBaseSet(files).catch((e) => showBaseSet(['baseset_not_kept', { error: e.message }]));
    });
  }
  $('baseset-forget').addEventListener('click', () => baseSet.forget().then(() => showBaseSet(['baseset_forgotten'])));

  // ---- start ------------------------------------------------------------------

  // Everything the page says, said again in the language just picked.
  function relabel() {
    renderChosen();
    showGrfid();
    for (const id of ['files-note', 'reading', 'baseset-state']) if ($(id).said) say($(id), $(id).said);
    if (progressText.said) say(progressText, progressText.said);
    if (state.previewed) renderPreview(state.previewed);
    else if (!$('preview').hidden && !state.chosen.length) showGrfs(state.previewing);
    result.relabel();
  }

  convertButton.disabled = true;
  // Kept for offline use after this first visit (not for a page opened from disk).
  if ('serviceWorker' in navigator && location.protocol !== 'file:')
    navigator.serviceWorker.register('sw.js').catch(() => {});
  // The page's words first (from disk, disk.js brings them), then the tool.
  lang.start().then(() => {
    lang.menu($('lang'), relabel);
    relabel();
    if (!client.start()) return;
    return Promise.all([client.ask({ type: 'facts' }), client.palettes()]).then(([answer, pal]) => {
      state.facts = answer.facts;
      state.palettes = new Uint8Array(pal);
      if ($('description').value === '') $('description').value = state.facts.description;
      document.body.dataset.ready = 'true';
      showGrfid();
      updateConvert();
      schedulePreview();
      showBaseSet();
    });
  }).catch((e) => unavailable(() => (lang.ready() ? t('not_loaded', { error: e.message }) : e.message)));
})();
