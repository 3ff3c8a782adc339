// The page's pure modules under node: the words a player reads for each
// problem the tool reports, and the .tar the page saves (read back as
// OpenTTD reads it: every file under one folder, names ending in .grf).
//
//   node tests/web/page_modules_test.js
'use strict';
const assert = require('assert');
const words = require('../../web/words.js');
const { tarFiles } = require('../../web/tar.js');
const { tarEntries } = require('./game.js');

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

const { check, finish } = require('./checks');

for (const [f, p, says, never] of PROBLEMS) {
  check(`${f.name}, ${p.kind}${p.block !== undefined ? ' in block ' + p.block : ''}`, () => {
    const text = words.problemWords(f, p);
    assert.match(text, says);
    assert.doesNotMatch(text, never);
  });
}

// The tool's table of problem kinds (src/cli/problem_kinds.cpp), read
// from its source: each kind's name, what it is about, its console line and
// its line when a system call failed.
function toolKinds() {
  const fs = require('fs');
  const path = require('path');
  const source = fs.readFileSync(path.join(__dirname, '../../src/cli/problem_kinds.cpp'), 'utf8');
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

check('every problem kind the tool knows is said in the catalogs\' words, in every language', () => {
  const fs = require('fs');
  const path = require('path');
  const lang = require('../../web/lang.js');
  const kinds = toolKinds();
  const schema = JSON.parse(fs.readFileSync(path.join(__dirname, '../../web/events.json'), 'utf8'));
  assert.deepStrictEqual(kinds.map((k) => k.name), schema.problem_kinds, 'events.json lists the kinds of problem_kinds.cpp');
  const catalogs = lang.CODES.map((code) => [code, JSON.parse(fs.readFileSync(path.join(__dirname, '../../web/lang', code + '.json'), 'utf8'))]);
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

check('a part is named by its number from 1, its climate and its palette in words', () => {
  const b = { index: 0, climate: 1, sprites: 1234, palette: 0, output: 'arctic.grf', grfid: '44570102' };
  assert.strictEqual(words.blockWords(b, 'one'),
    'Part 1, for sub-arctic games: 1,234 sprites drawn for the DOS version of the game, goes into arctic.grf (ID 44 57 01 02).');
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
check('the newgrf folder the result names fits the device: a phone or tablet gets none', () => {
  for (const [nav, want] of SYSTEMS) assert.strictEqual(words.systemOf(nav), want, JSON.stringify(nav));
  assert.match(words.folderWords('linux'), /~\/\.local\/share\/openttd\/newgrf .*Ctrl\+H/);
  assert.match(words.folderWords('windows'), /^on Windows: Documents\\OpenTTD\\newgrf$/);
});

check("the tool's notes in a player's words, the ones to act on marked", () => {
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

check('the .tar holds every file under one folder, byte for byte, however long the names', () => {
  const long = 'n'.repeat(90);
  const files = [
    { name: 'arctic.grf', pieces: [new Uint8Array([1, 2, 3])] },
    { name: 'arctic1.grf', pieces: [new Uint8Array(600).fill(7), new Uint8Array(10).fill(9)] },
    { name: long + 'a.grf', pieces: [new Uint8Array(512).fill(1)] },
    { name: long + 'b.grf', pieces: [] },
    { name: 'Über.grf', pieces: [new Uint8Array([4])] },
  ];
  const tar = Buffer.concat(tarFiles('My patch', files, 0).map((p) => Buffer.from(p)));
  assert.strictEqual(tar.length % 512, 0);
  const read = tarEntries(tar);
  assert.strictEqual(read.size, files.length, [...read.keys()].join(', '));
  const names = [...read.keys()];
  for (const n of names) assert.match(n, /^My patch\/[^/]+\.grf$/);
  assert.ok(names.every((n) => Buffer.byteLength(n) <= 99), 'every name fits its header');
  files.forEach((f, i) => assert.ok(read.get(names[i]).equals(Buffer.concat(f.pieces.map((p) => Buffer.from(p)))), f.name));
  // GNU tar reads it as well, with no complaint.
  const { spawnSync } = require('child_process');
  const t = spawnSync('tar', ['-tvf', '-'], { input: tar });
  assert.strictEqual(t.status, 0, String(t.stderr));
});

check('every script of the page and its worker is copied into the site and kept for offline use', () => {
  const fs = require('fs');
  const path = require('path');
  const web = (name) => fs.readFileSync(path.join(__dirname, '../../web', name), 'utf8');
  const scripts = [...web('index.html').matchAll(/<script src="([^"]+)"/g)].map((m) => m[1]);
  const imported = [...web('worker.js').matchAll(/importScripts\(([^)]*)\)/g)].flatMap((m) => [...m[1].matchAll(/'([^']+)'/g)].map((n) => n[1]));
  const cached = [.../const FILES = \[([^\]]*)\]/.exec(web('sw.js'))[1].matchAll(/'([^']+)'/g)].map((m) => m[1]);
  const build = fs.readFileSync(path.join(__dirname, '../../scripts/build-web'), 'utf8');
  const copied = [...build.matchAll(/web\/([\w.]+\.(?:js|html|css))\b/g)].map((m) => m[1]);
  assert.ok(scripts.includes('app.js') && imported.includes('fastfs.js'), 'the lists are found');
  for (const name of [...scripts, 'worker.js', ...imported]) {
    assert.ok(cached.includes(name), `${name} is in sw.js's FILES`);
    if (fs.existsSync(path.join(__dirname, '../../web', name))) assert.ok(copied.includes(name), `scripts/build-web copies web/${name}`);
  }
  // The catalogs, copied as a folder.
  assert.match(build, /cp -r web\/lang build-web\/lang/);
  for (const f of fs.readdirSync(path.join(__dirname, '../../web/lang'))) assert.ok(cached.includes('lang/' + f), `lang/${f} is in sw.js's FILES`);
});

check('the page asks only for events, problem kinds and problem fields the tool writes (web/events.json)', () => {
  const fs = require('fs');
  const path = require('path');
  const web = path.join(__dirname, '../../web');
  const schema = JSON.parse(fs.readFileSync(path.join(web, 'events.json'), 'utf8'));
  const scripts = fs.readdirSync(web).filter((f) => f.endsWith('.js'));
  const asked = new Set();
  const kinds = new Set();
  for (const f of scripts) {
    const text = fs.readFileSync(path.join(web, f), 'utf8');
    for (const m of text.matchAll(/\.event\s*[!=]==\s*'(\w+)'/g)) asked.add(m[1]);
    for (const m of text.matchAll(/\.kind\s*[!=]==\s*'([a-z_]+)'/g)) kinds.add(m[1]);
    for (const m of text.matchAll(/\[((?:'[a-z_]+',?\s*)+)\]\.includes\(\w+\.kind\)/g))
      for (const k of m[1].matchAll(/'([a-z_]+)'/g)) kinds.add(k[1]);
    // The worker's switch over the tool's events.
    const cases = text.match(/switch \(e\.event\) \{[\s\S]*?\n    \}/);
    if (cases) for (const m of cases[0].matchAll(/case '(\w+)':/g)) asked.add(m[1]);
  }
  assert.ok(asked.size >= 8, `found only ${[...asked]}`);
  for (const e of asked) assert.ok(schema.events[e], `the page asks for the event "${e}", which the tool does not write`);
  for (const k of kinds) assert.ok(schema.problem_kinds.includes(k), `the page asks for the problem kind "${k}"`);
  const problem = schema.events.problem;
  const fields = new Set([...problem.fields, ...problem.optional]);
  const wordsText = fs.readFileSync(path.join(web, 'words.js'), 'utf8');
  for (const m of wordsText.matchAll(/\bp\.(\w+)/g)) assert.ok(fields.has(m[1]), `words.js reads the problem field "${m[1]}"`);
  // The tool's own line is English: the page says each problem from its fields.
  assert.doesNotMatch(wordsText, /\b[pn]\.text\b/, 'words.js shows the tool\'s English text');
});

check('the page and its worker send and take only the messages web/messages.json describes', () => {
  const fs = require('fs');
  const path = require('path');
  const web = path.join(__dirname, '../../web');
  const schema = JSON.parse(fs.readFileSync(path.join(web, 'messages.json'), 'utf8'));
  const text = (f) => fs.readFileSync(path.join(web, f), 'utf8');
  const types = (source, pattern) => new Set([...source.matchAll(pattern)].map((m) => m[1]));
  const worker = text('worker.js');
  const page = ['client.js', 'app.js', 'gallery.js'].map(text).join('\n');
  const sides = [
    // What the page asks and hands over, and what the worker takes.
    ['to_worker', types(page, /(?:ask\(|postMessage\()\{ type: '(\w+)'/g), types(worker, /(?:question|event\.data)\.type [!=]== '(\w+)'/g)],
    // What the worker sends and answers, and what the page takes.
    ['to_page', types(worker, /(?:postMessage\(|return )\{ type: '(\w+)'/g), types(page, /m\.type === '(\w+)'/g)],
  ];
  for (const [way, sent, taken] of sides) {
    const described = Object.keys(schema[way]);
    assert.ok(sent.size >= 4 && taken.size >= 1, `${way}: found ${[...sent]} and ${[...taken]}`);
    for (const t of [...sent, ...taken]) assert.ok(described.includes(t), `${way}: "${t}" is not in messages.json`);
    // Questions are answered by their seq: the page takes them without naming their type.
    for (const t of described) if (way === 'to_worker' || !schema[way][t].fields.includes('seq')) assert.ok(sent.has(t) || taken.has(t), `${way}: "${t}" is described but never sent`);
  }
});

finish('page modules');
