// Runs the tool for the page, away from the page's own thread so that a long
// conversion never freezes it. Every conversion gets a fresh instance of the
// tool: nothing (open files, static state, the file system) carries over.
//
// The chosen files are mounted read-only at /in (read before the run when
// they are small enough, else in slices while it goes, so that a large input
// is never held whole; see fastfs.js) and linked into the
// working directory /work under their own names, so that the tool sees the
// same arguments and writes the same file names as on the command line. It
// writes its GRF files into /work, in memory.
//
// The page learns what happens from the tool's events (JSON, one per event:
// inputs, blocks, files written, problems, progress, the run's end), never
// by reading its log, and takes the tool's facts (the temporary file's name,
// the identity's defaults), its reading of the typed ID and its previews
// from an instance kept for such questions. Every message either way is
// described in messages.json. A module worker; a page opened from disk
// starts it bundled into one plain script instead (make-disk.js).
import createDiffweld from './diffweld.js';
import { checkFileSystems, fasterFiles, keepApart, copyOut, takeFiles, blobOf, prefetch } from './fastfs.js';

let compiled = null;
const kept = new Map(); // inputs read before, for the next question (see prefetch)

// Compiled once per worker, instantiated once per conversion.
function compiledTool() {
  if (!compiled && self.diffweldWasm) compiled = WebAssembly.compile(self.diffweldWasm);
  if (!compiled) {
    compiled = WebAssembly.compileStreaming(fetch('diffweld.wasm'))
      // A server that does not send the wasm type still serves the bytes.
      .catch(() =>
        fetch('diffweld.wasm')
          .then((r) => {
            if (!r.ok) throw new Error('diffweld.wasm could not be loaded (HTTP ' + r.status + ')');
            return r.arrayBuffer();
          })
          .then((bytes) => WebAssembly.compile(bytes)));
    compiled.catch(() => {
      compiled = null;
    });
  }
  return compiled;
}

function instantiate(module, options) {
  return createDiffweld({
    noInitialRun: true,
    // The wasm comes compiled (below): nothing is looked for beside the
    // script, which a worker started from a Blob has no folder to look in.
    locateFile: (path) => path,
    ...options,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
      return {};
    },
  });
}

// The instance that answers the page's questions and makes its previews;
// no conversion ever uses it. Its events go to whoever asks at the time.
let asking = null;
let askingEvents = () => {};
const askingRead = new Map(); // what prefetch read for the preview under way
function askingTool() {
  if (!asking) {
    asking = compiledTool().then((module) =>
      instantiate(module, {
        // What the command line echoes while a preview reads it is no news.
        print: () => {},
        printErr: () => {},
        onEvent: (json) => askingEvents(JSON.parse(json)),
      }).then((tool) => {
        // A preview reads every block of the patch, as a conversion does.
        checkFileSystems(tool.FS);
        fasterFiles(tool.FS, askingRead, () => {}, false);
        return tool;
      }));
    asking.catch(() => {
      asking = null;
    });
  }
  return asking;
}

function byName(a, b) {
  return a.name.localeCompare(b.name, 'en', { numeric: true });
}

function failure(e) {
  return { kind: e && e.name ? e.name : 'Error', message: String(e && e.message ? e.message : e) };
}

// What the tool tells as a conversion goes (its events), kept for the page:
// problems (each with the input it came up in), files written, files whose
// parts were drawn in both palettes; and now and then the progress, with the
// log so far.
function conversionEvents() {
  const told = { input: '', problems: [], notes: [], written: [], log: null };
  // Sprites handled so far, each counted once as it is read and once as it
  // is written: the page's one bar for the whole conversion. `loop`: sprites
  // of the loop under way.
  const at = { block: null, phase: '', units: 0, loop: 0, percent: 0, lastReport: 0, logSent: 0 };
  told.onEvent = (json) => {
    const e = JSON.parse(json);
    keepEvent(told, at, e);
    // A large input reports its progress for a while: show it now and then.
    const now = performance.now();
    if (e.event !== 'progress' && e.event !== 'opening') return;
    if (e.event === 'progress' && now - at.lastReport < 150) return;
    at.lastReport = now;
    reportProgress(told, at);
  };
  return told;
}

