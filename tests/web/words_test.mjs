// The words a player reads on the page (web/words.js), under node: for each
// problem the tool reports (every kind its table knows, in every
// language), each part of a patch, the device's newgrf folder and the
// tool's notes.
//
//   node --test tests/web/words_test.mjs
import assert from 'node:assert';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import * as words from '../../web/words.js';
import * as lang from '../../web/lang.js';

// What the tests read is the English catalog's.
lang.use('en', JSON.parse(fs.readFileSync(path.join(import.meta.dirname, '../../web/lang/en.json'), 'utf8')));

const file = (name, size = 1000) => ({ name, size });
const PROBLEMS = [
  // [file, problem, what the player must read, what must not appear]
  [file('empty.grd', 0), { kind: 'not_grd_data' }, /is empty: .*Get the file again/, /program/],
  [file('notes.txt'), { kind: 'not_grd_data' }, /is not a graphics patch: choose the patch's \.grd file/, /damaged/],
  [file('setup.exe'), { kind: 'not_grd_data' }, /holds no graphics patch: it is some other program/, /GRD/],
  [file('half.grd'), { kind: 'ends_in_record_data', rejects_block: 1, block: 0, text: 'Rejected block 0' },
    /is damaged from its start: nothing of it can be used/, /before it|block 0|part 0/],
  [file('half.grd'), { kind: 'ends_in_record_data', rejects_block: 1, block: 1, text: 'Rejected block 1' },
    /is damaged in part 2: part 1 is used/, /block/],
  [file('half.grd'), { kind: 'unknown_version', rejects_block: 1, block: 3, text: 'x' },
    /is damaged in part 4: parts 1 to 3 are used/, /block/],
  [file('gone.grd'), { kind: 'cannot_read_input', error_text: 'Input/output error' }, /could not be read \(Input\/output error\)/, /undefined/],
];

for (const [f, p, says, never] of PROBLEMS) {
  test(`${f.name}, ${p.kind}${p.block !== undefined ? ' in block ' + p.block : ''}`, () => {
    const text = words.problemWords(f, p);
    assert.match(text, says);
    assert.doesNotMatch(text, never);
  });
}

// The tool's table of problem kinds (src/cli/problem_kinds.cpp), read
// from its source: each kind's name, what it is about, its console line and
// its line when a system call failed.
function toolKinds() {
  const source = fs.readFileSync(path.join(import.meta.dirname, '../../src/cli/problem_kinds.cpp'), 'utf8');
  // C++ string literals, those side by side joined.
  const strings = (text) => {
    const parts = [];
    let joined = null;
    for (const m of text.matchAll(/"((?:[^"\\]|\\.)*)"|(\S)/g)) {
      if (m[1] === undefined) {
        if (joined !== null) parts.push(joined);
        joined = null;
        parts.push(m[2]);
      } else {
        joined = (joined || '') + JSON.parse('"' + m[1] + '"');
      }
    }
    if (joined !== null) parts.push(joined);
    return parts;
  };
  const named = new Map([...source.matchAll(/constexpr const char\* (\w+) =\s*([^;]+);/g)].map((m) => [m[1], strings(m[2])[0]]));
  const table = /constexpr ProblemKindInfo kKinds\[\] = \{([\s\S]*?)\n\};/.exec(source)[1];
  return [...table.matchAll(/\{(k\w+),([\s\S]*?)\},?\s*(?=\{k|$)/g)].map((m) => {
    const fields = m[2].split(/,(?=(?:[^"]*"[^"]*")*[^"]*$)/).map((f) => f.trim()).filter(Boolean)
      .map((f) => (f.startsWith('"') ? strings(f).join('') : named.has(f) ? named.get(f) : f === 'nullptr' ? null : f));
    const [name, scope, words, fault = null, onError = null] = fields;
    return { name, scope, words, fault, onError };
  });
}

test('every problem kind the tool knows is said in the catalogs\' words, in every language', () => {
  const kinds = toolKinds();
  const schema = JSON.parse(fs.readFileSync(path.join(import.meta.dirname, '../../web/events.json'), 'utf8'));
  assert.deepStrictEqual(kinds.map((k) => k.name), schema.problem_kinds, 'events.json lists the kinds of problem_kinds.cpp');
  const catalogs = lang.CODES.map((code) => [code, JSON.parse(fs.readFileSync(path.join(import.meta.dirname, '../../web/lang', code + '.json'), 'utf8'))]);
  const en = catalogs[0][1];
  const keyOf = (k, error) => (typeof words.TOOL_SAYS[k] === 'object' ? words.TOOL_SAYS[k][error ? 'error' : 'plain'] : words.TOOL_SAYS[k]);
  // A problem of every field, as the tool's event has them (event_report.cpp).
  const event = (k, error) => ({
    kind: k.name, text: 'the tool\'s English', input: 'in.grd', block: 2, sprite: 5, ...(error ? { error: 5, error_text: 'Input/output error' } : {}),
    value: 700, limit: 500, file: 'out.grf', target: 'kept.grf', rejects_block: ['kBlock', 'kSprite'].includes(k.scope) ? 1 : 0, reach: 'input',
  });
  try {
    for (const k of kinds) {
      const rejects = ['kBlock', 'kSprite'].includes(k.scope);
      const keys = rejects ? words.DAMAGED : words.OWN_WORDS[k.name] || [keyOf(k.name, false), ...(k.onError ? [keyOf(k.name, true)] : [])];
      assert.ok(keys.every((key) => key && key in en), `${k.name}: the catalogs have no message for it (words.js)`);
      if (!rejects && !words.OWN_WORDS[k.name]) {
        // In the tool's words, its fields as the catalog's parameters.
        const param = { path: 'input', block: 'block', sprite: 'sprite', value: 'value', limit: 'limit', file: 'file', target: 'target', error: 'error' };
        for (const [words_, key] of [[k.words, keyOf(k.name, false)], ...(k.onError ? [[k.onError, keyOf(k.name, true)]] : [])])
          assert.strictEqual(en[key], words_.replace(/\{(\w+)\}/g, (all, f) => `{${param[f]}}`), `${k.name}: in English the tool's line word for word`);
      }
      for (const [code, catalog] of catalogs) {
        lang.use(code, catalog);
        for (const error of [false, true]) {
          const said = words.problemWords(file('in.grd'), event(k, error));
          assert.doesNotMatch(said, /\{\w+\}|tool's English|undefined|^problem_/, `${code}, ${k.name}: ${said}`);
          if (code !== 'en') assert.ok(!said.includes(k.words.replace(/\{\w+\}.*$/, '').trim()) || !/\p{L}{3}/u.test(k.words.replace(/\{.*$/, '')), `${code}, ${k.name}: left in English: ${said}`);
        }
      }
    }
  } finally {
    lang.use('en', catalogs[0][1]);
  }
  // The English line of one kind with its fields in, as the console prints it.
  assert.strictEqual(words.problemWords(file('in.grd'), event({ name: 'cannot_write_output', scope: 'kOutput' }, true)),
    'in.grd: Error while writing out.grf: Input/output error');
});

test('a part is named by its number from 1, its climate and its palette in words', () => {
  const b = { index: 0, climate: 1, sprites: 1234, palette: 0, output: 'arctic.grf', grfid: '44570102' };
  assert.strictEqual(words.blockWords(b, 'one'),
    'Part 1, for sub-arctic games: 1,234 sprites drawn for the DOS version of the game, goes into arctic.grf (ID\u00a044\u00a057\u00a001\u00a002).');
  assert.match(words.blockWords({ ...b, index: 2, climate: 0, palette: 3 }, 'list'), /^Part 3, for every climate: .* Windows version of the game\.$/);
  assert.strictEqual(words.partList([0, 2, 4]), 'parts 1, 3 and 5');
  assert.deepStrictEqual([0, 999, 1000, 1234567].map(words.grouped), ['0', '999', '1,000', '1,234,567']);
});

// [what the browser tells of itself, the system the page takes it for]
const SYSTEMS = [
  [{ userAgentData: { mobile: true, platform: 'Android' }, platform: 'Linux armv8l' }, 'handheld'],
  // A tablet's Chrome is no "mobile", but its agent says Android.
  [{ userAgentData: { mobile: false, platform: 'Android' }, userAgent: 'Mozilla/5.0 (Linux; Android 14; SM-X710) Chrome/124', platform: 'Linux aarch64' }, 'handheld'],
  [{ userAgent: 'Mozilla/5.0 (Android 14; Mobile; rv:125.0) Gecko/125.0 Firefox/125.0', platform: 'Linux armv8l' }, 'handheld'],
  [{ userAgent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) Safari/604.1', platform: 'iPhone' }, 'handheld'],
  // iPadOS's Safari: a Mac's agent, with a touch screen.
  [{ userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) Version/17.4 Safari/605.1.15', platform: 'MacIntel', maxTouchPoints: 5 }, 'handheld'],
  [{ userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) Version/17.4 Safari/605.1.15', platform: 'MacIntel', maxTouchPoints: 0 }, 'mac'],
  [{ userAgentData: { mobile: false, platform: 'Windows' }, platform: 'Win32' }, 'windows'],
  [{ userAgentData: { mobile: false, platform: 'Linux' }, userAgent: 'Mozilla/5.0 (X11; Linux x86_64) Chrome/124', platform: 'Linux x86_64' }, 'linux'],
];
test('the newgrf folder the result names fits the device: a phone or tablet gets none', () => {
  for (const [nav, want] of SYSTEMS) assert.strictEqual(words.systemOf(nav), want, JSON.stringify(nav));
  assert.match(words.folderWords('linux'), /~\/\.local\/share\/openttd\/newgrf .*Ctrl\+H/);
  assert.match(words.folderWords('windows'), /^on Windows: Documents\\OpenTTD\\newgrf$/);
});

test("the tool's notes in a player's words, the ones to act on marked", () => {
  const parted = words.noteWords({ event: 'palettes_parted', input: './a.grd', dos_file: 'a.grf', windows_file: 'a-windows.grf' });
  assert.match(parted.text, /^a\.grd has parts drawn for the DOS version .* went into a\.grf and a-windows\.grf, .*add both to the game\.$/);
  assert.strictEqual(parted.bad, false);
  const mixed = words.noteWords({ event: 'palettes_mixed', file: 'a.grf', dos: [{ input: './a.grd', index: 0 }], windows: [{ input: './a.grd', index: 1 }] });
  assert.match(mixed.text, /^a\.grf holds .*\(part 1 of a\.grd\).*\(part 2 of a\.grd\)\. .*Choose “One file for each part/);
  assert.strictEqual(mixed.bad, true);
  // The tool's own notes, said again from their fields: in English, word for
  // word what the tool wrote (its text less the "Note: ").
  const tools = [
    // As src/cli/event_report_test.cpp has the tool write it.
    { event: 'name_taken', input: 'a.grd', index: 0, taken: 'y.grf', name: 'y_2.grf', holder: { input: 'b.grd', index: 0 },
      text: 'Note: y.grf already holds b.grd block 0 of this run, so a.grd block 0 goes into y_2.grf instead; a run never writes over its own files. Nothing to do; for names of your own, convert each patch on its own and name its file: diffweld <patch> <name>.grf.\n' },
    // As tests/placement_test.cpp and tests/program_test.cpp have it.
    { event: 'sprites_left_out', base_name: 'trgc', count: 3, indices: [343, 400, 500],
      text: 'Note: 3 sprites of trgc.grf are left out, numbers 343, 400 and 500: OpenTTD loads no sprite of that base file from there, so they would only replace unrelated pictures. Nothing to do; the rest of the patch is not affected.\n' },
    { event: 'sprites_left_out', base_name: 'trgc', count: 1, indices: [400],
      text: 'Note: 1 sprite of trgc.grf is left out, number 400: OpenTTD loads no sprite of that base file from there, so it would only replace an unrelated picture. Nothing to do; the rest of the patch is not affected.\n' },
    // Stretches of numbers, a count past a thousand (the tool groups no
    // digits) and a name's unprintable byte as the tool prints it.
    { event: 'sprites_left_out', base_name: 'tr\u0007g', count: 1204, indices: [343, 344, 400, ...Array.from({ length: 200 }, (_, i) => 1000 + i)],
      text: 'Note: 1204 sprites of tr\\x07g.grf are left out, numbers 343-344, 400 and 1000-1199: OpenTTD loads no sprite of that base file from there, so they would only replace unrelated pictures. Nothing to do; the rest of the patch is not affected.\n' },
  ];
  for (const n of tools) assert.deepStrictEqual(words.noteWords(n), { text: n.text.replace(/^Note: /, '').trim(), bad: false });
  assert.strictEqual(words.noteWords({ event: 'block_not_written', input: 'a.grd', index: 1, text: 'Note: x' }), null);
});

// One of each note the worker keeps (worker.js), as the tool writes it.
const NOTES = {
  palettes_mixed: { event: 'palettes_mixed', file: 'a.grf', dos: [{ input: 'a.grd', index: 0 }], windows: [{ input: 'a.grd', index: 1 }] },
  palettes_parted: { event: 'palettes_parted', input: 'a.grd', dos_file: 'a.grf', windows_file: 'a-windows.grf' },
  sprites_left_out: { event: 'sprites_left_out', base_name: 'trgc', count: 2, indices: [343, 344] },
  block_not_written: { event: 'block_not_written', input: 'a.grd', index: 1, base_name: 'trgc' },
  name_taken: { event: 'name_taken', input: 'a.grd', index: 0, taken: 'y.grf', name: 'y_2.grf', holder: { input: 'b.grd', index: 0 } },
  dos_palette_unmarked: { event: 'dos_palette_unmarked', files: ['a.grf', 'b.grf'] },
  grfid_shared: { event: 'grfid_shared', grfid: '44570102', files: ['a.grf', 'b.grf'] },
  reserved_grfid: { event: 'reserved_grfid' },
};

test('every note the worker keeps is said in the catalogs\' words, in every language', () => {
  const worker = fs.readFileSync(path.join(import.meta.dirname, '../../web/worker.js'), 'utf8');
  const kept = /((?:\s*case '\w+':)+)\s*told\.notes\.push/.exec(worker)[1].match(/'\w+'/g).map((c) => c.slice(1, -1));
  assert.deepStrictEqual([...kept].sort(), Object.keys(NOTES).sort(), 'the notes the worker keeps, one sample of each here');
  const dir = path.join(import.meta.dirname, '../../web/lang');
  try {
    for (const code of lang.CODES) {
      lang.use(code, JSON.parse(fs.readFileSync(path.join(dir, code + '.json'), 'utf8')));
      for (const k of kept) {
        const said = words.noteWords(NOTES[k]);
        // A part that makes no file is told by its input's line instead.
        if (k === 'block_not_written') {
          assert.strictEqual(said, null);
          continue;
        }
        assert.doesNotMatch(said.text, /\{\w+\}|undefined|^note_/, `${code}, ${k}: ${said.text}`);
      }
    }
  } finally {
    lang.use('en', JSON.parse(fs.readFileSync(path.join(dir, 'en.json'), 'utf8')));
  }
  // What mends them on the page, in English.
  assert.match(words.noteWords({ ...NOTES.dos_palette_unmarked, files: ['a.grf'] }).text, /^OpenTTD will show a\.grf .* its sprites .*Tick “Tell OpenTTD which colours/);
  assert.match(words.noteWords(NOTES.dos_palette_unmarked).text, /^OpenTTD will show a\.grf and b\.grf .* their sprites .*select each file/);
  assert.match(words.noteWords(NOTES.grfid_shared).text, /^a\.grf and b\.grf share the ID 44\u00a057\u00a001\u00a002/);
  assert.strictEqual(words.noteWords(NOTES.reserved_grfid).bad, true);
});
