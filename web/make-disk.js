// Writes SITE/disk.js, what the page takes when it is opened from disk (a
// double-clicked index.html, a file:// address): there a browser starts no
// worker from a file, fetches no file and loads no module, but it does run
// a plain <script>. disk.js sets `diffweldDisk` (the worker's code as one
// string: the tool's wasm in base64, diffweld.js, fastfs.js and worker.js;
// the game's palettes; the page's catalogs of words, lang/*.json) and then
// runs the page's own modules, bundled into one plain script. Over http the
// page never loads it. It also fills in SITE/index.html the plain script
// that loads disk.js from disk, with the one message the page says when
// disk.js is missing, in each language.
//
//   node web/make-disk.js SITE      (scripts/build-web, after SITE is filled)
import fs from 'node:fs';
import path from 'node:path';
import * as lang from './lang.js';

const site = process.argv[2];
if (!site) throw new Error('usage: node web/make-disk.js SITE');
const read = (name) => fs.readFileSync(path.join(site, name));
const text = (name) => read(name).toString('utf8');
const base64 = (name) => JSON.stringify(read(name).toString('base64'));
const bytes = (name) => `Uint8Array.from(atob(${base64(name)}), (c) => c.charCodeAt(0))`;

// Modules as one plain script: each in a function of its own, its imports
// taken from the modules before it, its exports handed on. The page's
// modules keep to the forms read here (named or namespace imports from
// './name.js', and `export { ... }` or `export default`), so that one they
// do not would stop the build rather than the page.
function bundle(entry, outside = {}) {
  const order = [];
  const sources = new Map();
  const visit = (name, from) => {
    if (sources.has(name) || name in outside) return;
    const source = text(name);
    sources.set(name, source);
    for (const m of source.matchAll(/^import (?:[^'"]+ from )?'\.\/([\w-]+\.js)';$/gm)) visit(m[1], name);
    order.push(name);
  };
  visit(entry);
  const modules = order.map((name) => {
    let body = sources.get(name);
    body = body.replace(/^import \* as (\w+) from '\.\/([\w-]+\.js)';$/gm, (all, as, from) => `const ${as} = modules[${JSON.stringify(from)}];`);
    body = body.replace(/^import \{ ([\w, ]+) \} from '\.\/([\w-]+\.js)';$/gm, (all, names, from) => `const { ${names} } = modules[${JSON.stringify(from)}];`);
    body = body.replace(/^import (\w+) from '\.\/([\w-]+\.js)';$/gm, (all, as, from) => `const ${as} = modules[${JSON.stringify(from)}].default;`);
    body = body.replace(/^import '\.\/([\w-]+\.js)';$/gm, '');
    const exported = [];
    body = body.replace(/^export \{ ([\w, ]+) \};$/gm, (all, names) => (exported.push(names), ''));
    body = body.replace(/^export default (\w+);$/m, (all, name) => (exported.push(`default: ${name}`), ''));
    const exports = `{ ${exported.join(', ')} }`;
    if (/^\s*(?:import|export)\b/m.test(body)) throw new Error(`make-disk.js: ${name} has an import or export it cannot bundle`);
    return `modules[${JSON.stringify(name)}] = (function () {\n'use strict';\n${body}\nreturn ${exports};\n})();`;
  });
  const given = Object.entries(outside).map(([name, code]) => `modules[${JSON.stringify(name)}] = ${code};`);
  return `(function () {\nconst modules = {};\n${[...given, ...modules].join('\n')}\n})();\n`;
}

// The tool as emscripten wrote it, an ES module: in a plain script it
// gives its factory as a value, and the address of its own script (which
// the worker never asks for: it hands the tool its wasm compiled) is none.
function toolScript() {
  const tool = text('diffweld.js');
  const end = 'export default createDiffweld;';
  if (!tool.includes(end) || !tool.includes('import.meta.url')) throw new Error('make-disk.js: diffweld.js is no longer the module it reads');
  return `(function () {\n${tool.replace(end, 'return createDiffweld;').replaceAll('import.meta.url', 'undefined')}\n})()`;
}

const worker = `self.diffweldWasm = ${bytes('diffweld.wasm')};\n` + bundle('worker.js', { 'diffweld.js': `{ default: ${toolScript()} }` });
const languages = fs.readdirSync(path.join(site, 'lang')).filter((f) => f.endsWith('.json'))
  .map((f) => [f.replace(/\.json$/, ''), JSON.parse(text(path.join('lang', f)))]);
const disk = `// Made by web/make-disk.js for the page opened from disk; see there.
'use strict';
var diffweldDisk = {
  worker: ${JSON.stringify(worker)},
  palettes: ${bytes('palettes.bin')},
  lang: ${JSON.stringify(Object.fromEntries(languages))},
};
${bundle('app.js')}`;
fs.writeFileSync(path.join(site, 'disk.js'), disk);

// From disk, the page's only plain script: it loads disk.js, and without it
// says so in the language the page would have chosen (lang.js's own choice,
// written in here), since the catalogs come with disk.js.
const missing = Object.fromEntries(languages.map(([code, words]) => [code, words.disk_missing]));
const start = `
if (location.protocol === 'file:') {
  const CODES = ${JSON.stringify(lang.CODES)};
  const KEPT = ${JSON.stringify(lang.KEPT)};
  ${lang.kept}
  ${lang.bestOf}
  ${lang.choice}
  const script = document.createElement('script');
  script.src = 'disk.js';
  script.onerror = () => {
    const said = ${JSON.stringify(missing)};
    document.getElementById('files-note').textContent = said[choice()] || said.en;
    document.getElementById('convert').disabled = true;
    document.body.dataset.ready = 'failed';
  };
  document.body.append(script);
}
`.replace(/<\//g, '<\\/');
const page = text('index.html');
const slot = '<script id="disk-start"></script>';
if (!page.includes(slot)) throw new Error('index.html has no ' + slot);
fs.writeFileSync(path.join(site, 'index.html'), page.replace(slot, `<script id="disk-start">${start}</script>`));
