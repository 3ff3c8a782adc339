// The page's plan (web/plan.js) under node: the tool's arguments for each
// setting, the IDs and names that files converted together take, what the
// tool's answer means for an input, and what the page says came of it.
//
//   node --test tests/web/plan_test.mjs
import assert from 'node:assert';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import * as plan from '../../web/plan.js';
import * as lang from '../../web/lang.js';

const catalog = (code) => JSON.parse(fs.readFileSync(path.join(import.meta.dirname, '../../web/lang', code + '.json'), 'utf8'));
// What the tests read is the English catalog's.
lang.use('en', catalog('en'));

const FACTS = { name: 'Default name', description: 'Default description' };
const settings = (more) => ({ mode: 'one', grfid: ['DW', '1', '2'], name: FACTS.name, description: FACTS.description,
  nomap: false, palette: false, ...more });
const file = (name, size = 1000) => ({ name, size });

// An input as the preview found it: `outputs` names its blocks' files (the
// tool's own naming).
function found(name, outputs, more = {}) {
  const f = file(name);
  const blocks = outputs.map((output, index) => ({ index, output, sprites: 10 * (index + 1), climate: index, palette: 0, file: f }));
  return { file: f, blocks, problems: [], usable: outputs.length > 0, ...more };
}

test('the ID as the tool read it: shown, or why not', () => {
  assert.deepStrictEqual(plan.grfidShown({ ok: true, grfid: '41421FFF' }), { ok: true, text: 'ID: 41\u00a042\u00a01F\u00a0FF' });
  // Every reason the tool gives, as src/cli/typed_grfid_test.cpp has it
  // answer: in English the page says word for word what the tool's `why`
  // says, from the reason's code, and in another language none of it.
  const RANGE = 'Enter a number from 0 to 255 (or hex such as 0x1F).';
  const refused = [
    { ok: false, field: 0, reason: 'initials', why: 'Enter two letters or digits, such as your initials.' },
    { ok: false, field: 1, reason: 'range', text: '', why: RANGE },
    { ok: false, field: 2, reason: 'sign', text: '-1', why: '-1 has a sign: ' + RANGE },
    { ok: false, field: 2, reason: 'not_number', text: 'ABCD', why: 'ABCD is not a number: ' + RANGE },
    { ok: false, field: 1, reason: 'octal', text: '010', octal: 8,
      why: '010 starts with 0, which the console version reads as an octal number (8): type it without the leading 0.' },
    { ok: false, field: 1, reason: 'over_255', text: '300', why: '300 is more than 255: ' + RANGE },
  ];
  for (const typed of refused) assert.deepStrictEqual(plan.grfidShown(typed), { ok: false, text: typed.why }, typed.reason);
  const de = catalog('de');
  try {
    lang.use('de', de);
    for (const typed of refused) {
      const text = plan.grfidShown({ ...typed, why: 'the tool\'s English' }).text;
      assert.ok(!text.includes('English') && !/\{\w+\}/.test(text), `${typed.reason}: ${text}`);
      if (typed.text) assert.ok(text.includes(typed.text), `${typed.reason}: the text typed, in ${text}`);
    }
    assert.match(plan.grfidShown(refused[4]).text, /\(8\)/);
  } finally {
    lang.use('en', catalog('en'));
  }
  assert.match(plan.grfidShown(null, true).text, /^ID: each patch its own/);
  assert.deepStrictEqual(plan.patchGrfidNumbers('44570A0B'), ['10', '11']);
});

test("each mode's options, as typed on the console", () => {
  for (const [what, s, args] of [
    ['one file', settings(), ['-1', '-g', 'DW', '1', '2']],
    ['per part: the ID as typed, for -g to read', settings({ mode: 'block', grfid: ['AB', ' 0x1F', '7'] }), ['-g', 'AB', ' 0x1F', '7']],
    ['listing: no ID, no palette', settings({ mode: 'list', palette: true, nomap: true }), ['-D']],
    ['palette, an ID typed, no mapping, own identity', settings({ palette: true, grfidEdited: true, nomap: true, name: 'N', description: '' }),
      ['-1', '-g', 'DW', '1', '2', '-p', '-D', '-i', 'N', '']],
    // The page's default: the tool's door decides the rest.
    ['the default: the door keeps no mapping and the identity', settings({ palette: true, nomap: true, name: 'N', description: '' }),
      ['-D', '-i', 'N', '']],
  ])
    assert.deepStrictEqual(plan.optionsFor(s, FACTS), args, what);
  assert.deepStrictEqual(['-x.grd', ' a.grd', 'a.grd'].map(plan.fileArgument), ['./-x.grd', './ a.grd', 'a.grd'], 'names the tool would misread');
});

