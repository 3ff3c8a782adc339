// The player's base set (the game's own graphics), kept in this browser so
// that the page can draw beside each sprite of a patch the one it
// replaces, visit after visit. Nothing of a base set comes with the page:
// the player gives it once, as files, a folder or OpenGFX's .tar. Which
// file plays which part the tool says (base_set.h); this only stores them.
// Used by the page's modules.
const DB = 'diffweld';
const STORE = 'baseset';

function open() {
  return new Promise((resolve, reject) => {
    const r = indexedDB.open(DB, 1);
    r.onupgradeneeded = () => r.result.createObjectStore(STORE, { keyPath: 'role' });
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

async function inStore(mode, use) {
  const db = await open();
  try {
    return await new Promise((resolve, reject) => {
      const t = db.transaction(STORE, mode);
      const answer = use(t.objectStore(STORE));
      t.oncomplete = () => resolve(answer && 'result' in answer ? answer.result : undefined);
      t.onerror = () => reject(t.error);
      t.onabort = () => reject(t.error);
    });
  } finally {
    db.close();
  }
}

// Every file kept: [{ role, name, blob }], by role.
function kept() {
  return inStore('readonly', (s) => s.getAll()).then((all) => all.sort((a, b) => a.role - b.role));
}

// Keeps `files` ([{ role, name, blob }]), each in place of the file kept
// for its role.
function keep(files) {
  return inStore('readwrite', (s) => {
    for (const f of files) s.put(f);
  });
}

function forget() {
  return inStore('readwrite', (s) => s.clear());
}

// The files in a .tar (ustar, as OpenGFX ships), each as a slice of it:
// only the headers are read.
async function tarMembers(tar) {
  const members = [];
  const text = (h, at, n) => new TextDecoder().decode(h.subarray(at, at + n)).replace(/\0.*$/s, '');
  for (let at = 0; at + 512 <= tar.size;) {
    const h = new Uint8Array(await tar.slice(at, at + 512).arrayBuffer());
    if (h.every((b) => b === 0)) break;
    const size = parseInt(text(h, 124, 12).trim() || '0', 8);
    const prefix = text(h, 345, 155);
    const name = (prefix ? prefix + '/' : '') + text(h, 0, 100);
    const type = String.fromCharCode(h[156] || 0x30);
    if (!Number.isFinite(size) || size < 0) break;
    if (type === '0' || type === '\0') members.push({ name, blob: tar.slice(at + 512, at + 512 + size) });
    at += 512 + Math.ceil(size / 512) * 512;
  }
  return members;
}

export { kept, keep, forget, tarMembers };
