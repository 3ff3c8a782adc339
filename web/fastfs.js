// Faster file systems for the tool in the page, replacing parts of
// emscripten's own (worker.js installs them in every instance that
// converts). checkFileSystems says, before anything is replaced, whether
// this emscripten still has what they replace; fasterFiles then keeps them
// only if files in memory work with them. They were made for emscripten
// 3.1.6 (Debian's): web/CMakeLists.txt stops a build with any other, which
// calls for a look at this file against it first. A module: worker.js
// imports it (and make-disk.js bundles it for a page opened from disk).

// The bytes of a copy between the tool's memory (a signed view) and a file:
// an unsigned view of the same memory makes the copy a plain memcpy.
function bytesOf(buffer, offset, length) {
  return new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length);
}

// Emscripten's own file system copies byte by byte between signed and
// unsigned arrays, reads an input in as many round trips as the tool makes
// reads, and grows a file in memory by an eighth at a time, copying it whole
// each time: a 120 MB conversion spent most of its time there. These
// replacements move the same bytes with plain copies and read inputs 16 MiB
// at a time (or from what was read before the run, see prefetch).
//
// Every file the tool writes goes into one arena: chunks of 4 MiB, filled
// in the order the bytes arrive, and a file is the list of stretches of the
// arena that hold its bytes. Fresh memory costs a page fault for every
// 4 KiB on first touch, which on a virtual machine is most of the cost of a
// copy; the arena touches each byte of output once, where files of their
// own, grown by doubling, touched twice as much and copied it again.
const READ_AHEAD = 16 << 20;
const ENOSPC = 51; // as Emscripten numbers it
const CHUNK = 4 << 20;

// `spare`: memory of inputs read before the run that the tool has read
// past, to be filled again (see fasterFiles).
function newArena() {
  return { chunks: [], fill: CHUNK, spare: [] };
}

// Room for `length` more bytes at the arena's end: where they go, at most
// up to the end of the current chunk.
function reserve(arena, length, onFull) {
  if (arena.fill === CHUNK) {
    let chunk;
    try {
      chunk = arena.spare.pop() || new Uint8Array(CHUNK);
    } catch (e) {
      // The browser gives no more memory: to the tool, the disk is full,
      // and it says so in its own words.
      onFull();
      return null;
    }
    arena.chunks.push(chunk);
    arena.fill = 0;
  }
  const c = arena.chunks.length - 1;
  const n = Math.min(length, CHUNK - arena.fill);
  const at = arena.fill;
  arena.fill += n;
  return { c, at, n };
}

// A file's stretches: { c (chunk), at (offset in it), n (length) }, in
// file order, covering exactly its usedBytes.
function extentsOf(node, arena) {
  if (!node.extents) {
    node.extents = [];
    node.arena = arena;
    // Bytes written before the replacements were installed.
    const old = node.contents ? node.contents.subarray(0, node.usedBytes) : new Uint8Array(0);
    node.contents = null;
    node.usedBytes = 0;
    if (old.length && !append(node, old, null)) throw new Error('no memory for a file');
  }
  return node.extents;
}

// Appends `src` (or zeros, when src is null and `zeros` given) to a file.
function append(node, src, onFull, zeros = 0) {
  const arena = node.arena;
  const length = src ? src.length : zeros;
  for (let done = 0; done < length; ) {
    const room = reserve(arena, length - done, onFull);
    if (!room) return false;
    const chunk = arena.chunks[room.c];
    if (src) chunk.set(src.subarray(done, done + room.n), room.at);
    else chunk.fill(0, room.at, room.at + room.n);
    const last = node.extents[node.extents.length - 1];
    if (last && last.c === room.c && last.at + last.n === room.at) last.n += room.n;
    else node.extents.push(room);
    done += room.n;
    node.usedBytes += room.n;
  }
  return true;
}

// Calls visit(chunk, offsetInChunk, offsetInRange, n) for the stretches of
// the file that hold bytes [position, position + length).
function eachStretch(node, position, length, visit) {
  let start = 0;
  for (const e of node.extents) {
    const end = start + e.n;
    if (end > position && start < position + length) {
      const from = Math.max(position, start);
      const to = Math.min(position + length, end);
      visit(node.arena.chunks[e.c], e.at + (from - start), from - position, to - from);
    }
    if (end >= position + length) break;
    start = end;
  }
}

