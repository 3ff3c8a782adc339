// What the page makes of its settings and of the tool's answers: the tool's
// arguments for each run (so that files made together never share an ID or
// a name, and one bad file never costs the others theirs), and what became
// of each input, in a player's words. Pure functions over plain records: no
// page, no worker. Used by the page's modules and by tests/web/plan_test.mjs.
import * as words from './words.js';
import * as lang from './lang.js';

const t = lang.t;

// ---- the ID in the game ---------------------------------------------------

// What the page shows under the ID fields. `typed`: the tool's reading of
// them ({ ok, grfid } or { ok: false, field, reason, ... }); `door`: the
// default, where the tool gives each patch an ID of its own.
function grfidShown(typed, door = false) {
  if (door) return { ok: true, text: t('id_door') };
  if (!typed) return { ok: false, text: '' };
  if (!typed.ok) return { ok: false, text: whyWords(typed) };
  return { ok: true, text: t('id_shown', { id: words.spaced(typed.grfid) }) };
}

// Why the tool turned a typed ID back (typed_grfid.h), in the page's
// language: the catalog has a message for each of its reasons, named
// after it, with the text typed and what -g would read it as.
function whyWords(typed) {
  return t('id_' + typed.reason, { text: typed.text, octal: typed.octal, range: t('id_range') });
}

// The two numbers of the ID the tool derives from the patch (eight hex
// digits), as the fields show them.
function patchGrfidNumbers(grfid) {
  return [String(parseInt(grfid.slice(4, 6), 16)), String(parseInt(grfid.slice(6, 8), 16))];
}

// ---- the tool's arguments ---------------------------------------------------

// Settings (see settingsNow in app.js) as a key: two plans of equal keys
// convert the same way.
function keyOf(s) {
  return JSON.stringify({ ...s, files: undefined });
}

function identityArgs(s, facts) {
  const args = [];
  if (s.nomap) args.push('-D');
  if (facts && (s.name !== facts.name || s.description !== facts.description)) args.push('-i', s.name, s.description);
  return args;
}

function fileArgument(name) {
  // The tool takes a leading "-" as options and skips leading spaces.
  return /^[-\s]/.test(name) ? './' + name : name;
}

// The page's default (one file for all climates, the palette marked, the
// ID not edited) is what files dropped on diffweld.exe get: the tool's
// own rule for the players' doors, which it runs itself from the patches'
// names and the settings the door keeps.
function isDoor(s) {
  return s.mode === 'one' && s.palette && !s.grfidEdited;
}

// The tool's options for the chosen mode, before the inputs' names: as a
// console user would type them. The preview reads the inputs with them
// (a listing's leaves out -s, which only stops the writing), so that it
// tells the names, IDs and sprites of the real run. `next`: per part, for
// a file after the first, where the tool said its IDs start (eight hex
// digits), so that no two files of the patch share one.
function optionsFor(s, facts, next = null) {
  const base = identityArgs(s, facts);
  if (s.mode === 'list' || isDoor(s)) return base;
  const numbers = next ? [String(parseInt(next.slice(4, 6), 16)), String(parseInt(next.slice(6, 8), 16))] : s.grfid.slice(1);
  const ids = ['-g', s.grfid[0], ...numbers];
  return [...(s.mode === 'one' ? ['-1'] : []), ...ids, ...(s.palette ? ['-p'] : []), ...base];
}

// Per part, each file is read and converted on its own, its IDs after
// those of the file before; else the files go into one run together.
function eachOnItsOwn(s) {
  return s.mode === 'block';
}

// ---- the plan ---------------------------------------------------------------

// What the tool's reading says of one input: its blocks (each with the
// sprites' places) and its problems. A file the tool cannot read as a
// patch at all, or of which no part is whole, gives nothing: it is left
// out of the run, and says why. `events`: the reading's, of every input.
function readAnswer(file, events) {
  const arg = fileArgument(file.name);
  const own = events.filter((e) => e.input === arg);
  const blocks = [];
  for (const e of own) {
    if (e.event !== 'block') continue;
    const list = own.find((x) => x.event === 'sprites' && x.index === e.index);
    blocks.push({ ...e, file, list: list ? list.sprites : [] });
  }
  const problems = own.filter((e) => e.event === 'problem');
  // A problem that ended the run: the tool could not read it as a patch.
  const unreadable = problems.some((p) => p.reach === 'run');
  const ended = events.find((e) => e.event === 'ended');
  return { file, blocks, problems, usable: !unreadable && blocks.length > 0, next: ended && ended.next_grfid };
}

// The files that still need reading after a reading of `files` ended at
// one the tool could not read (a run stops there, the door goes on): the
// rest of them, that one left out; none when all were read.
function toReadAgain(files, found, door) {
  if (door || found.every((f) => f.usable || !f.problems.some((p) => p.reach === 'run'))) return [];
  return files.filter((file) => found.find((f) => f.file === file).usable);
}