test("the tool's reading of several inputs, told apart; a file it cannot read is read no further", () => {
  const block = (input, index) => ({ event: 'block', input, index, output: 'a.grf', sprites: 2 });
  const events = [
    { event: 'opening', input: 'c.grd' }, block('c.grd', 0),
    { event: 'sprites', input: 'c.grd', index: 0, sprites: [[0, 1, 2, 3]] }, block('c.grd', 1),
    { event: 'problem', input: './-h.grd', kind: 'ends_in_record_data', rejects_block: 1, block: 1, reach: 'input' }, block('./-h.grd', 0),
    { event: 'problem', input: 'x.exe', kind: 'not_grd_data', reach: 'run' },
    { event: 'problem', input: 'stub.grd', kind: 'ends_in_record_data', rejects_block: 1, block: 0, reach: 'input' },
    { event: 'palettes_mixed', file: 'a.grf', dos: [], windows: [] },
    { event: 'ended', outcome: 'failed' },
  ];
  const files = ['c.grd', '-h.grd', 'x.exe', 'stub.grd', 'b.grd'].map((n) => file(n));
  const read = files.map((f) => plan.readAnswer(f, events));
  assert.deepStrictEqual(read.map((f) => [f.usable, f.blocks.length, f.problems.length]),
    [[true, 2, 0], [true, 1, 1], [false, 0, 1], [false, 0, 1], [false, 0, 0]]);
  assert.deepStrictEqual(read[0].blocks.map((b) => b.list), [[[0, 1, 2, 3]], []], 'the sprites go with their part');
  assert.deepStrictEqual(plan.readNotes(events).map((e) => e.event), ['palettes_mixed']);
  // The run stopped at x.exe: the usable ones and b.grd, not reached, again.
  read[4] = { ...read[4], usable: true };
  assert.deepStrictEqual(plan.toReadAgain(files, read, false).map((f) => f.name), ['c.grd', '-h.grd', 'b.grd']);
  assert.deepStrictEqual(plan.toReadAgain(files, read, true), [], 'the door reads every patch on its own');
  assert.deepStrictEqual(plan.toReadAgain(files.slice(0, 2), read.slice(0, 2), false), [], 'all read');
});

test('one run of every usable file, as the console is given them; the default is the door', () => {
  const inputs = [found('set1.grd', ['set1.grf']), found('bad.exe', [], { usable: false }), found('-s.grd', ['./-s.grf', './-s-windows.grf'])];
  for (const [what, s, runs, door, commands] of [
    ['the door', settings({ palette: true }), [['set1.grd', './-s.grd']], true,
      'On Windows, drop set1.grd, -s.grd on diffweld.exe to make the same files.'],
    ['one file, an ID typed', settings({ palette: true, grfidEdited: true }), [['-1', '-g', 'DW', '1', '2', '-p', 'set1.grd', './-s.grd']], false,
      'diffweld -1 -g DW 1 2 -p set1.grd ./-s.grd'],
    ['a listing', settings({ mode: 'list' }), [['-s', 'set1.grd', './-s.grd']], false, 'diffweld -s set1.grd ./-s.grd'],
  ]) {
    const p = plan.makePlan(s, FACTS, inputs);
    assert.strictEqual(p.door, door, what);
    assert.deepStrictEqual(p.runs.map((r) => r.args), runs, what);
    assert.ok(p.runs.every((r) => r.inputs.length === 2 && !!r.door === door), what);
    assert.strictEqual(plan.commandsOf(p), commands, what);
  }
  for (const [what, s] of [['an ID typed', { palette: true, grfidEdited: true }], ['no palette', {}], ['per part', { palette: true, mode: 'block' }]])
    assert.ok(!plan.isDoor(settings(s)), what);
  assert.deepStrictEqual(plan.makePlan(settings(), FACTS, [inputs[1]]).runs, [], 'nothing usable: no run');
  const listed = plan.makePlan(settings({ mode: 'list' }), FACTS, [found('a.grd', ['a.grf']), found('b.grd', ['b.grf'])]);
  assert.strictEqual(plan.unitsOf(listed), 20, 'a listing only reads');
  assert.strictEqual(plan.keyOf({ ...settings(), files: [file('a')] }), plan.keyOf({ ...settings(), files: [file('b')] }));
});

