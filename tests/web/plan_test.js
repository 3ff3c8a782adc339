// The page's plan (web/plan.js) under node: the tool's arguments for each
// setting, the IDs and names that files converted together take, what the
// tool's answer means for an input, and what the page says came of it.
//
//   node tests/web/plan_test.js
'use strict';
const assert = require('assert');
const plan = require('../../web/plan.js');

let failed = 0;
function check(name, test) {
  try {
    test();
    console.log(`ok      ${name}`);
  } catch (e) {
    ++failed;
    console.log(`FAILED  ${name}\n        ${String(e.stack || e).replace(/\n/g, '\n        ')}`);
  }
}

const FACTS = { name: 'Default name', description: 'Default description' };
const settings = (more) => ({ mode: 'one', grfid: ['DW', '1', '2'], name: FACTS.name, description: FACTS.description,
  nomap: false, palette: false, ...more });
const file = (name, size = 1000) => ({ name, size });

// An input as the preview found it: `outputs` names its blocks' files (the
// tool's own naming), `args` what it was read with.
function found(name, outputs, more = {}) {
  const f = file(name);
  const blocks = outputs.map((output, index) => ({ index, output, sprites: 10 * (index + 1), climate: index, palette: 0, file: f }));
  return { file: f, blocks, problems: [], usable: outputs.length > 0, args: ['-1', '-g', 'DW', '0', '1', name], ...more };
}

check('the ID fields: numbers in decimal or hex, two letters, the first bad field named', () => {
  for (const [fields, bad, shown] of [
    [['DW', '1', '0x1F'], -1, 'ID: 44 57 01 1F'],
    [['Ö', '255', '0'], -1, 'ID: C3 96 FF 00'], // two bytes, however many letters
    [['Öa', '1', '2'], 0, null],
    [['D', '1', '2'], 0, null],
    [['DWX', '1', '2'], 0, null],
    [['DW', '256', '2'], 1, null],
    [['DW', ' 7 ', '0x'], 2, null],
    [['DW', '-1', 'x'], 1, null],
  ]) {
    assert.strictEqual(plan.badGrfidField(fields), bad, fields.join(' '));
    const s = plan.grfidShown(fields);
    assert.strictEqual(s.ok, bad < 0, fields.join(' '));
    if (shown) assert.strictEqual(s.text, shown);
    else assert.match(s.text, /^Enter two letters and two numbers/);
  }
  assert.deepStrictEqual(plan.patchGrfidNumbers('44570A0B'), ['10', '11']);
});

check("each mode's arguments for one input", () => {
  const id = { initials: 'DW', first: 1, second: 2 };
  for (const [what, s, name, counter, args] of [
    ['one file', settings(), 'a.grd', 0x0102, ['-1', '-g', 'DW', '1', '2', 'a.grd']],
    ['per part, from the counter', settings({ mode: 'block' }), 'a.grd', 0x01ff + 1, ['-g', 'DW', '2', '0', 'a.grd']],
    ['listing: no ID, no palette', settings({ mode: 'list', palette: true, nomap: true }), 'a.grd', 0x0102, ['-D', 'a.grd']],
    ['palette, an ID typed, no mapping, own identity', settings({ palette: true, grfidEdited: true, nomap: true, name: 'N', description: '' }),
      'a.grd', 0x0102, ['-1', '-g', 'DW', '1', '2', '-p', '-D', '-i', 'N', '', 'a.grd']],
    // The page's default: the tool's door decides the rest.
    ['the default: the door keeps no mapping and the identity', settings({ palette: true, nomap: true, name: 'N', description: '' }),
      'a.grd', 0x0102, ['-D', '-i', 'N', '', 'a.grd']],
    ['the default identity is left to the tool', settings({ description: FACTS.description }), 'b.exe', 0x0102,
      ['-1', '-g', 'DW', '1', '2', 'b.exe']],
    ['a name the tool would take for an option', settings({ mode: 'block' }), '-x.grd', 0x0102, ['-g', 'DW', '1', '2', './-x.grd']],
    ['a name with leading spaces', settings({ mode: 'list' }), ' a.grd', 0x0102, ['./ a.grd']],
  ])
    assert.deepStrictEqual(plan.argsFor(s, FACTS, id, counter, file(name)), args, what);
});