// Input files read before the run: File -> its bytes in pieces of
// READ_AHEAD. Reading ahead this way takes half the time of reading
// while the tool runs (the synchronous reader costs a round trip to the
// browser each time), at the price of holding the inputs whole, so it is
// done only up to PREFETCH_LIMIT bytes in all.
//
// `kept` holds what earlier questions read, up to PREFETCH_LIMIT bytes, the
// most recently used last: a patch is read for its preview, read again for
// the preview of the runs planned, and then converted, and reading 80 MB in
// the browser takes about half a second each time. A file is known by its
// name, size and time; a run that reused the memory of an input (see
// fasterFiles) leaves gaps, which are read again.
const PREFETCH_LIMIT = 256 << 20;
function keyOf(file) {
  return file.name + '\0' + file.size + '\0' + file.lastModified;
}
async function prefetch(files, kept = new Map()) {
  const read = new Map();
  if (files.reduce((n, f) => n + f.size, 0) > PREFETCH_LIMIT) return read;
  for (const f of files) {
    const key = keyOf(f);
    const pieces = kept.get(key) || [];
    kept.delete(key);
    for (let at = 0, i = 0; at < f.size; at += READ_AHEAD, ++i)
      if (!pieces[i]) pieces[i] = new Uint8Array(await f.slice(at, at + READ_AHEAD).arrayBuffer());
    read.set(f, pieces);
    kept.set(key, pieces);
  }
  let held = 0;
  for (const key of [...kept.keys()].reverse()) {
    held += Number(key.split('\0')[1]);
    if (held > PREFETCH_LIMIT) kept.delete(key);
  }
  return read;
}

// The read of an input (WORKERFS): from what was read before the run, else
// READ_AHEAD bytes at a time. See fasterFiles.
function inputRead(read, arena, reuse) {
  const reader = new FileReaderSync();
  // Once the tool reads from a piece read before the run, the pieces two
  // and more behind it become memory for the files it writes: fresh memory
  // costs a page fault for every 4 KiB on first touch, and these pages are
  // touched already. A seek back to them reads the file again.
  const passOn = (pieces, i) => {
    if (!reuse) return;
    for (let j = 0; j + 1 < i; ++j) {
      const piece = pieces[j];
      if (!piece) continue;
      pieces[j] = null;
      for (let at = 0; at + CHUNK <= piece.length; at += CHUNK) arena.spare.push(piece.subarray(at, at + CHUNK));
    }
  };
  return (stream, buffer, offset, length, position) => {
    const node = stream.node;
    if (position >= node.size) return 0;
    const pieces = read.get(node.contents);
    const i = Math.floor(position / READ_AHEAD);
    let ahead;
    if (pieces && pieces[i]) {
      ahead = { start: i * READ_AHEAD, bytes: pieces[i] };
      passOn(pieces, i);
    } else {
      ahead = node.ahead;
      if (!ahead || position < ahead.start || position + Math.min(length, node.size - position) > ahead.start + ahead.bytes.length) {
        const bytes = new Uint8Array(reader.readAsArrayBuffer(node.contents.slice(position, position + Math.max(length, READ_AHEAD))));
        ahead = node.ahead = { start: position, bytes };
      }
    }
    const from = position - ahead.start;
    const n = Math.min(length, ahead.bytes.length - from);
    bytesOf(buffer, offset, n).set(ahead.bytes.subarray(from, from + n));
    return n;
  };
}

