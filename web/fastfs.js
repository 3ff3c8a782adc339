// Faster file systems for the tool in the page, replacing parts of
// emscripten's own (worker.js installs them in every instance that
// converts). checkFileSystems says, before anything is replaced, whether
// this emscripten still has what they replace.
'use strict';

// The bytes of a copy between the tool's memory (a signed view) and a file:
// an unsigned view of the same memory makes the copy a plain memcpy.
function bytesOf(buffer, offset, length) {
  return new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length);
}

// Emscripten's own file system copies byte by byte between signed and
// unsigned arrays, reads an input in as many round trips as the tool makes
// reads, and grows a file in memory by an eighth at a time, copying it whole
// each time: a 120 MB conversion spent most of its time there. These
// replacements move the same bytes with plain copies, read inputs 16 MiB at a
// time, and keep each file the tool writes as a list of pieces of up to
// 4 MiB that are never copied again.
const READ_AHEAD = 16 << 20;
const ENOSPC = 51; // as Emscripten numbers it
const PIECE = 4 << 20;

// The pieces of a file in memory, PIECE long but for the first, which grows
// by doubling up to that, so that a small file takes little memory.
function piecesOf(node) {
  if (!node.pieces) {
    node.pieces = [];
    for (let at = 0; at < node.usedBytes; at += PIECE)
      node.pieces.push(node.contents.slice(at, Math.min(node.usedBytes, at + PIECE)));
    node.contents = null;
  }
  return node.pieces;
}

function fasterFiles(FS, onFull) {
  const reader = new FileReaderSync();
  FS.filesystems.WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
    const node = stream.node;
    if (position >= node.size) return 0;
    let ahead = node.ahead;
    if (!ahead || position < ahead.start || position + Math.min(length, node.size - position) > ahead.start + ahead.bytes.length) {
      const bytes = new Uint8Array(reader.readAsArrayBuffer(node.contents.slice(position, position + Math.max(length, READ_AHEAD))));
      ahead = node.ahead = { start: position, bytes };
    }
    const from = position - ahead.start;
    const n = Math.min(length, ahead.bytes.length - from);
    bytesOf(buffer, offset, n).set(ahead.bytes.subarray(from, from + n));
    return n;
  };

  const MEMFS = FS.filesystems.MEMFS;
  const file = MEMFS.ops_table.file.stream;
  file.write = (stream, buffer, offset, length, position) => {
    if (!length) return 0;
    const node = stream.node;
    node.timestamp = Date.now();
    const pieces = piecesOf(node);
    const src = bytesOf(buffer, offset, length);
    for (let done = 0; done < length; ) {
      const at = position + done;
      const i = Math.floor(at / PIECE);
      const within = at - i * PIECE;
      const n = Math.min(length - done, PIECE - within);
      while (pieces.length <= i) pieces.push(new Uint8Array(0));
      if (pieces[i].length < within + n) {
        let grown;
        try {
          // Only a small file's one piece grows; past that, pieces are whole.
          grown = new Uint8Array(i > 0 ? PIECE : Math.min(PIECE, Math.max(within + n, 2 * pieces[i].length, 4096)));
        } catch (e) {
          // The browser gives no more memory: to the tool, the disk is full,
          // and it says so in its own words.
          onFull();
          throw new FS.ErrnoError(ENOSPC);
        }
        grown.set(pieces[i]);
        pieces[i] = grown;
      }
      pieces[i].set(src.subarray(done, done + n), within);
      done += n;
    }
    node.usedBytes = Math.max(node.usedBytes, position + length);
    return length;
  };
  file.read = (stream, buffer, offset, length, position) => {
    const node = stream.node;
    if (position >= node.usedBytes) return 0;
    const size = Math.min(node.usedBytes - position, length);
    copyOut(node, bytesOf(buffer, offset, size), position);
    return size;
  };
  MEMFS.resizeFileStorage = (node, size) => {
    const pieces = piecesOf(node);
    if (size < node.usedBytes) {
      pieces.length = Math.min(pieces.length, Math.ceil(size / PIECE));
      const last = pieces.length - 1;
      if (last >= 0) pieces[last] = pieces[last].slice(0, Math.min(pieces[last].length, size - last * PIECE));
    }
    node.usedBytes = size;
  };
}

// Fills `dst` from a file the tool wrote, from `position` on.
function copyOut(node, dst, position) {
  const pieces = piecesOf(node);
  for (let done = 0; done < dst.length; ) {
    const at = position + done;
    const i = Math.floor(at / PIECE);
    const within = at - i * PIECE;
    const n = Math.min(dst.length - done, PIECE - within);
    const piece = pieces[i] || new Uint8Array(0);
    const have = Math.max(0, Math.min(n, piece.length - within));
    dst.set(piece.subarray(within, within + have), done);
    dst.fill(0, done + have, done + n);
    done += n;
  }
}

// Files the tool wrote, as one Blob and where each lies in it. Their pieces
// go into the Blob 64 MiB at a time and are let go of at once, so that large
// files are not held twice; and all go into one Blob, as the browser
// registers every new Blob with a round trip to its main process, which
// for hundreds of small files took seconds.
function takeBlob(nodes, type = 'application/octet-stream') {
  const groups = [];
  let group = [];
  let grouped = 0;
  const places = [];
  let at = 0;
  for (const node of nodes) {
    const pieces = piecesOf(node);
    places.push({ start: at, end: at + node.usedBytes });
    for (let i = 0, left = node.usedBytes; left > 0; ++i) {
      const want = Math.min(PIECE, left);
      let part = (pieces[i] || new Uint8Array(0)).subarray(0, want);
      if (part.length < want) {
        // Never written (a seek past the end): zeros.
        const zeros = new Uint8Array(want);
        zeros.set(part);
        part = zeros;
      }
      group.push(part);
      pieces[i] = null;
      grouped += want;
      left -= want;
      at += want;
      if (grouped >= 16 * PIECE) {
        groups.push(new Blob(group));
        group = [];
        grouped = 0;
      }
    }
    node.pieces = [];
  }
  if (group.length) groups.push(new Blob(group));
  return { blob: new Blob(groups, { type }), places };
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
