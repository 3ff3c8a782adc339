// The page's in-memory files (web/fastfs.js) against a plain model: random
// writes (in place, across chunk boundaries, past the end), truncations and
// reads on several files written in turn, while an input is read (read
// before the run, its memory then reused for the files written, or read
// while the run goes, and now and then read again from further back); then
// what takeFiles hands over.
//
//   node --test tests/web/fastfs_test.mjs
import assert from 'node:assert';
import { test, mock } from 'node:test';
import { fasterFiles, takeFiles, keepApart, prefetch } from '../../web/fastfs.js';

// An input of 40 MiB, as the browser's File and synchronous reader give it.
const MiB = 1 << 20;
const input = Buffer.alloc(40 * MiB);
for (let i = 0; i < input.length; i += 4) input.writeUInt32LE((i * 2654435761) >>> 0, i);
let slicesRead = 0;
const inputFile = {
  name: 'in.exe',
  size: input.length,
  lastModified: 1,
  slice: (a, b) => ({
    a,
    b: Math.min(b, input.length),
    arrayBuffer: async () => (++slicesRead, Uint8Array.from(input.subarray(a, b)).buffer),
  }),
};
class FileReaderSync {
  readAsArrayBuffer(part) {
    return Uint8Array.from(input.subarray(part.a, part.b)).buffer;
  }
}
// The worker's reader of a File, as fastfs.js finds it there.
globalThis.FileReaderSync = FileReaderSync;

class ErrnoError extends Error {
  constructor(errno) {
    super('errno ' + errno);
    this.errno = errno;
  }
}

// Emscripten's file system, as far as the replacements and their check
// reach it: its own MEMFS (a file's bytes in `contents`, its length in
// `usedBytes`) and the calls the check makes. `changed` makes it reach a
// file's bytes some other way, as a later emscripten might.
function emscripten(changed = {}) {
  const own = {
    write(stream, buffer, offset, length, position) {
      const node = stream.node;
      const end = Math.max(node.usedBytes, position + length);
      const grown = new Uint8Array(end);
      if (node.contents) grown.set(node.contents.subarray(0, node.usedBytes));
      grown.set(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length), position);
      node.contents = grown;
      node.usedBytes = end;
      return length;
    },
    read(stream, buffer, offset, length, position) {
      const node = stream.node;
      const n = Math.max(0, Math.min(length, node.usedBytes - position));
      new Uint8Array(buffer.buffer, buffer.byteOffset + offset, n).set(node.contents.subarray(position, position + n));
      return n;
    },
  };
  const file = { ...own };
  const MEMFS = {
    ops_table: { file: { stream: file } },
    resizeFileStorage(node, size) {
      const cut = new Uint8Array(size);
      if (node.contents) cut.set(node.contents.subarray(0, Math.min(size, node.usedBytes)));
      node.contents = cut;
      node.usedBytes = size;
    },
  };
  const paths = new Map();
  const FS = {
    ErrnoError,
    filesystems: { WORKERFS: { stream_ops: { read: () => 0 } }, MEMFS },
    open: (path) => ({ node: paths.get(path) }),
    close: () => {},
    write: (stream, buffer, offset, length, position) => file.write(stream, buffer, offset, length, position),
    writeFile(path, data) {
      paths.set(path, { contents: null, usedBytes: 0 });
      FS.write(FS.open(path), data, 0, data.length, 0);
    },
    truncate(path, size) {
      const node = paths.get(path);
      if (!changed.cut) return MEMFS.resizeFileStorage(node, size);
      node.usedBytes = Math.min(node.usedBytes, size);
    },
    readFile(path) {
      const node = paths.get(path);
      if (changed.read) return node.contents.slice(0, node.usedBytes);
      const bytes = new Uint8Array(node.usedBytes);
      file.read({ node }, bytes, 0, bytes.length, 0);
      return bytes;
    },
    unlink: (path) => paths.delete(path),
  };
  return { FS, own };
}

// The replacements stay only where files in memory keep their bytes with
// them; else emscripten's own come back, and the console says so.
test('the faster file systems stay only where files in memory keep their bytes', () => {
  for (const [what, changed, kept] of [
    ['as the emscripten it was made for', {}, true],
    ['a cut that no longer goes through resizeFileStorage', { cut: true }, false],
    ['a read of a file that no longer goes through its stream', { read: true }, false],
  ]) {
    const { FS: fs, own } = emscripten(changed);
    const warnings = [];
    const warn = mock.method(console, 'warn', (m) => warnings.push(m));
    assert.strictEqual(fasterFiles(fs, new Map(), () => {}), kept, what);
    warn.mock.restore();
    const file = fs.filesystems.MEMFS.ops_table.file.stream;
    assert.strictEqual(file.write === own.write && file.read === own.read, !kept, `${what}: emscripten's own in place`);
    assert.strictEqual(warnings.length, kept ? 0 : 1, `${what}: ${warnings}`);
    if (!kept) assert.match(warnings[0], /fastfs\.js/);
    // Either way, a file written is the file read.
    fs.writeFile('/f', new Uint8Array([1, 2, 3]));
    assert.deepStrictEqual([...fs.readFile('/f')], [1, 2, 3], what);
  }
});