function keepEvent(told, at, e) {
  switch (e.event) {
    case 'opening':
      told.input = e.input;
      Object.assign(at, { block: null, phase: 'opening' });
      break;
    case 'reading':
      Object.assign(at, { phase: 'reading', loop: e.sprites, percent: 0 });
      break;
    case 'block':
      Object.assign(at, { block: e, phase: 'writing', loop: e.sprites, percent: 0 });
      break;
    case 'progress':
      at.percent = e.percent;
      break;
    case 'items_done':
      Object.assign(at, { units: at.units + at.loop, loop: 0, percent: 0 });
      break;
    case 'problem':
      told.problems.push({ ...e, input: e.input || told.input });
      break;
    case 'written':
      told.written.push(e);
      break;
    case 'palettes_mixed':
    case 'palettes_parted':
    case 'sprites_left_out':
    case 'block_not_written':
    case 'name_taken':
    case 'dos_palette_unmarked':
    case 'grfid_shared':
    case 'reserved_grfid':
      told.notes.push(e);
      break;
    case 'ended':
      told.outcome = e.outcome;
      break;
  }
}

// The log so far goes along, so that a conversion stopped half way still
// shows what the tool said up to then.
function reportProgress(told, at) {
  const log = told.log;
  const upTo = log ? log.usedBytes : 0;
  const said = new Uint8Array(Math.max(0, upTo - at.logSent));
  if (said.length) copyOut(log, said, at.logSent);
  at.logSent = upTo;
  const units = at.units + Math.floor((at.loop * at.percent) / 100);
  self.postMessage({ type: 'progress', input: told.input, phase: at.phase, units, block: at.block, log: said }, [said.buffer]);
}

// The instance's files for a run: standard output into /diffweld.log, the
// inputs at /in, linked into the working folder /work. Returns the log's
// node and whether the browser ran out of memory for the files so far.
function runFiles(FS, files, read) {
  // Standard output goes into a file, as when the console tool's output is
  // redirected: the same bytes, and the tool does not take it for a terminal
  // (it flushes a terminal on every step of the progress bar).
  FS.close(FS.getStream(1));
  const run = { log: null, memoryFull: false };
  checkFileSystems(FS);
  const fast = fasterFiles(FS, read, () => (run.memoryFull = true));
  run.log = FS.open('/diffweld.log', 'w').node;
  if (fast) keepApart(run.log);

  FS.mkdir('/in');
  FS.mount(FS.filesystems.WORKERFS, { files }, '/in');
  FS.mkdir('/work');
  for (const f of files) FS.symlink('/in/' + f.name, '/work/' + f.name);
  FS.chdir('/work');
  return run;
}

// Every file the tool wrote. The inputs are links, and a temporary file left
// by a run that stopped half way is no GRF. Their bytes go to the page as
// they lie in memory (see takeFiles).
function writtenFiles(FS, facts, written) {
  const outputs = [];
  const nodes = [];
  for (const name of FS.readdir('/work')) {
    if (name === '.' || name === '..' || name === facts.temp_name) continue;
    const path = '/work/' + name;
    if (!FS.isFile(FS.lstat(path).mode)) continue;
    const node = FS.lookupPath(path).node;
    const told = written.find((w) => w.file === name);
    nodes.push(node);
    outputs.push({ name, size: node.usedBytes, grfid: told ? told.grfid : null });
  }
  const { buffers, files: stretches } = takeFiles(nodes);
  outputs.forEach((o, i) => (o.stretches = stretches[i]));
  outputs.sort(byName);
  return { outputs, buffers };
}