check('per part, each usable file takes the IDs the tool says follow those of the file before; other modes share one', () => {
  // As the page reads its inputs one by one: two parts, one unusable, one
  // part, across the second number's end; each usable file's reading ends
  // with where the next file's IDs start (the tool's "next_grfid").
  const read = (f, next) => ({ ...f, next });
  for (const [mode, second, ids] of [
    ['block', 254, ['1 254', '2 0', '2 0', '2 1']],
    ['one', 254, ['1 254', '1 254', '1 254', '1 254']],
    ['block', 255, ['1 255', '2 1', '2 1', '2 2']],
  ]) {
    const start = (1 << 8) | second;
    const hex = (n) => '4457' + n.toString(16).padStart(4, '0').toUpperCase();
    const inputs = [read(found('a.grd', ['a.grf', 'a1.grf']), hex(start + 2)), read(found('bad.exe', [], { usable: false }), hex(start + 7)),
      read(found('c.grd', ['c.grf']), hex(start + 3)), read(found('d.grd', ['d.grf']), hex(start + 4))];
    const s = settings({ mode });
    const id = { initials: 'DW', first: 1, second };
    let counter = plan.firstCounter(id);
    const got = [];
    for (const f of inputs) {
      const args = plan.argsFor(s, FACTS, id, counter, f.file);
      got.push(args.slice(args.indexOf('-g') + 2, args.indexOf('-g') + 4).join(' '));
      counter = plan.nextCounter(s, f, counter);
    }
    assert.deepStrictEqual(got, ids, `${mode} from 1 ${second}`);
  }
});

check('what the tool\'s reading says of an input', () => {
  const block = (index) => ({ event: 'block', index, output: 'a.grf', sprites: 2 });
  const sprites = { event: 'sprites', index: 0, sprites: [[0, 1, 2, 3]] };
  const ended = { event: 'ended', outcome: 'faulted', next_grfid: '44570103' };
  for (const [what, events, status, usable, problems] of [
    ['whole', [block(0), sprites, block(1), ended], 1, true, 0],
    ['damaged in part 2: part 1 is used', [block(0), { event: 'problem', kind: 'ends_in_record_data', rejects_block: 1, block: 1, reach: 'input' }, ended], 0, true, 1],
    ['no patch at all', [{ event: 'problem', kind: 'not_grd_data', reach: 'run' }, ended], 0, false, 1],
    ['a read that ended the run, after a part', [block(0), { event: 'problem', kind: 'cannot_read_input', reach: 'run' }, ended], 0, false, 1],
    ['the tool read nothing', [], 2, false, 0],
    ['no part whole', [{ event: 'problem', kind: 'ends_in_record_data', rejects_block: 1, block: 0, reach: 'input' }, ended], 0, false, 1],
  ]) {
    const f = plan.readAnswer(file('a.grd'), { events, status });
    assert.strictEqual(f.usable, usable, what);
    assert.strictEqual(f.problems.length, problems, what);
  }
  assert.strictEqual(plan.readAnswer(file('a.grd'), { events: [block(0), ended], status: 0 }).next, '44570103', 'where the next file\'s IDs start');
  const f = plan.readAnswer(file('a.grd'), { events: [block(0), sprites, block(1)], status: 1 });
  assert.deepStrictEqual(f.blocks.map((b) => b.list), [[[0, 1, 2, 3]], []], 'the sprites go with their part');
  assert.ok(f.blocks.every((b) => b.file.name === 'a.grd'));
});

check('per part: one run per usable file, and files of one name but for the extension get names of their own', () => {
  const inputs = [found('arctic.grd', ['arctic.grf', 'arctic1.grf']), found('bad.exe', [], { usable: false }),
    found('arctic.exe', ['arctic.grf', 'arctic1.grf']), found('arctic.exe', ['arctic.grf'])];
  inputs[3].file = file('arctic.exe'); // chosen again from another folder: still needs a name
  inputs.forEach((f) => (f.args = ['-g', 'DW', '0', '1', f.file.name]));
  const runs = plan.planRuns(inputs, settings({ mode: 'block' }));
  assert.deepStrictEqual(runs.map((r) => r.args.slice(4)), [['arctic.grd'], ['arctic.exe', 'arctic_exe.grf'], ['arctic.exe', 'arctic_exe_2.grf']]);
  assert.deepStrictEqual(inputs.flatMap((f) => f.blocks.map((b) => b.output)),
    ['arctic.grf', 'arctic1.grf', 'arctic_exe.grf', 'arctic_exe1.grf', 'arctic_exe_2.grf']);
  assert.deepStrictEqual(runs.map((r) => r.inputs.length), [1, 1, 1]);
});

