// Runs the tool for the page, away from the page's own thread so that a long
// conversion never freezes it. Every conversion gets a fresh instance of the
// tool: nothing (open files, static state, the file system) carries over.
//
// The chosen files are mounted read-only at /in (WORKERFS reads them in
// slices, so an input is never copied whole into memory) and linked into the
// working directory /work under their own names, so that the tool sees the
// same arguments and writes the same file names as on the command line. It
// writes its GRF files into /work, in memory (MEMFS).
'use strict';
importScripts('diffweld.js');

let compiled = null;

// Compiled once per worker, instantiated once per conversion.
function compiledTool() {
  if (!compiled) {
    compiled = WebAssembly.compileStreaming(fetch('diffweld.wasm'))
      // A server that does not send the wasm type still serves the bytes.
      .catch(() => fetch('diffweld.wasm').then((r) => {
        if (!r.ok) throw new Error('diffweld.wasm could not be loaded (HTTP ' + r.status + ')');
        return r.arrayBuffer();
      }).then((bytes) => WebAssembly.compile(bytes)));
    compiled.catch(() => { compiled = null; });
  }
  return compiled;
}

// The tool's standard output, byte for byte, in pieces of 64 KiB.
class Output {
  constructor(onProgress) {
    this.pieces = [];
    this.piece = new Uint8Array(1 << 16);
    this.used = 0;
    this.total = 0;
    this.onProgress = onProgress;
    this.lastReport = 0;
  }
  put(byte) {
    this.piece[this.used++] = byte;
    if (this.used === this.piece.length) {
      this.pieces.push(this.piece);
      this.piece = new Uint8Array(1 << 16);
      this.used = 0;
    }
    ++this.total;
    // The progress bar ends in a carriage return: report it now and then.
    if (byte === 13) {
      const now = performance.now();
      if (now - this.lastReport > 150) {
        this.lastReport = now;
        this.onProgress(this.tail(400));
      }
    }
  }
  text(s) {
    for (const b of new TextEncoder().encode(s)) this.put(b);
  }
  tail(n) {
    const start = Math.max(0, this.used - n);
    return new TextDecoder().decode(this.piece.subarray(start, this.used));
  }
  bytes() {
    const all = new Uint8Array(this.total);
    let at = 0;
    for (const p of this.pieces) {
      all.set(p, at);
      at += p.length;
    }
    all.set(this.piece.subarray(0, this.used), at);
    return all;
  }
}

function byName(a, b) {
  return a.name.localeCompare(b.name, 'en', { numeric: true });
}

async function convert(files, args) {
  const output = new Output((tail) => self.postMessage({ type: 'progress', tail }));
  const put = (byte) => output.put(byte & 255);
  const module = await compiledTool();
  const tool = await createDiffweld({
    noInitialRun: true,
    stdout: put,
    stderr: put,
    // The runtime's own messages (an abort, say) go into the log too.
    print: (text) => output.text(text + '\n'),
    printErr: (text) => output.text(text + '\n'),
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
      return {};
    },
  });
  const FS = tool.FS;
  FS.mkdir('/in');
  FS.mount(FS.filesystems.WORKERFS, { files }, '/in');
  FS.mkdir('/work');
  for (const f of files) FS.symlink('/in/' + f.name, '/work/' + f.name);
  FS.chdir('/work');

  let status = null;
  let stopped = null;
  try {
    status = tool.callMain(args);
  } catch (e) {
    stopped = { kind: e && e.name ? e.name : 'Error', message: String(e && e.message ? e.message : e) };
  }

  // Every file the tool wrote. The inputs are links, and a temporary file
  // left by a run that stopped half way is no GRF.
  const outputs = [];
  for (const name of FS.readdir('/work')) {
    if (name === '.' || name === '..' || name === 'diffweld.tmp') continue;
    const path = '/work/' + name;
    if (!FS.isFile(FS.lstat(path).mode)) continue;
    const node = FS.lookupPath(path).node;
    const bytes = node.contents ? node.contents.subarray(0, node.usedBytes) : new Uint8Array(0);
    outputs.push({ name, size: bytes.length, blob: new Blob([bytes], { type: 'application/octet-stream' }) });
  }
  outputs.sort(byName);
  const log = output.bytes();
  return { status, stopped, outputs, log: new Blob([log], { type: 'text/plain' }), logText: new TextDecoder().decode(log) };
}

self.onmessage = async (event) => {
  const { files, args } = event.data;
  try {
    const result = await convert(files, args);
    self.postMessage({ type: 'done', ...result });
  } catch (e) {
    // Out of memory before the tool ran, or a broken download of the tool.
    self.postMessage({ type: 'done', status: null, stopped: { kind: e && e.name ? e.name : 'Error', message: String(e && e.message ? e.message : e) }, outputs: [], log: new Blob([]), logText: '' });
  }
};