// `door`: the players' door's conversion (players_door.h) of the files
// `args` name, in place of the command line.
async function convert(files, args, door) {
  const t0 = performance.now();
  let runtimeSays = '';
  const [module, read] = await Promise.all([compiledTool(), prefetch(files, kept)]);
  const told = conversionEvents();
  const tool = await instantiate(module, {
    // The runtime's own messages (an abort, say) go below the tool's log.
    print: (text) => (runtimeSays += text + '\n'),
    printErr: (text) => (runtimeSays += text + '\n'),
    onEvent: told.onEvent,
  });
  const FS = tool.FS;
  const facts = JSON.parse(tool.ccall('diffweld_facts', 'string', [], []));
  const run = runFiles(FS, files, read);
  told.log = run.log;

  let status = null;
  let stopped = null;
  const t1 = performance.now();
  try {
    status = door
      ? tool.ccall('diffweld_door', 'number', ['string'], [args.map((a) => a + '\x1F').join('')])
      : tool.callMain(args);
  } catch (e) {
    stopped = failure(e);
  }
  const t2 = performance.now();

  const logBlob = new Blob([blobOf(run.log, 'text/plain'), runtimeSays], { type: 'text/plain' });
  const { outputs, buffers } = writtenFiles(FS, facts, told.written);
  return {
    status,
    stopped,
    memoryFull: run.memoryFull,
    outputs,
    buffers,
    problems: told.problems,
    notes: told.notes,
    outcome: told.outcome || null,
    log: logBlob,
    // Where the time went, for bench/web_big_input.js.
    times: { start: t1 - t0, run: t2 - t1, collect: performance.now() - t2 },
  };
}

let previews = 0;

// Runs `use` in a working folder of the asking tool's that holds the files
// under their own names, as a conversion's does.
async function withFiles(tool, files, use) {
  for (const [file, pieces] of await prefetch(files, kept)) askingRead.set(file, pieces);
  const FS = tool.FS;
  const dir = '/preview' + ++previews;
  FS.mkdir(dir);
  FS.mkdir(dir + '/in');
  FS.mount(FS.filesystems.WORKERFS, { files }, dir + '/in');
  FS.mkdir(dir + '/work');
  for (const f of files) FS.symlink(dir + '/in/' + f.name, dir + '/work/' + f.name);
  FS.chdir(dir + '/work');
  try {
    return use();
  } finally {
    askingRead.clear();
    FS.chdir('/');
    FS.unmount(dir + '/in');
  }
}

// The ID the tool derives from the patch for the page: eight hex digits.
function patchGrfid(tool, files) {
  return withFiles(tool, files, () =>
    tool.ccall('diffweld_patch_grfid', 'string', ['string'], [files.map((f) => f.name + '\x1F').join('')]));
}

// Reads the chosen files as the conversion `args` would, writing nothing:
// the events of every block (its file, GRFID and where its sprites lie),
// and the problems it would meet.
async function preview(tool, files, args, door) {
  return withFiles(tool, files, () => previewHere(tool, args, door));
}

function previewHere(tool, args, door) {
  const events = [];
  let input = '';
  // A large patch takes a while: the page hears how far the reading is.
  let parts = 0;
  let told = 0;
  askingEvents = (e) => {
    if (e.event === 'opening') input = e.input;
    if (e.event === 'problem' && !e.input) e.input = input;
    if (e.event === 'block') ++parts;
    if (e.event !== 'progress') events.push(e);
    const now = performance.now();
    if ((e.event === 'progress' || e.event === 'block') && now - told > 100) {
      told = now;
      self.postMessage({ type: 'reading', parts });
    }
  };
  let status;
  try {
    const entry = door ? 'diffweld_door_preview' : 'diffweld_preview';
    status = tool.ccall(entry, 'number', ['string'], [args.map((a) => a + '\x1F').join('')]);
    // The palette each block's sprites are drawn in, as the tool picks it.
    for (const e of events)
      if (e.event === 'block') e.palette = tool.ccall('diffweld_palette_for', 'number', ['string'], [e.base_name]);
  } finally {
    askingEvents = () => {};
  }
  return { status, events };
}

// Calls the tool with `bytes` copied into its memory (their address),
// and frees them after.
function withBytes(tool, bytes, call) {
  const at = tool._malloc(bytes.length);
  tool.HEAPU8.set(bytes, at);
  try {
    return call(at);
  } finally {
    tool._free(at);
  }
}

