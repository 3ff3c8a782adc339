// What the page makes of its settings and of the tool's answers: the tool's
// arguments for each run (so that files made together never share an ID or
// a name, and one bad file never costs the others theirs), and what became
// of each input, in a player's words. Pure functions over plain records: no
// page, no worker. Used by the page (as the global `diffweldPlan`) and by
// tests/web/plan_test.js.
'use strict';
(function (root) {
  const words = typeof module !== 'undefined' && module.exports ? require('./words.js') : root.diffweldWords;

  // ---- the ID in the game ---------------------------------------------------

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

  // The index of the first ID field ([initials, first, second]) that is not
  // valid, or -1.
  function badGrfidField(fields) {
    if (new TextEncoder().encode(fields[0]).length !== 2) return 0;
    if (byteOf(fields[1]) === null) return 1;
    if (byteOf(fields[2]) === null) return 2;
    return -1;
  }

  // The ID as set: two letters and two numbers, or null while it is not valid.
  function grfidOf(fields) {
    if (badGrfidField(fields) >= 0) return null;
    return { initials: fields[0], first: byteOf(fields[1]), second: byteOf(fields[2]) };
  }

  // What the page shows under the ID fields; `door`: the default, where the
  // tool gives each patch an ID of its own.
  function grfidShown(fields, door = false) {
    const id = grfidOf(fields);
    if (!id) return { ok: false, text: 'Enter two letters and two numbers from 0 to 255 (or hex such as 0x1F).' };
    if (door) return { ok: true, text: 'ID: each patch its own, made from its contents. Type here to give yours instead.' };
    const letters = new TextEncoder().encode(id.initials);
    return { ok: true, text: 'ID: ' + grfidText([letters[0], letters[1], id.first, id.second]) };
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

  function grfidArgs(letters, counter) {
    return ['-g', letters, String((counter >> 8) & 0xff), String(counter & 0xff)];
  }

  // The page's default (one file for all climates, the palette marked, the
  // ID not edited) is what files dropped on diffweld.exe get: the tool's
  // own rule for the players' doors, which it runs itself from the patch's
  // name and the settings the door keeps.
  function isDoor(s) {
    return s.mode === 'one' && s.palette && !s.grfidEdited;
  }

  // The tool's arguments for one input as the chosen mode converts it (per
  // part, the ID range `counter` starts at); the preview reads the input
  // with them, so that it tells the names, IDs and sprites of the real run.
  function argsFor(s, facts, id, counter, file) {
    const base = identityArgs(s, facts);
    const palette = s.palette ? ['-p'] : [];
    if (s.mode === 'list' || isDoor(s)) return [...base, fileArgument(file.name)];
    const ids = grfidArgs(id.initials, counter);
    return [...(s.mode === 'one' ? ['-1'] : []), ...ids, ...palette, ...base, fileArgument(file.name)];
  }

  // Per part, each usable file's IDs follow those of the file before: where,
  // the tool says at the end of reading it (its "next_grfid").
  function firstCounter(id) {
    return (id.first << 8) | id.second;
  }
  function nextCounter(s, f, counter) {
    if (s.mode !== 'block' || !f.usable || !f.next) return counter;
    return parseInt(f.next.slice(4, 8), 16);
  }

  // ---- the plan ---------------------------------------------------------------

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
    // A problem that ended the run: the tool could not read it as a patch.
    const unreadable = problems.some((p) => p.reach === 'run');
    const ended = events.find((e) => e.event === 'ended');
    return { file, blocks, problems, usable: !unreadable && blocks.length > 0, next: ended && ended.next_grfid };
  }

  // One run of every usable file for one file or a listing: every file was
  // read with the same options (one ID for all); the listing's preview left
  // out -s, which only stops the writing.
  function runOfAll(usable, s) {
    const flags = usable[0].args.slice(0, -1);
    const args = [...(s.mode === 'list' ? ['-s'] : []), ...flags, ...usable.map((f) => fileArgument(f.file.name))];
    if (s.mode === 'one') {
      // The tool names the file after its first input: after a damaged
      // one, the name would point at the wrong file. Read on its own, a
      // whole one was given the name it should have.
      const whole = usable.find((f) => f.problems.length === 0) || usable[0];
      const output = whole.blocks[0].output;
      if (whole !== usable[0]) args.push(fileArgument(output));
      for (const f of usable) for (const b of f.blocks) b.output = output;
    }
    return { inputs: usable, args };
  }

  // Per part, one run per file. Two files of one name but for the extension
  // (arctic.grd, arctic.exe) would write the same files: the second gets a
  // name of its own.
  function runsOfEach(usable) {
    const runs = [];
    const taken = new Set();
    for (const f of usable) {
      const args = f.args.slice();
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

  // The tool's runs for the mode: per part, one run per usable file, each
  // with an ID range of its own and file names no other file takes; for one
  // file, one run of every usable file, named after one that is whole; a
  // listing likewise. Sets each block's output to the name it gets.
  function planRuns(found, s) {
    const usable = found.filter((f) => f.usable);
    if (usable.length === 0) return [];
    // The door converts each patch as if it were alone, named after it.
    if (isDoor(s)) return usable.map((f) => ({ inputs: [f], args: f.args, door: true }));
    return s.mode === 'block' ? runsOfEach(usable) : [runOfAll(usable, s)];
  }

  // `found`: each chosen file as readAnswer tells it, with the arguments it
  // was read with (args).
  function makePlan(s, found) {
    const runs = planRuns(found, s);
    return { key: keyOf(s), settings: s, runs, found, blocks: found.flatMap((f) => (f.usable ? f.blocks : [])), mode: s.mode, door: isDoor(s) };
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

  // Parts of one file drawn for both versions of the game, in words, or null.
  function mixedPalettes(plan) {
    // The door parts such a patch by palette itself, and says so.
    if (plan.mode !== 'one' || !plan.settings.palette || plan.door || plan.blocks.length === 0) return null;
    const dos = [];
    const windows = [];
    for (const b of plan.blocks) (b.palette % 2 === 0 ? dos : windows).push(b);
    if (!dos.length || !windows.length) return null;
    const named = (list) => words.partsOfFiles(list.map((b) => ({ file: b.file.name, index: b.index })));
    return words.mixedWords(plan.blocks[0].output, named(dos), named(windows));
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
      return { ok: false, text: said.length ? said.join(' ') : f.file.name + ' could not be used.' };
    }
    if (!run) return { ok: false, text: f.file.name + ': not converted' + (stopped ? ' (stopped).' : '.') };
    // Sprites the game has no place for (target null) and blocks of nothing
    // else go into no file.
    const kept = (b) => (b.list && b.list.length ? b.list.filter((s) => s[1] !== null).length : b.sprites);
    const sprites = f.blocks.reduce((n, b) => n + kept(b), 0);
    const noFile = (b) => (run.notes || []).some((n) => n.event === 'block_not_written' && n.input === arg && n.index === b.index);
    const into = [...new Set(f.blocks.filter((b) => !noFile(b)).map((b) => b.output))];
    if (mode === 'list') return { ok: true, text: f.file.name + ': ' + words.count(sprites, 'sprite', 'sprites') + ' listed.' };
    return { ok: true, text: f.file.name + ': converted, ' + words.count(sprites, 'sprite', 'sprites') + ' in ' + into.join(', ') + '.' };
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
    const done = !usedAll ? 'Done, with problems.' : notes === 1 ? 'Done, with a note.' : notes ? 'Done, with notes.' : 'Done.';
    if (stopped && stopped.kind === 'Stopped')
      return { head: 'Stopped.', said: outputs.length ? ' The files made before can still be saved below.' : ' Nothing was made.', ok, state };
    if (stopped) {
      const why = results.some((r) => r.memoryFull)
        ? ' The browser gave this page no more memory: convert fewer files at a time, or use the console version.'
        : ' Reload the page and try again.';
      return { head: 'Failed.', said: ' The converter stopped unexpectedly: ' + stopped.message + why, ok, state };
    }
    if (plan.mode === 'list') return { head: done, said: ' The sprites of every part are listed in the converter\'s log below.', ok, state };
    if (outputs.length) return { head: done, said: ' ' + (outputs.length === 1 ? '1 file' : outputs.length + ' files') + ' to save below.', ok, state };
    return { head: 'Failed.', said: ' No file was made: the list below says why.', ok, state };
  }

  // The tool's exit status of each run, as the result is marked with it.
  function statusesOf(results) {
    return results.map((r) => (r.status === null || r.status === undefined ? 'none' : String(r.status)));
  }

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

  function climateWords(climate) {
    return climate === 0 ? 'every climate' : words.CLIMATES[climate] + ' games';
  }

  // The games a file made acts in, in words: those of the parts that went
  // into it (a part of climate 0 acts in every one), or '' when the page
  // knows of none.
  function gamesOf(o, plan) {
    const unwritten = (b) => (o.notes || []).some((n) => n.event === 'block_not_written' && n.index === b.index && n.input === fileArgument(b.file.name));
    const climates = new Set(plan.blocks.filter((b) => b.output === o.name && !unwritten(b)).map((b) => b.climate));
    if (climates.size === 0) return '';
    if (climates.has(0)) return 'every climate';
    const named = [...climates].sort().map((c) => words.CLIMATES[c]);
    return (named.length > 1 ? named.slice(0, -1).join(', ') + ' and ' : '') + named[named.length - 1] + ' games';
  }

  // What the page says beside a file made: its size, the games it is for
  // and its ID.
  function outputAbout(o, plan) {
    const games = gamesOf(o, plan);
    return formatSize(o.size) + (games ? ', for ' + games : '') + (o.grfid ? ', ID ' + words.spaced(o.grfid) : '');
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
    if (plan.door) return words.doorCommandWords(plan.runs.map((r) => r.inputs[0].file.name));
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

  const api = {
    byteOf, grfidText, badGrfidField, grfidOf, grfidShown, patchGrfidNumbers,
    isDoor, keyOf, identityArgs, fileArgument, argsFor, firstCounter, nextCounter,
    readAnswer, planRuns, makePlan, unitsOf, runUnits, mixedPalettes,
    inputOutcome, outputsOf, overall, statusesOf, formatSize, climateWords, outputAbout, patchName, shellQuote, commandsOf, asTerminal,
  };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  else root.diffweldPlan = api;
})(this);