// The write of a file in memory (MEMFS), into `arena`.
function fileWrite(FS, arena, onFull) {
  let memory = null; // an unsigned view of the tool's memory
  return (stream, buffer, offset, length, position) => {
    if (!length) return 0;
    const node = stream.node;
    node.timestamp = Date.now();
    extentsOf(node, arena);
    if (!memory || memory.buffer !== buffer.buffer) memory = new Uint8Array(buffer.buffer);
    const src = memory.subarray(buffer.byteOffset + offset, buffer.byteOffset + offset + length);
    // Most writes (a hundred thousand for an 80 MB patch) go on where the
    // file's last stretch ends, at the arena's end.
    const tail = node.arena;
    const last = node.extents[node.extents.length - 1];
    if (position === node.usedBytes && last && last.c === tail.chunks.length - 1 && last.at + last.n === tail.fill &&
        tail.fill + length <= CHUNK) {
      tail.chunks[last.c].set(src, tail.fill);
      tail.fill += length;
      last.n += length;
      node.usedBytes += length;
      return length;
    }
    // Over bytes the file has: in place.
    const over = Math.max(0, Math.min(length, node.usedBytes - position));
    if (over) eachStretch(node, position, over, (chunk, at, from, n) => chunk.set(src.subarray(from, from + n), at));
    // A gap past the end reads as zeros; then the rest goes at the end.
    const gap = Math.max(0, position - node.usedBytes);
    if ((gap && !append(node, null, onFull, gap)) || !append(node, src.subarray(over), onFull))
      throw new FS.ErrnoError(ENOSPC);
    return length;
  };
}

function fileRead(stream, buffer, offset, length, position) {
  const node = stream.node;
  if (position >= node.usedBytes) return 0;
  const size = Math.min(node.usedBytes - position, length);
  copyOut(node, bytesOf(buffer, offset, size), position);
  return size;
}

// A file in memory grown (with zeros) or cut to `size` bytes.
function fileResize(FS, arena, onFull) {
  return (node, size) => {
    const extents = extentsOf(node, arena);
    if (size > node.usedBytes) {
      if (!append(node, null, onFull, size - node.usedBytes)) throw new FS.ErrnoError(ENOSPC);
      return;
    }
    let kept = 0;
    let i = 0;
    for (; i < extents.length && kept < size; ++i) {
      extents[i].n = Math.min(extents[i].n, size - kept);
      kept += extents[i].n;
    }
    extents.length = i;
    node.usedBytes = size;
  };
}

// What fasterFiles replaces, to put back.
function ownFileSystem(FS) {
  const MEMFS = FS.filesystems.MEMFS;
  const file = MEMFS.ops_table.file.stream;
  const own = { input: FS.filesystems.WORKERFS.stream_ops.read, write: file.write, read: file.read, resize: MEMFS.resizeFileStorage };
  return () => {
    FS.filesystems.WORKERFS.stream_ops.read = own.input;
    file.write = own.write;
    file.read = own.read;
    MEMFS.resizeFileStorage = own.resize;
  };
}

// Whether files in memory, as the tool uses them through emscripten's file
// system, keep their bytes with the replacements in place: written, cut,
// written on and past the end, read back. An emscripten that reached a
// file's bytes some other way (a cut that no longer goes through
// resizeFileStorage, say) would lose or garble them.
function filesWork(FS) {
  const path = '/.fastfs-probe';
  const want = [1, 2, 3, 4, 9, 9, 0, 0, 5];
  try {
    FS.writeFile(path, new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]));
    FS.truncate(path, 4);
    const stream = FS.open(path, 'r+');
    FS.write(stream, new Uint8Array([9, 9]), 0, 2, 4);
    FS.write(stream, new Uint8Array([5]), 0, 1, 8);
    FS.close(stream);
    const back = FS.readFile(path);
    return back.length === want.length && want.every((b, i) => back[i] === b);
  } catch (e) {
    return false;
  } finally {
    try {
      FS.unlink(path);
    } catch (e) {
      // Never made.
    }
  }
}

// Installs the replacements in an instance, and keeps them only if files
// in memory work with them (else emscripten's own file system stays, slower
// but sound, and the console says so). Returns whether they are in place.
// `read` is what prefetch gave; `onFull` is told when the browser gives no
// more memory; `reuse` lets the memory of inputs read before the run hold
// the files the tool writes (for an instance that writes files).
function fasterFiles(FS, read, onFull, reuse = true) {
  const arena = newArena();
  const restore = ownFileSystem(FS);
  const MEMFS = FS.filesystems.MEMFS;
  const file = MEMFS.ops_table.file.stream;
  FS.filesystems.WORKERFS.stream_ops.read = inputRead(read, arena, reuse);
  file.write = fileWrite(FS, arena, onFull);
  file.read = fileRead;
  MEMFS.resizeFileStorage = fileResize(FS, arena, onFull);
  if (filesWork(FS)) return true;
  restore();
  console.warn('web/fastfs.js: files in memory lost or changed bytes with its faster file systems; ' +
    "emscripten's own are used instead (slower). Check fastfs.js against this emscripten.");
  return false;
}