test('what became of each input', () => {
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

test('the conversion as a whole: heading, state, and the words after', () => {
  const p = (mode) => ({ mode });
  const ok = { status: 1, outcome: 'completed' };
  const out = [{ name: 'a.grf' }];
  const parted = { event: 'palettes_parted', input: './a.grd', dos_file: 'a.grf', windows_file: 'a-windows.grf' };
  const leftOut = { event: 'sprites_left_out', base_name: 'trg1', count: 2, indices: [4, 5], text: 'Note: 2 sprites of trg1.grf are left out, numbers 4-5: …\n' };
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

test('the saved archive is named after the first whole usable input', () => {
  for (const [what, inputs, name] of [
    ['whole', [found('x.exe', [], { usable: false }), found('h.grd', ['h.grf'], { problems: [{}] }), found('My patch.grd', ['m.grf'])], 'My patch'],
    ['only damaged', [found('x.exe', [], { usable: false }), found('h.grd', ['h.grf'], { problems: [{}] })], 'h'],
    ['nothing usable', [found('x.exe', [], { usable: false })], 'x'],
    ['no name but the extension', [found('.grd', ['.grf'])], 'patch'],
    ['no input', [], 'patch'],
  ])
    assert.strictEqual(plan.patchName({ found: inputs }), name, what);
});

test('what is said of each file made, sizes, commands and the log', () => {
  const a = file('a.grd');
  const t = file('t.grd');
  // Per part one file each; in one file, or at the door parted by palette,
  // the climates of the parts that went into each.
  const blocks = [{ output: 'a.grf', climate: 0 }, { output: 'a1.grf', climate: 2 }, { output: 't.grf', climate: 3 }, { output: 't.grf', climate: 1 },
    { output: 't-windows.grf', climate: 1 }, { output: 't-windows.grf', climate: 1 }, { output: 'm.grf', climate: 2 }, { output: 'm.grf', climate: 0 },
    { output: 'l.grf', climate: 1, index: 0, file: t }, { output: 'l.grf', climate: 2, index: 1, file: a }];
  const unwritten = [{ event: 'block_not_written', input: 'a.grd', index: 1 }];
  for (const [mode, o, says] of [
    ['block', { name: 'a.grf', size: 999, grfid: '44570102' }, '999 bytes, for every climate, ID\u00a044\u00a057\u00a001\u00a002'],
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

test('per part: each file on its own, its IDs where the tool said the file before ends, names of its own', () => {
  const s = settings({ mode: 'block', grfid: ['AB', '0x1F', '254'] });
  assert.deepStrictEqual(plan.optionsFor(s, FACTS), ['-g', 'AB', '0x1F', '254'], 'the first as typed');
  assert.deepStrictEqual(plan.optionsFor(s, FACTS, '41422001'), ['-g', 'AB', '32', '1'], 'the next where the tool says');
  assert.ok(plan.eachOnItsOwn(s) && !plan.eachOnItsOwn(settings()));
  const inputs = [found('arctic.grd', ['arctic.grf', 'arctic1.grf']), found('bad.exe', [], { usable: false }),
    found('-a.exe', ['./-a.grf', './-a1.grf']), found('c.exe', ['c.grf'])];
  inputs.forEach((f) => (f.args = ['-g', 'DW', '0', '1', f.file.name]));
  assert.deepStrictEqual(plan.partsToName(inputs), [{ name: 'arctic.grd', indices: [0, 1] }, { name: './-a.exe', indices: [0, 1] },
    { name: 'c.exe', indices: [0] }], 'the usable files and their parts, asked of the tool');
  // As the tool names them, a run's own name given where it differs.
  const names = [{ output: null, files: ['arctic.grf', 'arctic1.grf'] }, { output: './-a_exe.grf', files: ['./-a_exe.grf', './-a_exe1.grf'] },
    { output: null, files: ['c.grf'] }];
  const p = plan.makePlan(s, FACTS, inputs, [], names);
  assert.deepStrictEqual(p.runs.map((r) => r.args.slice(4)), [['arctic.grd'], ['-a.exe', './-a_exe.grf'], ['c.exe']]);
  assert.deepStrictEqual(inputs.flatMap((f) => f.blocks.map((b) => b.output)), ['arctic.grf', 'arctic1.grf', './-a_exe.grf', './-a_exe1.grf', 'c.grf']);
  assert.deepStrictEqual(p.runs.map((r) => plan.runUnits(p, r)), [60, 60, 20], 'read and written');
  const ended = { event: 'ended', outcome: 'completed', next_grfid: '44570103' };
  assert.strictEqual(plan.readAnswer(file('a.grd'), [{ event: 'block', input: 'a.grd', index: 0 }, ended]).next, '44570103');
});

test('files that would hold parts of both palettes are named, as the tool told them', () => {
  const notes = [{ event: 'palettes_mixed', file: 'a.grf', dos: [{ input: 'a.grd', index: 0 }], windows: [{ input: './-b.grd', index: 1 }] }];
  const said = plan.mixedPalettes({ notes });
  assert.strictEqual(said.length, 1);
  assert.match(said[0], /^a\.grf holds sprites drawn for the DOS version .*part 1 of a\.grd.*part 2 of -b\.grd/);
  assert.deepStrictEqual(plan.mixedPalettes({ notes: [] }), []);
});