// Pictures of a GRF file of `container` (a patch's records are of the
// original kind, 1) as PNG files in the colours of `palette` (768 bytes):
// for each its bytes, empty when it is no picture.
function pngs(tool, container, records, palette) {
  const pal = tool._malloc(768);
  tool.HEAPU8.set(palette, pal);
  const files = records.map(({ id, bytes }) => {
    const out = withBytes(tool, bytes, (at) =>
      tool.ccall('diffweld_grf_png', 'number', ['number', 'number', 'number', 'number'], [container, at, bytes.length, pal]));
    const h = tool.HEAPU8;
    const n = (h[out] | (h[out + 1] << 8) | (h[out + 2] << 16) | (h[out + 3] << 24)) >>> 0;
    return { id, bytes: h.slice(out + 4, out + 4 + n) };
  });
  tool._free(pal);
  return files;
}

// The index of a GRF file: every sprite, where its bytes lie (grf_json.h).
function grfIndex(tool, file) {
  return withFiles(tool, [file], () => JSON.parse(tool.ccall('diffweld_grf_index', 'string', ['string'], [file.name])));
}

// The bytes at `places` ([offset, length] each) of `file`, read here in
// one piece so that the page's own thread never waits for them.
function readPlaces(file, places) {
  const from = Math.min(...places.map((p) => p[0]));
  const to = Math.max(...places.map((p) => p[0] + p[1]));
  const all = new Uint8Array(new FileReaderSync().readAsArrayBuffer(file.slice(from, to)));
  return places.map(([offset, length], id) => ({ id, bytes: all.subarray(offset - from, offset - from + length) }));
}

// Pictures of a GRF file of `container`, each decoded from its bytes.
function grfDecode(tool, container, records) {
  return records.map(({ id, bytes }) => {
    const out = withBytes(tool, bytes, (at) => tool.ccall('diffweld_grf_decode', 'number', ['number', 'number', 'number'], [container, at, bytes.length]));
    const h = tool.HEAPU8;
    const u16 = (o) => h[out + o] | (h[out + o + 1] << 8);
    const s16 = (o) => (u16(o) << 16) >> 16;
    const width = u16(2);
    const height = u16(4);
    const n = width * height;
    let at2 = out + 14;
    const indices = h[out + 12] ? h.slice(at2, (at2 += n)) : null;
    const rgba = h[out + 13] ? h.slice(at2, at2 + 4 * n) : null;
    return { id, fault: u16(0), width, height, x: s16(6), y: s16(8), zoom: h[out + 10], colour: h[out + 11], pixels: indices, rgba };
  });
}

// Pictures of a GRF file of `container` to show on the page: each still
// one as the tool's PNG in the colours of `palette` (768 bytes), which the
// browser decodes and paints itself; one with colours the game cycles
// (`cycles`: 256 flags) by its palette indices, to be painted anew each
// tick; a record that is no picture by its fault alone. A PNG comes as a
// data: address, made here: a blob's address costs the page's thread a
// round trip to the browser for each picture, longer than the rest of
// putting it on the page.
function shows(tool, container, records, palette, cycles) {
  const images = grfDecode(tool, container, records);
  const still = images.filter((im) => !im.fault && im.width && im.height && (im.rgba || !im.pixels.some((c) => cycles[c])));
  const files = pngs(tool, container, still.map((im) => records[im.id]), palette);
  files.forEach((f, k) => {
    if (!f.bytes.length) return;
    let text = '';
    for (let at = 0; at < f.bytes.length; at += 0x8000) text += String.fromCharCode.apply(null, f.bytes.subarray(at, at + 0x8000));
    still[k].src = 'data:image/png;base64,' + btoa(text);
    still[k].pixels = null;
    still[k].rgba = null;
  });
  return images;
}


// The room of each sprite before it is drawn: `bytes` holds the records at
// `places` ([offset, length] each); answered as [fault, width, height].
function sizes(tool, bytes, places) {
  const at = tool._malloc(bytes.length + 8 * places.length + 8);
  const table = at + bytes.length + ((8 - (bytes.length % 8)) % 8);
  tool.HEAPU8.set(bytes, at);
  const view = new DataView(tool.HEAPU8.buffer);
  places.forEach(([offset, length], i) => {
    view.setUint32(table + 8 * i, offset, true);
    view.setUint32(table + 8 * i + 4, length, true);
  });
  const out = tool.ccall('diffweld_sprite_sizes', 'number', ['number', 'number', 'number', 'number'],
    [at, bytes.length, table, places.length]);
  const h = new DataView(tool.HEAPU8.buffer);
  const answer = places.map((p, i) => [h.getUint16(out + 6 * i, true), h.getUint16(out + 6 * i + 2, true), h.getUint16(out + 6 * i + 4, true)]);
  tool._free(at);
  return answer;
}