check('one file: one run of every usable file, named after the first whole one', () => {
  for (const [what, inputs, args, output] of [
    ['all whole', [found('a.grd', ['a.grf']), found('b.grd', ['a.grf'])], ['a.grd', 'b.grd'], 'a.grf'],
    // Each file was read alone, so a whole one's part already has its own name.
    ['the first damaged', [found('half.grd', ['half.grf'], { problems: [{ kind: 'x' }] }), found('-b.grd', ['./-b.grf'])],
      ['half.grd', './-b.grd', './-b.grf'], './-b.grf'],
    ['all damaged: the first', [found('h.grd', ['h.grf'], { problems: [{}] }), found('i.grd', ['h.grf'], { problems: [{}] })],
      ['h.grd', 'i.grd'], 'h.grf'],
    ['an unusable one left out', [found('x.exe', [], { usable: false }), found('b.grd', ['b.grf'])], ['b.grd'], 'b.grf'],
  ]) {
    const runs = plan.planRuns(inputs, settings());
    assert.strictEqual(runs.length, 1, what);
    assert.deepStrictEqual(runs[0].args, ['-1', '-g', 'DW', '0', '1', ...args], what);
    assert.ok(runs[0].inputs.every((f) => f.blocks.every((b) => b.output === output)), what);
  }
  assert.deepStrictEqual(plan.planRuns([found('x.exe', [], { usable: false })], settings()), [], 'nothing usable: no run');
});

check('the default is the door: one run per usable file, each alone, none of it decided here', () => {
  const inputs = [found('set1.grd', ['set1.grf']), found('bad.exe', [], { usable: false }), found('set11.grd', ['set11.grf', 'set11-windows.grf'])];
  inputs.forEach((f) => (f.args = [f.file.name]));
  const p = plan.makePlan(settings({ palette: true }), inputs);
  assert.ok(p.door);
  assert.deepStrictEqual(p.runs.map((r) => [r.door, r.args]), [[true, ['set1.grd']], [true, ['set11.grd']]]);
  assert.deepStrictEqual(p.blocks.map((b) => b.output), ['set1.grf', 'set11.grf', 'set11-windows.grf'], 'the names the tool gave');
  assert.strictEqual(plan.commandsOf(p), 'On Windows, drop set1.grd, set11.grd on diffweld.exe to make the same files.');
  for (const [what, s] of [['an ID typed', { palette: true, grfidEdited: true }], ['no palette', {}], ['per part', { palette: true, mode: 'block' }]])
    assert.ok(!plan.isDoor(settings(s)), what);
  assert.match(plan.grfidShown(['DW', '1', '2'], true).text, /^ID: each patch its own/);
});

check('a listing: one run that writes nothing', () => {
  const inputs = [found('a.grd', ['a.grf']), found('b.grd', ['b.grf'])];
  inputs.forEach((f) => (f.args = ['-D', f.file.name]));
  const p = plan.makePlan(settings({ mode: 'list' }), inputs);
  assert.deepStrictEqual(p.runs.map((r) => r.args), [['-s', '-D', 'a.grd', 'b.grd']]);
  assert.strictEqual(plan.unitsOf(p), 20, 'a listing only reads');
  assert.strictEqual(plan.commandsOf(p), 'diffweld -s -D a.grd b.grd');
  const per = plan.makePlan(settings({ mode: 'block' }), [found('a.grd', ['a.grf', 'a1.grf']), found('b.grd', ['b.grf'])]);
  assert.deepStrictEqual(per.runs.map((r) => plan.runUnits(per, r)), [60, 20], 'read and written');
  assert.strictEqual(plan.keyOf({ ...settings(), files: [file('a')] }), plan.keyOf({ ...settings(), files: [file('b')] }));
});

