// The result of a conversion on the page: what became of each input, the
// files to save (each through its own link, or all in a .tar or a zip),
// the commands that make the same files and the tool's log. Used by app.js.
import * as words from './words.js';
import * as plans from './plan.js';
import { t } from './lang.js';
import { tarFiles } from './tar.js';

const $ = (id) => document.getElementById(id);

// Where the files go: this computer's newgrf folder; from a phone or
// tablet, a computer's, the folders of all three in the list below.
function showFolder() {
  const system = words.systemOf(navigator);
  const handheld = system === 'handheld';
  $('copy-here').hidden = handheld;
  $('copy-there').hidden = !handheld;
  $('folders-title').textContent = t(handheld ? 'folders_each_computer' : 'folders_other_systems');
  $('folder').textContent = handheld ? '' : words.folderWords(system) + '.';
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

function saveUrl(url, name) {
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
}

// Every input: what became of it, and what the tool noted. What the
// player has to act on or read comes first, right under the heading (on a
// phone, the list of good lines would push it out of sight): inputs with
// problems, then the notes, then the inputs that came out well. Returns
// whether every input came out well.
function showOutcomes(plan, results, stopped) {
  const line = (text, className) => {
    const li = document.createElement('li');
    li.textContent = text;
    li.className = className;
    return li;
  };
  const bad = [];
  const good = [];
  for (const f of plan.found) {
    const said = plans.inputOutcome(f, results, stopped, plan.mode);
    (said.ok ? good : bad).push(line(said.text, said.ok ? 'ok' : 'bad'));
  }
  const notes = [];
  for (const r of results)
    for (const n of r.notes || []) {
      const said = words.noteWords(n);
      if (said) notes.push(line(said.text, said.bad ? 'bad note' : 'note'));
    }
  $('outcomes').replaceChildren(...bad, ...notes, ...good);
  return bad.length === 0;
}

function showOverall(said) {
  const head = document.createElement('strong');
  head.textContent = said.head;
  $('outcome').replaceChildren(head, said.said);
  $('outcome').className = 'outcome ' + (said.state === 'notes' ? 'note' : said.ok ? 'ok' : 'bad');
  $('result').dataset.state = said.state;
}

function makeResult() {
  // What the result on screen holds: the object URLs made for it (released
  // with it), the files "Save all" saves and under what name, and how to
  // show its log once asked.
  const shown = { urls: [], savable: [], saveName: 'patch', showLog: null };

  function saveBlob(blob, name) {
    const url = URL.createObjectURL(blob);
    shown.urls.push(url);
    saveUrl(url, name);
  }

  // The result on screen no longer matches the fields: it goes, and so do
  // its files.
  function hide() {
    const result = $('result');
    if (result.hidden && !shown.urls.length) return;
    result.hidden = true;
    delete result.dataset.state;
    $('downloads').replaceChildren();
    $('outcomes').replaceChildren();
    shown.savable = [];
    for (const u of shown.urls) URL.revokeObjectURL(u);
    shown.urls = [];
  }

  // The log is shown when its disclosure is opened: a large patch's log
  // holds megabytes of progress bar.
  function showLogLink(results, stopped) {
    const logs = [...results.map((r) => r.log || new Blob([])), ...(stopped && stopped.partial ? [stopped.partial] : [])];
    const logUrl = URL.createObjectURL(new Blob(logs, { type: 'text/plain' }));
    shown.urls.push(logUrl);
    $('log-link').href = logUrl;
    $('log').textContent = '';
    shown.showLog = async () => {
      shown.showLog = null;
      const texts = await Promise.all(logs.map((b) => b.text()));
      $('log').textContent = texts.map(plans.asTerminal).join('\n');
      $('log').dataset.shown = 'yes';
    };
    delete $('log').dataset.shown;
    if ($('log-box').open) shown.showLog();
  }

  // A link that saves file `o`. Its Blob and address are made when it is
  // about to be saved; '#' keeps the link a link until then, and a click
  // that comes first saves it all the same.
  function fileLink(o) {
    const a = document.createElement('a');
    a.href = '#';
    const ready = () => {
      if (a.href.endsWith('#')) {
        const url = URL.createObjectURL(fileBlob(o));
        shown.urls.push(url);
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
    return a;
  }

  function showDownloads(plan, outputs) {
    const list = $('downloads');
    list.replaceChildren();
    for (const o of outputs) {
      const li = document.createElement('li');
      const about = document.createElement('span');
      about.className = 'size';
      about.textContent = plans.outputAbout(o, plan);
      li.append(fileLink(o), ' ', about);
      list.append(li);
    }
    shown.savable = outputs;
    shown.saveName = plans.patchName(plan);
    $('save-all').hidden = outputs.length === 0;
    $('zip').hidden = outputs.length < 2;
    $('howto').hidden = outputs.length === 0;
    showFolder();
    const climates = new Set(plan.blocks.map((b) => b.climate));
    $('climates').textContent = plan.mode === 'block' && climates.size > 1 ? t('howto_climates') : '';
  }

  // The runs' answers (`results`, each with its run) for `plan`;
  // `stopped`: why the conversion ended early, or null.
  function show(plan, results, stopped) {
    const result = $('result');
    shown.last = { plan, results, stopped };
    $('commands').textContent = plans.commandsOf(plan);
    showLogLink(results, stopped);
    result.dataset.runs = JSON.stringify(plan.runs.map((r) => ({ args: r.args, door: !!r.door, files: r.inputs.map((f) => f.file.name) })));
    // Where the time of each run went, for bench/web_big_input.js.
    result.dataset.times = JSON.stringify(results.map((r) => r.times || null));
    result.dataset.statuses = JSON.stringify(plans.statusesOf(results));
    const outputs = plans.outputsOf(results);
    const allWell = showOutcomes(plan, results, stopped);
    showOverall(plans.overall(plan, results, stopped, outputs, allWell));
    showDownloads(plan, outputs);
    result.hidden = false;
    $('result-heading').focus({ preventScroll: true });
    result.scrollIntoView({ block: 'start' });
  }

  // The result on screen in the language just picked; its links stay.
  function relabel() {
    if ($('result').hidden || !shown.last) return;
    const { plan, results, stopped } = shown.last;
    $('commands').textContent = plans.commandsOf(plan);
    const outputs = plans.outputsOf(results);
    showOverall(plans.overall(plan, results, stopped, outputs, showOutcomes(plan, results, stopped)));
    const links = [...$('downloads').querySelectorAll('li')];
    links.forEach((li, i) => (li.querySelector('.size').textContent = plans.outputAbout(outputs[i], plan)));
    showFolder();
    const climates = new Set(plan.blocks.map((b) => b.climate));
    $('climates').textContent = plan.mode === 'block' && climates.size > 1 ? t('howto_climates') : '';
  }

  $('log-box').addEventListener('toggle', () => {
    if ($('log-box').open && shown.showLog) shown.showLog();
  });
  // Every file in one archive, for saving with one click: a .tar that
  // OpenTTD reads as it is from its newgrf folder, or a zip (stored as it
  // is: GRF sprites are compressed already). Made when asked for.
  $('tar').addEventListener('click', () => {
    const pieces = tarFiles(shown.saveName, shown.savable.map((o) => ({ name: o.name, pieces: filePieces(o) })));
    saveBlob(new Blob(pieces, { type: 'application/x-tar' }), shown.saveName + '.tar');
  });
  $('zip').addEventListener('click', () => {
    const entries = {};
    for (const o of shown.savable) entries[o.name] = [fileBytes(o), { level: 0 }];
    saveBlob(new Blob([fflate.zipSync(entries)], { type: 'application/zip' }), shown.saveName + '.zip');
  });
  return { show, hide, relabel };
}

export { makeResult, saveUrl };