async function answer(question) {
  const tool = await askingTool();
  if (question.type === 'facts')
    return { type: 'facts', facts: JSON.parse(tool.ccall('diffweld_facts', 'string', [], [])) };
  if (question.type === 'preview')
    return { type: 'preview', ...(await preview(tool, question.files, question.args, question.door)) };
  if (question.type === 'base_roles')
    return { type: 'base_roles', roles: question.names.map((n) => tool.ccall('diffweld_base_role', 'number', ['string'], [n])) };
  if (question.type === 'base_sprites') {
    const found = question.sprites.map(([climate, sprite]) => tool.ccall('diffweld_base_sprite', 'number', ['number', 'number'], [climate, sprite]));
    return { type: 'base_sprites', places: found.map((v) => (v < 0 ? null : [v >> 16, v & 0xffff])) };
  }
  if (question.type === 'palette_frames') {
    const at = tool._malloc(768);
    tool.HEAPU8.set(question.base, at);
    const out = tool.ccall('diffweld_palette_frames', 'number', ['number', 'number'], [question.palette, at]);
    tool._free(at);
    const h = tool.HEAPU8;
    const ticks = h[out] | (h[out + 1] << 8);
    const frames = out + 4;
    return { type: 'palette_frames', frames: h.slice(frames, frames + ticks * 768),
             cycles: h.slice(frames + ticks * 768, frames + ticks * 768 + 256), tick_ms: h[out + 2] | (h[out + 3] << 8) };
  }
  if (question.type === 'part_names') {
    const list = question.inputs.map((i) => [i.name, ...i.indices.map(String)].join('\x1E') + '\x1F').join('');
    const answer = tool.ccall('diffweld_part_names', 'string', ['string'], [list]);
    const names = answer.split('\x1F').slice(0, -1).map((one) => {
      const [output, ...files] = one.split('\x1E');
      return { output: output || null, files };
    });
    return { type: 'part_names', names };
  }
  if (question.type === 'grf_index') return { type: 'grf_index', index: await grfIndex(tool, question.file) };
  if (question.type === 'grf_show') {
    const images = shows(tool, question.container, readPlaces(question.file, question.places), question.palette, question.cycles);
    return { type: 'grf_shown', images };
  }
  if (question.type === 'grf_png')
    return { type: 'png', files: pngs(tool, question.container, readPlaces(question.file, question.places), question.palette) };
  if (question.type === 'sizes') return { type: 'sizes', sizes: sizes(tool, question.bytes, question.places) };
  if (question.type === 'patch_id') return { type: 'patch_id', grfid: await patchGrfid(tool, question.files) };
  if (question.type === 'grfid') {
    const [initials, first, second] = question.fields;
    const typed = tool.ccall('diffweld_typed_grfid', 'string', ['string', 'string', 'string'], [initials, first, second]);
    return { type: 'grfid', typed: JSON.parse(typed) };
  }
  throw new Error('unknown question ' + question.type);

}

self.onmessage = async (event) => {
  if (event.data.type !== 'convert') {
    const seq = event.data.seq;
    try {
      self.postMessage({ ...(await answer(event.data)), seq });
    } catch (e) {
      self.postMessage({ type: 'unavailable', stopped: failure(e), seq });
    }
    return;
  }
  const { files, args, door } = event.data;
  try {
    const done = await convert(files, args, door);
    self.postMessage({ type: 'done', ...done }, done.buffers);
  } catch (e) {
    // Out of memory before the tool ran, or a broken download of the tool.
    self.postMessage({ type: 'done', status: null, stopped: failure(e), outputs: [], problems: [], log: new Blob([]) });
  }
};