// Notes the reading told of the run as a whole (one file for all would
// hold blocks of both palettes).
function readNotes(events) {
  return events.filter((e) => e.event === 'palettes_mixed');
}

// Per part, one run per file, its files named as the tool says
// (`names`, each usable file's { output, files }): two files of one name
// but for the extension (arctic.grd, arctic.exe) would write the same
// files, and one of them is given a name of its own.
function runsOfEach(usable, names) {
  return usable.map((f, i) => {
    const named = names[i];
    f.blocks.forEach((b, k) => (b.output = named.files[k]));
    return { inputs: [f], args: named.output ? [...f.args, fileArgument(named.output)] : f.args.slice() };
  });
}

// What the tool is asked for per part: each usable file's name and its
// parts' indices.
function partsToName(found) {
  return found.filter((f) => f.usable).map((f) => ({ name: fileArgument(f.file.name), indices: f.blocks.map((b) => b.index) }));
}

// The runs of every usable file, as the console would be given them: the
// door's (each patch on its own, as when dropped on diffweld.exe
// together), per part one run per file as each was read, or the mode's
// options and every file.
function planRuns(found, s, facts, names) {
  const usable = found.filter((f) => f.usable);
  if (usable.length === 0) return [];
  if (eachOnItsOwn(s)) return runsOfEach(usable, names);
  const files = usable.map((f) => fileArgument(f.file.name));
  const options = optionsFor(s, facts);
  if (isDoor(s)) return [{ inputs: usable, args: [...options, ...files], door: true }];
  return [{ inputs: usable, args: [...(s.mode === 'list' ? ['-s'] : []), ...options, ...files] }];
}

// `found`: each chosen file as readAnswer tells it; `notes`: readNotes';
// `names`: per part, the tool's answer for partsToName.
function makePlan(s, facts, found, notes = [], names = []) {
  const runs = planRuns(found, s, facts, names);
  return { key: keyOf(s), settings: s, runs, found, notes, blocks: found.flatMap((f) => (f.usable ? f.blocks : [])), mode: s.mode, door: isDoor(s) };
}

// Sprites handled in all, each counted once as read and once as written
// (a listing only reads): the page's one bar for the whole conversion.
function unitsOf(plan, blocks = plan.blocks) {
  const perRun = plan.mode === 'list' ? 1 : 2;
  return blocks.reduce((n, b) => n + b.sprites * perRun, 0);
}
function runUnits(plan, run) {
  return unitsOf(plan, plan.blocks.filter((b) => run.inputs.some((f) => f.file === b.file)));
}

