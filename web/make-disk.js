// Writes SITE/disk.js, what the page takes when it is opened from disk (a
// double-clicked index.html, a file:// address): there a browser starts no
// worker from a file and fetches no file, but it does run a plain <script>.
// disk.js sets `diffweldDisk`: the worker's code as one string (diffweld.js,
// fastfs.js and worker.js, and the tool's wasm in base64), which client.js
// starts from a Blob, the game's palettes and the page's catalogs of words
// (lang/*.json). Over http the page never loads it. It also writes into
// SITE/index.html the one message the page says when disk.js is missing.
//
//   node web/make-disk.js SITE      (scripts/build-web, after SITE is filled)
'use strict';
const fs = require('fs');
const path = require('path');

const site = process.argv[2];
if (!site) throw new Error('usage: node web/make-disk.js SITE');
const read = (name) => fs.readFileSync(path.join(site, name));
const text = (name) => read(name).toString('utf8');
const base64 = (name) => JSON.stringify(read(name).toString('base64'));
const bytes = (name) => `Uint8Array.from(atob(${base64(name)}), (c) => c.charCodeAt(0))`;

// diffweld.js first: worker.js imports it and fastfs.js only where no
// script brought them before, and compiles the wasm it is handed.
const worker = [`self.diffweldWasm = ${bytes('diffweld.wasm')};`, text('diffweld.js'), text('fastfs.js'), text('worker.js')].join('\n');
const languages = fs.readdirSync(path.join(site, 'lang')).filter((f) => f.endsWith('.json'))
  .map((f) => [f.replace(/\.json$/, ''), JSON.parse(text(path.join('lang', f)))]);
const disk = `// Made by web/make-disk.js for the page opened from disk; see there.
'use strict';
var diffweldDisk = {
  worker: ${JSON.stringify(worker)},
  palettes: ${bytes('palettes.bin')},
  lang: ${JSON.stringify(Object.fromEntries(languages))},
};
`;
fs.writeFileSync(path.join(site, 'disk.js'), disk);

// Without disk.js the page has no catalog: its message for that, in each
// language, goes into the page itself.
const missing = JSON.stringify(Object.fromEntries(languages.map(([code, words]) => [code, words.disk_missing]))).replace(/</g, '\\u003c');
const page = text('index.html');
const slot = '<script type="application/json" id="disk-missing"></script>';
if (!page.includes(slot)) throw new Error('index.html has no ' + slot);
fs.writeFileSync(path.join(site, 'index.html'), page.replace(slot, slot.replace('><', '>' + missing + '<')));
