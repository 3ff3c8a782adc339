// A tar archive (POSIX ustar) of files held in memory, as OpenTTD reads one
// from its newgrf folder without unpacking: every file under one folder.
// Used by the page's result and by node tests.
const BLOCK = 512;

function field(header, at, size, text) {
  const bytes = new TextEncoder().encode(text);
  header.set(bytes.subarray(0, size), at);
}

function octal(header, at, size, value) {
  // size - 1 digits and a NUL, as tar readers old and new take them.
  field(header, at, size, value.toString(8).padStart(size - 1, '0'));
}

function header(name, size, type, mtime) {
  const h = new Uint8Array(BLOCK);
  field(h, 0, 100, name);
  octal(h, 100, 8, type === '5' ? 0o755 : 0o644);
  octal(h, 108, 8, 0);
  octal(h, 116, 8, 0);
  octal(h, 124, 12, size);
  octal(h, 136, 12, mtime);
  h.fill(0x20, 148, 156); // the checksum counts its own field as spaces
  field(h, 156, 1, type);
  field(h, 257, 6, 'ustar');
  field(h, 263, 2, '00');
  let sum = 0;
  for (const b of h) sum += b;
  field(h, 148, 8, sum.toString(8).padStart(6, '0') + '\0 ');
  return h;
}

// A name that fits `room` bytes of a header: shortened before its
// extension (the game lists only files that end in .grf), and cut at a
// character, never inside one.
function fitting(name, room) {
  const size = (t) => new TextEncoder().encode(t).length;
  if (size(name) <= room) return name;
  const dot = name.lastIndexOf('.');
  const ext = dot > 0 && size(name.slice(dot)) < room / 2 ? name.slice(dot) : '';
  let out = '';
  for (const ch of ext ? name.slice(0, dot) : name) {
    if (size(out + ch + ext) > room) break;
    out += ch;
  }
  return out + ext;
}

// `folder`: the name of the one folder the files go in; `files`: [{ name,
// pieces: [Uint8Array...] }]. Returns the pieces of the archive, in order
// (for a Blob; nothing is copied).
function tarFiles(folder, files, mtime = Math.floor(Date.now() / 1000)) {
  const dir = fitting(folder.replace(/[\\/]/g, '_'), 40) || 'diffweld';
  const out = [header(dir + '/', 0, '5', mtime)];
  const taken = new Set();
  for (const f of files) {
    const size = f.pieces.reduce((n, p) => n + p.length, 0);
    // Two long names cut alike would be one file in the game.
    const room = 99 - dir.length - 1;
    let name = fitting(f.name, room);
    for (let k = 2; taken.has(name); ++k) {
      const mark = '~' + k;
      const cut = fitting(f.name, room - mark.length);
      name = cut.replace(/(\.[^.]*)?$/, mark + '$1');
    }
    taken.add(name);
    out.push(header(dir + '/' + name, size, '0', mtime), ...f.pieces);
    if (size % BLOCK) out.push(new Uint8Array(BLOCK - (size % BLOCK)));
  }
  out.push(new Uint8Array(2 * BLOCK));
  return out;
}

export { tarFiles };