check('what became of each input', () => {
  const whole = found('a.grd', ['a.grf', 'a1.grf']);
  const other = found('-b.grd', ['b.grf']);
  const bad = found('x.exe', [], { usable: false, problems: [{ kind: 'not_grd_data' }] });
  const damaged = found('half.grd', ['half.grf'], { problems: [{ kind: 'ends_in_record_data', rejects_block: 1, block: 1 }] });
  const leftOut = found('l.grd', ['l.grf', 'l1.grf']);
  leftOut.blocks[0].list = [[100, 4027, 0, 3], [400, null, 5, 3]];
  leftOut.blocks[1].list = [[500, null, 0, 3]];
  const ran = (inputs, problems = []) => ({ run: { inputs }, problems, status: 1, outcome: 'completed' });
  for (const [what, f, results, stopped, mode, ok, says] of [
    ['converted', whole, [ran([whole])], null, 'block', true, /^a\.grd: converted, 30 sprites in a\.grf, a1\.grf\.$/],
    ['listed', whole, [ran([whole])], null, 'list', true, /^a\.grd: 30 sprites listed\.$/],
    ['sprites the game has no place for, and a part of nothing else', leftOut,
      [{ ...ran([leftOut]), notes: [{ event: 'block_not_written', input: 'l.grd', index: 1 }] }], null, 'block', true,
      /^l\.grd: converted, 1 sprite in l\.grf\.$/],
    ['no patch', bad, [], null, 'one', false, /^x\.exe holds no graphics patch/],
    ['damaged: said once, though the run says it again', damaged,
      [ran([damaged], [{ kind: 'ends_in_record_data', rejects_block: 1, block: 1, input: 'half.grd' }])], null, 'one', false,
      /^half\.grd is damaged in part 2: part 1 is used[^]*rest is left out\. Get the file again to have all of it\.$/],
    ['a problem of its own in the run', other, [ran([whole, other], [{ kind: 'cannot_read_input', input: './-b.grd', error_text: 'EIO' }])],
      null, 'one', false, /^-b\.grd could not be read \(EIO\)/],
    ['another input\'s problem is not its', whole, [ran([whole, other], [{ kind: 'cannot_read_input', input: './-b.grd' }])],
      null, 'one', true, /converted/],
    ['not run: stopped before', whole, [], { kind: 'Stopped' }, 'block', false, /^a\.grd: not converted \(stopped\)\.$/],
    ['unusable without a word why', found('y.grd', [], { usable: false }), [], null, 'one', false, /^y\.grd could not be used\.$/],
  ]) {
    const said = plan.inputOutcome(f, results, stopped, mode);
    assert.strictEqual(said.ok, ok, what);
    assert.match(said.text, says, what);
  }
});