// Gives a file of its own arena, so that its bytes do not lie between those
// of the others (the tool's log, written a little at a time while the GRF
// files are).
function keepApart(node) {
  extentsOf(node, null);
  console.assert(node.usedBytes === 0, 'keepApart is for a new file');
  node.arena = newArena();
}

// Fills `dst` from a file the tool wrote, from `position` on.
function copyOut(node, dst, position) {
  if (!node.extents) {
    dst.set(node.contents ? node.contents.subarray(position, position + dst.length) : []);
    return;
  }
  eachStretch(node, position, dst.length, (chunk, at, from, n) => dst.set(chunk.subarray(at, at + n), from));
}

// Files the tool wrote, handed over without a copy: the arena's chunks that
// hold their bytes (ArrayBuffers, for postMessage to transfer) and, for each
// file, its stretches of them ({ c: index into buffers, at, n }). The page
// makes a file's Blob only when it is saved: every new Blob costs a round
// trip to the browser's main process and a copy into it, which for the
// files of an 80 MB patch took most of a second. The arena is done with
// afterwards (a transfer empties the buffers).
function takeFiles(nodes) {
  const index = new Map();
  const buffers = [];
  const files = nodes.map((node) => {
    extentsOf(node, newArena());
    const stretches = node.extents.map((e) => {
      // A chunk may be part of a larger buffer (see passOn).
      const chunk = node.arena.chunks[e.c];
      if (!index.has(chunk.buffer)) {
        index.set(chunk.buffer, buffers.length);
        buffers.push(chunk.buffer);
      }
      return { c: index.get(chunk.buffer), at: chunk.byteOffset + e.at, n: e.n };
    });
    return stretches;
  });
  return { buffers, files };
}

// A file the tool wrote, as a Blob (a copy).
function blobOf(node, type) {
  extentsOf(node, newArena());
  return new Blob(node.extents.map((e) => node.arena.chunks[e.c].subarray(e.at, e.at + e.n)), { type });
}

// The parts of emscripten's file systems that fasterFiles replaces or reads,
// as the emscripten this page is built with has them. An emscripten that
// changed them must fail here, clearly, rather than lose or garble bytes.
function checkFileSystems(FS) {
  const missing = [];
  const MEMFS = FS.filesystems && FS.filesystems.MEMFS;
  const WORKERFS = FS.filesystems && FS.filesystems.WORKERFS;
  if (!WORKERFS || !WORKERFS.stream_ops || typeof WORKERFS.stream_ops.read !== 'function')
    missing.push('WORKERFS.stream_ops.read');
  if (!MEMFS || !MEMFS.ops_table || !MEMFS.ops_table.file || !MEMFS.ops_table.file.stream)
    missing.push('MEMFS.ops_table.file.stream');
  else for (const op of ['read', 'write']) if (typeof MEMFS.ops_table.file.stream[op] !== 'function') missing.push('MEMFS file stream ' + op);
  if (!MEMFS || typeof MEMFS.resizeFileStorage !== 'function') missing.push('MEMFS.resizeFileStorage');
  // A file in memory keeps its bytes in contents and its length in usedBytes.
  const probe = '/.fastfs-probe';
  FS.writeFile(probe, new Uint8Array([1, 2, 3]));
  const node = FS.lookupPath(probe).node;
  if (!('contents' in node) || node.usedBytes !== 3) missing.push('MEMFS node contents and usedBytes');
  FS.unlink(probe);
  if (missing.length)
    throw new Error('this emscripten changed what web/fastfs.js replaces (' + missing.join(', ') +
      '): check fastfs.js against it before building the page');
}

export { checkFileSystems, fasterFiles, keepApart, copyOut, takeFiles, blobOf, prefetch };