// Files that would hold parts drawn for both versions of the game, in
// words, as the tool's reading told them.
function mixedPalettes(plan) {
  const named = (list) => words.partsOfFiles(list.map((b) => ({ file: b.input.replace(/^\.\//, ''), index: b.index })));
  return plan.notes.map((n) => words.mixedWords(n.file, named(n.dos), named(n.windows)));
}

// ---- what came of it ----------------------------------------------------------

// What became of one input, in a player's words. `results`: the runs'
// answers ({ run, problems, ... }); `stopped`: why the conversion ended
// early, or null.
function inputOutcome(f, results, stopped, mode) {
  const arg = fileArgument(f.file.name);
  const run = results.find((r) => r.run.inputs.includes(f));
  const own = (list) => list.filter((p) => !p.input || p.input === arg);
  const problems = [...f.problems];
  if (run) for (const p of own(run.problems || [])) if (!problems.some((q) => q.kind === p.kind && q.block === p.block)) problems.push(p);
  if (!f.usable || problems.length) {
    const said = problems.map((p) => words.problemWords(f.file, p));
    return { ok: false, text: said.length ? said.join(' ') : t('outcome_unusable', { file: f.file.name }) };
  }
  if (!run) return { ok: false, text: t(stopped ? 'outcome_not_converted_stopped' : 'outcome_not_converted', { file: f.file.name }) };
  // Sprites the game has no place for (target null) and blocks of nothing
  // else go into no file.
  const kept = (b) => (b.list && b.list.length ? b.list.filter((s) => s[1] !== null).length : b.sprites);
  const sprites = f.blocks.reduce((n, b) => n + kept(b), 0);
  const noFile = (b) => (run.notes || []).some((n) => n.event === 'block_not_written' && n.input === arg && n.index === b.index);
  const into = [...new Set(f.blocks.filter((b) => !noFile(b)).map((b) => b.output))];
  if (mode === 'list') return { ok: true, text: t('outcome_listed', { file: f.file.name, sprites: words.count(sprites, 'n_sprites') }) };
  return { ok: true, text: t('outcome_converted', { file: f.file.name, sprites: words.count(sprites, 'n_sprites'), files: into.join(t('list_sep')) }) };
}

// The files the runs made, each with its run's buffers and notes; a
// stopped run's are no GRF files.
function outputsOf(results) {
  return results.flatMap((r) => (r.stopped ? [] : (r.outputs || []).map((o) => ({ ...o, buffers: r.buffers, notes: r.notes || [] }))));
}

// The conversion as a whole: its heading, what follows it, whether all
// went well, and the state the result is marked with ('done', 'notes',
// 'partial', 'failed', 'stopped'). `allWell`: every input's outcome was
// good; `outputs`: the files made.
function overall(plan, results, stopped, outputs, allWell) {
  const usedAll = allWell && results.every((r) => r.outcome === 'completed');
  const ok = usedAll && !stopped;
  // A run that went well may still have told something the player should
  // read: the heading says so, so that the notes below are not passed over.
  const notes = results.flatMap((r) => r.notes || []).filter((n) => words.noteWords(n)).length;
  const state = stopped && stopped.kind === 'Stopped' ? 'stopped' : ok ? (notes ? 'notes' : 'done') : outputs.length ? 'partial' : 'failed';
  const done = t(!usedAll ? 'head_done_problems' : notes === 1 ? 'head_done_note' : notes ? 'head_done_notes' : 'head_done');
  if (stopped && stopped.kind === 'Stopped')
    return { head: t('head_stopped'), said: ' ' + t(outputs.length ? 'said_stopped_saved' : 'said_stopped_nothing'), ok, state };
  if (stopped) {
    const key = results.some((r) => r.memoryFull) ? 'said_crashed_memory' : 'said_crashed';
    return { head: t('head_failed'), said: ' ' + t(key, { message: stopped.message }), ok, state };
  }
  if (plan.mode === 'list') return { head: done, said: ' ' + t('said_listed'), ok, state };
  if (outputs.length) return { head: done, said: ' ' + t('said_to_save', { count: outputs.length }), ok, state };
  return { head: t('head_failed'), said: ' ' + t('said_no_file'), ok, state };
}

// The tool's exit status of each run, as the result is marked with it.
function statusesOf(results) {
  return results.map((r) => (r.status === null || r.status === undefined ? 'none' : String(r.status)));
}

function formatSize(n) {
  if (n < 1000) return t('n_bytes', { count: n });
  const units = ['kB', 'MB', 'GB', 'TB'];
  let v = n;
  let u = -1;
  do {
    v /= 1000;
    ++u;
  } while (v >= 1000 && u < units.length - 1);
  return t('size_' + units[u], { size: lang.number(v < 10 ? v : Math.round(v), v < 10 ? 1 : 0, false) });
}

function climateWords(climate) {
  return words.gamesWords(climate);
}

// The games a file made acts in, in words: those of the parts that went
// into it (a part of climate 0 acts in every one), or '' when the page
// knows of none.
function gamesOf(o, plan) {
  const unwritten = (b) => (o.notes || []).some((n) => n.event === 'block_not_written' && n.index === b.index && n.input === fileArgument(b.file.name));
  const climates = new Set(plan.blocks.filter((b) => b.output === o.name && !unwritten(b)).map((b) => b.climate));
  if (climates.size === 0) return '';
  if (climates.has(0)) return t('every_climate');
  return t('climate_games', { climates: lang.list([...climates].sort().map(words.climateName)) });
}

// What the page says beside a file made: its size, the games it is for
// and its ID.
function outputAbout(o, plan) {
  const games = gamesOf(o, plan);
  return formatSize(o.size) + (games ? t('about_for', { games }) : '') + (o.grfid ? t('about_id', { id: words.spaced(o.grfid) }) : '');
}

// The name the saved archives take: the patch's, as its first file is
// named (what the files inside are named after).
function patchName(plan) {
  const first = plan.found.find((f) => f.usable && f.problems.length === 0) || plan.found.find((f) => f.usable) || plan.found[0];
  return first ? first.file.name.replace(/\.[^.]*$/, '') || 'patch' : 'patch';
}

function shellQuote(a) {
  return /^[\w@%+=:,./-]+$/.test(a) ? a : "'" + a.replace(/'/g, "'\\''") + "'";
}

// The console commands that make the same files; the door's runs have
// none, but dropping the patch on diffweld.exe makes them.
function commandsOf(plan) {
  if (plan.door) return words.doorCommandWords(plan.runs.flatMap((r) => r.inputs.map((f) => f.file.name)));
  return plan.runs.map((r) => 'diffweld ' + r.args.map(shellQuote).join(' ')).join('\n');
}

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

export { grfidShown, patchGrfidNumbers, isDoor, keyOf, identityArgs, fileArgument, optionsFor, eachOnItsOwn, partsToName, readAnswer, toReadAgain, readNotes, planRuns, makePlan, unitsOf, runUnits, mixedPalettes, inputOutcome, outputsOf, overall, statusesOf, formatSize, climateWords, outputAbout, patchName, shellQuote, commandsOf, asTerminal };
