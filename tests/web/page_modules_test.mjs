// The page's modules as files: the .tar the page saves (read back as
// OpenTTD reads it: every file under one folder, names ending in .grf),
// every module copied into the site and kept for offline use, and the
// events and messages the page and its worker name against what the tool
// and the worker write.
//
//   node --test tests/web/page_modules_test.mjs
import assert from 'node:assert';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { tarFiles } from '../../web/tar.js';
import game from './game.js';

const { tarEntries } = game;

test('the .tar holds every file under one folder, byte for byte, however long the names', () => {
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
  const t = spawnSync('tar', ['-tvf', '-'], { input: tar });
  assert.strictEqual(t.status, 0, String(t.stderr));
});

test('every script of the page and its worker is copied into the site and kept for offline use', () => {
  const dir = path.join(import.meta.dirname, '../../web');
  const web = (name) => fs.readFileSync(path.join(dir, name), 'utf8');
  // The page's scripts, the modules they import, and the module worker
  // client.js starts with what it imports, as far as they reach.
  const scripts = new Set([...web('index.html').matchAll(/<script (?:type="module" )?src="([^"]+)"/g)].map((m) => m[1]));
  assert.match(web('client.js'), /new Worker\('worker\.js', \{ type: 'module' \}\)/, 'the worker is a module worker');
  scripts.add('worker.js');
  for (const name of scripts) {
    if (!fs.existsSync(path.join(dir, name))) continue;
    for (const m of web(name).matchAll(/^import (?:[^'"]+ from )?'\.\/([^']+)';$/gm)) scripts.add(m[1]);
  }
  const cached = [.../const FILES = \[([^\]]*)\]/.exec(web('sw.js'))[1].matchAll(/'([^']+)'/g)].map((m) => m[1]);
  const build = fs.readFileSync(path.join(import.meta.dirname, '../../scripts/build-web'), 'utf8');
  const copied = [...build.matchAll(/web\/([\w.-]+\.(?:js|html|css))\b/g)].map((m) => m[1]);
  for (const name of ['app.js', 'words.js', 'lang.js', 'fastfs.js', 'diffweld.js', 'gallery.js']) assert.ok(scripts.has(name), `${name} is found among the page's scripts`);
  for (const name of scripts) {
    assert.ok(cached.includes(name), `${name} is in sw.js's FILES`);
    if (fs.existsSync(path.join(dir, name))) assert.ok(copied.includes(name), `scripts/build-web copies web/${name}`);
  }
  // The catalogs, copied as a folder.
  assert.match(build, /cp -r web\/lang build-web\/lang/);
  for (const f of fs.readdirSync(path.join(dir, 'lang'))) assert.ok(cached.includes('lang/' + f), `lang/${f} is in sw.js's FILES`);
});

test('the page asks only for events, problem kinds and problem fields the tool writes (web/events.json)', () => {
  const web = path.join(import.meta.dirname, '../../web');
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

test('the page and its worker send and take only the messages web/messages.json describes', () => {
  const web = path.join(import.meta.dirname, '../../web');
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