const { FS } = emscripten();
const file = FS.filesystems.MEMFS.ops_table.file.stream;
const MEMFS = FS.filesystems.MEMFS;

// A seeded generator, so that a failure can be made again.
let seed = 12345;
const random = (n) => {
  seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
  return Math.floor((seed / 2 ** 32) * n);
};


for (const prefetched of [true, false]) {
  test(`random writes, cuts and reads as the model has them, the input ${prefetched ? 'read before' : 'read during'} the run`, () => {
    const read = new Map();
    if (prefetched) {
      const pieces = [];
      for (let at = 0; at < input.length; at += 16 * MiB) pieces.push(Uint8Array.from(input.subarray(at, at + 16 * MiB)));
      read.set(inputFile, pieces);
    }
    fasterFiles(FS, read, () => assert.fail('out of memory'));
    const inputNode = { size: input.length, contents: inputFile };
    let inputAt = 0;
    const memory = new Int8Array(12 * MiB); // the tool's memory, as a signed view
    const nodes = [0, 1, 2].map(() => ({ contents: null, usedBytes: 0 }));
    const apart = { contents: null, usedBytes: 0 };
    keepApart(apart);
    nodes.push(apart);
    const models = nodes.map(() => new Uint8Array(0));

    for (let step = 0; step < 400; ++step) {
      const k = random(nodes.length);
      const node = nodes[k];
      const stream = { node };
      const op = random(12);
      if (op >= 10) {
        // The input, mostly onwards.
        if (random(6) === 0) inputAt = random(inputAt + 1);
        const length = random(3 * MiB);
        const n = FS.filesystems.WORKERFS.stream_ops.read({ node: inputNode }, memory, 0, length, inputAt);
        assert.ok(n > 0 || inputAt >= input.length, 'the input reads on');
        assert.ok(Buffer.from(memory.buffer, 0, n).equals(input.subarray(inputAt, inputAt + n)), `the input at ${inputAt}`);
        inputAt = inputAt + n >= input.length ? 0 : inputAt + n;
        continue;
      }
      if (op < 6) {
        // Mostly at the end, now and then over what is there or past the end.
        const where = random(4);
        const size = models[k].length;
        const position = where === 0 ? random(size + 1) : where === 1 ? size + random(3 * MiB) : size;
        const length = random(4) === 0 ? random(9 * MiB) : random(70000);
        const offset = random(memory.length - length);
        for (let i = 0; i < length; i += 997) memory[offset + i] = random(256) - 128;
        assert.strictEqual(file.write(stream, memory, offset, length, position), length);
        const grown = new Uint8Array(Math.max(models[k].length, position + length));
        grown.set(models[k]);
        grown.set(new Uint8Array(memory.buffer, offset, length), position);
        models[k] = grown;
      } else if (op < 8) {
        const size = random(models[k].length + MiB);
        MEMFS.resizeFileStorage(node, size);
        const resized = new Uint8Array(size);
        resized.set(models[k].subarray(0, Math.min(size, models[k].length)));
        models[k] = resized;
      } else {
        const position = random(models[k].length + 10);
        const length = random(6 * MiB);
        const n = file.read(stream, memory, 0, length, position);
        const want = models[k].subarray(position, position + length);
        assert.strictEqual(n, want.length, `read at ${position}`);
        assert.ok(Buffer.from(memory.buffer, 0, n).equals(Buffer.from(want)), `the bytes read at ${position}, step ${step}`);
      }
      assert.strictEqual(node.usedBytes, models[k].length);
    }

    const { buffers, files } = takeFiles(nodes);
    files.forEach((stretches, k) => {
      const bytes = Buffer.concat(stretches.map((e) => Buffer.from(buffers[e.c], e.at, e.n)));
      assert.ok(bytes.equals(Buffer.from(models[k])), `file ${k} as handed over (${bytes.length} of ${models[k].length} bytes)`);
    });
    if (prefetched) assert.ok(buffers.some((b) => b.byteLength === 16 * MiB), 'the input\'s memory holds files written');
    assert.ok(!files[3].some((e) => files.slice(0, 3).flat().some((f) => f.c === e.c)), 'a file kept apart shares no chunk');
  });
}

// Reading before the run keeps what it read for the next question, and reads
// again only what a run took for its own files.
test('inputs read before a run are kept for the next', async () => {
  const kept = new Map();
  const first = (await prefetch([inputFile], kept)).get(inputFile);
  assert.strictEqual(slicesRead, 3, 'the input read in pieces of 16 MiB');
  assert.ok(Buffer.concat(first).equals(input), 'the pieces hold the input');
  assert.strictEqual((await prefetch([inputFile], kept)).get(inputFile), first, 'read once for two questions');
  assert.strictEqual(slicesRead, 3);
  first[1] = null;
  const again = (await prefetch([inputFile], kept)).get(inputFile);
  assert.strictEqual(slicesRead, 4, 'only the piece a run took is read again');
  assert.ok(Buffer.concat(again).equals(input));
  const other = { ...inputFile, lastModified: 2 };
  await prefetch([other], kept);
  assert.strictEqual(slicesRead, 7, 'a file of another time is another file');
});