check('the conversion as a whole: heading, state, and the words after', () => {
  const p = (mode) => ({ mode });
  const ok = { status: 1, outcome: 'completed' };
  const out = [{ name: 'a.grf' }];
  const parted = { event: 'palettes_parted', input: './a.grd', dos_file: 'a.grf', windows_file: 'a-windows.grf' };
  const leftOut = { event: 'sprites_left_out', text: 'Note: 2 sprites of trg1.grf are left out. Nothing to do.\n' };
  const noted = (...notes) => ({ ...ok, notes });
  for (const [what, mode, results, stopped, outputs, allWell, head, state, says] of [
    ['all well', 'one', [ok], null, out, true, 'Done.', 'done', /^ 1 file to save below\.$/],
    ['all well, with a note', 'one', [noted(parted)], null, [...out, ...out], true, 'Done, with a note.', 'notes', /^ 2 files to save below\.$/],
    ['notes of two runs', 'one', [noted(parted), noted(leftOut)], null, out, true, 'Done, with notes.', 'notes', /to save/],
    // Its input's line says which files it went into.
    ['a part that makes no file', 'block', [noted({ event: 'block_not_written', input: 'a.grd', index: 1 })], null, out, true,
      'Done.', 'done', /to save/],
    ['problems outweigh notes', 'one', [noted(parted)], null, out, false, 'Done, with problems.', 'partial', /to save/],
    ['two files', 'block', [ok, ok], null, [...out, ...out], true, 'Done.', 'done', /^ 2 files to save below\.$/],
    ['an input with problems', 'block', [ok], null, out, false, 'Done, with problems.', 'partial', /to save/],
    ['a run that did not complete', 'block', [ok, { status: 0, outcome: 'faulted' }], null, out, true, 'Done, with problems.', 'partial', /to save/],
    ['listed', 'list', [ok], null, [], true, 'Done.', 'done', /listed in the converter's log/],
    ['nothing made', 'one', [{ status: 2, outcome: null }], null, [], false, 'Failed.', 'failed', /No file was made/],
    ['stopped, with files', 'block', [ok], { kind: 'Stopped' }, out, true, 'Stopped.', 'stopped', /made before can still be saved/],
    ['stopped at once', 'block', [], { kind: 'Stopped' }, [], true, 'Stopped.', 'stopped', /^ Nothing was made\.$/],
    ['the converter broke', 'one', [{ status: null }], { kind: 'RuntimeError', message: 'unreachable' }, [], true, 'Failed.', 'failed',
      /stopped unexpectedly: unreachable Reload the page/],
    ['out of memory', 'one', [{ status: null, memoryFull: true }], { kind: 'RangeError', message: 'no memory' }, out, true, 'Failed.',
      'partial', /no more memory: convert fewer files/],
  ]) {
    const said = plan.overall(p(mode), results, stopped, outputs, allWell);
    assert.deepStrictEqual([said.head, said.state, said.ok], [head, state, state === 'done' || state === 'notes'], what);
    assert.match(said.said, says, what);
  }
  assert.deepStrictEqual(plan.statusesOf([{ status: 1 }, { status: null }, {}, { status: 0 }]), ['1', 'none', 'none', '0']);
  const stopped = [{ stopped: { kind: 'Stopped' }, outputs: out, buffers: [1] }, { stopped: null, outputs: out, buffers: [2] }];
  assert.deepStrictEqual(plan.outputsOf(stopped), [{ name: 'a.grf', buffers: [2], notes: [] }], "a stopped run's files are none");
});

check('the saved archive is named after the first whole usable input', () => {
  for (const [what, inputs, name] of [
    ['whole', [found('x.exe', [], { usable: false }), found('h.grd', ['h.grf'], { problems: [{}] }), found('My patch.grd', ['m.grf'])], 'My patch'],
    ['only damaged', [found('x.exe', [], { usable: false }), found('h.grd', ['h.grf'], { problems: [{}] })], 'h'],
    ['nothing usable', [found('x.exe', [], { usable: false })], 'x'],
    ['no name but the extension', [found('.grd', ['.grf'])], 'patch'],
    ['no input', [], 'patch'],
  ])
    assert.strictEqual(plan.patchName({ found: inputs }), name, what);
});

check('what is said of each file made, sizes, commands and the log', () => {
  const a = file('a.grd');
  const t = file('t.grd');
  // Per part one file each; in one file, or at the door parted by palette,
  // the climates of the parts that went into each.
  const blocks = [{ output: 'a.grf', climate: 0 }, { output: 'a1.grf', climate: 2 }, { output: 't.grf', climate: 3 }, { output: 't.grf', climate: 1 },
    { output: 't-windows.grf', climate: 1 }, { output: 't-windows.grf', climate: 1 }, { output: 'm.grf', climate: 2 }, { output: 'm.grf', climate: 0 },
    { output: 'l.grf', climate: 1, index: 0, file: t }, { output: 'l.grf', climate: 2, index: 1, file: a }];
  const unwritten = [{ event: 'block_not_written', input: 'a.grd', index: 1 }];
  for (const [mode, o, says] of [
    ['block', { name: 'a.grf', size: 999, grfid: '44570102' }, '999 bytes, for every climate, ID 44 57 01 02'],
    ['block', { name: 'a1.grf', size: 1000 }, '1.0 kB, for sub-tropical games'],
    ['one', { name: 't.grf', size: 123456789 }, '123 MB, for sub-arctic and toyland games'],
    ['one', { name: 't-windows.grf', size: 10 }, '10 bytes, for sub-arctic games'],
    ['one', { name: 'm.grf', size: 10 }, '10 bytes, for every climate'],
    // A part none of whose sprites the game has a place for went into no file.
    ['one', { name: 'l.grf', size: 10, notes: unwritten }, '10 bytes, for sub-arctic games'],
    ['one', { name: 'renamed.grf', size: 10 }, '10 bytes'],
    ['list', { name: 'x.grf', size: 1 }, '1 byte'],
  ])
    assert.strictEqual(plan.outputAbout(o, { mode, blocks }), says);
  assert.deepStrictEqual([0, 9999, 10000, 999999, 1e15].map(plan.formatSize), ['0 bytes', '10.0 kB', '10 kB', '1000 kB', '1000 TB']);
  const runs = [{ args: ['-i', "it's mine", '', 'a b.grd', '-g', 'DW', '1', '2'] }];
  assert.strictEqual(plan.commandsOf({ runs }), "diffweld -i 'it'\\''s mine' '' 'a b.grd' -g DW 1 2");
  assert.strictEqual(plan.asTerminal('a\r[##  ]\r[####]\nnext\rN'), '[####]\nNext', 'the progress bar as it ends');
});

check('parts of one file drawn for both versions of the game are named', () => {
  const f = file('a.grd');
  const blocks = [{ file: f, index: 0, palette: 0, output: 'a.grf' }, { file: f, index: 1, palette: 1, output: 'a.grf' }];
  assert.match(plan.mixedPalettes({ mode: 'one', settings: { palette: true }, blocks }), /^a\.grf holds sprites drawn for the DOS version .*part 1 of a\.grd.*part 2 of a\.grd/);
  for (const [what, p] of [
    ['per part', { mode: 'block', settings: { palette: true }, blocks }],
    ['the palette left to the tool', { mode: 'one', settings: { palette: false }, blocks }],
    ['one palette', { mode: 'one', settings: { palette: true }, blocks: [blocks[0]] }],
    ['the door, which parts them itself', { mode: 'one', settings: { palette: true }, door: true, blocks }],
  ])
    assert.strictEqual(plan.mixedPalettes(p), null, what);
});

console.log(failed ? `${failed} failed` : 'page plan: all passed');
process.exitCode = failed ? 1 : 0;
