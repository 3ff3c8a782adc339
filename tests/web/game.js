// Whether the game takes the GRF files of a tar as the page saves it: a tar
// dropped as it is into the newgrf folder of Debian's OpenTTD (with OpenGFX),
// every named file active, the game run as a dedicated server until it
// begins to make a map. As run_game() in tests/realdata/realdata_test.cpp.
//
// The game names a file in a tar by its path inside the tar ("folder/x.grf";
// the tar's own name plays no part), so the [newgrf] line must say that
// path: a bare "x.grf" is "not found". The path is quoted, as a folder named
// after the input may hold a space, which ends an unquoted key.
//
//   node tests/web/game.js TAR NAME...   (exits 0 when every NAME loads)
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');

// The paths of the files in a ustar archive (prefix, then name).
function tarPaths(tar) {
  const text = (at, size) => tar.toString('utf8', at, at + size).replace(/\0.*$/s, '');
  const paths = [];
  for (let at = 0; at + 512 <= tar.length && tar[at] !== 0; ) {
    const size = parseInt(text(at + 124, 12), 8) || 0;
    const prefix = text(at + 345, 155);
    const type = text(at + 156, 1);
    if (type === '0' || type === '') paths.push((prefix ? prefix + '/' : '') + text(at, 100));
    at += 512 + Math.ceil(size / 512) * 512;
  }
  return paths;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer().once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Resolves with { loaded: { NAME: its "GRFInfo: Loaded" line }, lines,
// seconds } when, for every NAME (a file's name in the tar, or its path
// there), the game's scan of its newgrf folder finds the file and the game
// says "GRFInfo: Loaded" for it, and the game goes on to make a map. The
// scan is the list a player picks from: the configuration alone loads a
// file the scan passes over (one whose name lacks ".grf"). Otherwise rejects
// with an Error that says what failed and what the game said (also as
// err.lines; the whole log as err.log). `lines`: the lines of the game's
// passes over our files, and whatever it said outside its debug output (the
// configuration's complaints among them). `seconds`: from the start to the
// map. opts: { openttd: the program, limitMs (90 s), keep: leave the home
// folder in the temporary folder }.
async function loadsInGame(tarPath, grfNames, opts = {}) {
  const openttd = opts.openttd || '/usr/games/openttd';
  const limitMs = opts.limitMs || 90000;
  if (!fs.existsSync(openttd)) throw new Error(`no ${openttd}: scripts/install-deps realdata installs it`);
  const inTar = tarPaths(fs.readFileSync(tarPath));
  const wanted = new Map(); // NAME -> its path in the tar
  const absent = [];
  for (const name of grfNames) {
    const p = inTar.find((q) => q === name || path.posix.basename(q) === name);
    if (p) wanted.set(name, p);
    else absent.push(name);
  }
  if (absent.length)
    throw new Error(`not in ${tarPath}: ${absent.join(', ')} (it holds: ${inTar.join(', ') || 'nothing'})`);
  for (const p of wanted.values()) if (p.includes('"')) throw new Error(`a quote in ${p} cannot be written in the game's configuration`);

  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'diffweld-game-'));
  let game;
  const stop = () => game && game.exitCode === null && game.signalCode === null && game.kill('SIGKILL');
  process.on('exit', stop);
  try {
    fs.mkdirSync(path.join(home, 'newgrf'));
    fs.copyFileSync(tarPath, path.join(home, 'newgrf', path.basename(tarPath)));
    let config = '[network]\nserver_game_type = local\nserver_advertise = false\n' +
      '[game_creation]\nlandscape = temperate\nmap_x = 6\nmap_y = 6\n[newgrf]\n';
    for (const p of wanted.values()) config += `"${p}" = \n`;
    fs.writeFileSync(path.join(home, 'openttd.cfg'), config);

    // One file for both streams keeps the lines in the order the game wrote
    // them, which ties each "GRFInfo" line (it names no file) to its file.
    const logFile = path.join(home, 'openttd.log');
    const out = fs.openSync(logFile, 'w');
    const args = ['-D', `127.0.0.1:${await freePort()}`, '-x', '-c', path.join(home, 'openttd.cfg'), '-d', 'grf=4', '-g'];
    const started = Date.now();
    game = spawn(openttd, args, { cwd: home, env: { ...process.env, HOME: home }, stdio: ['ignore', out, out] });
    fs.closeSync(out);
    const exited = new Promise((resolve) => game.once('close', resolve).once('error', resolve));
    let log = '';
    let ended = false;
    exited.then(() => (ended = true));
    while (!ended && Date.now() - started < limitMs && !log.includes('Generating map')) {
      await new Promise((r) => setTimeout(r, 100));
      log = fs.readFileSync(logFile, 'utf8');
    }
    const seconds = (Date.now() - started) / 1000;
    const stillRunning = !ended;
    if (stillRunning) {
      game.kill('SIGTERM');
      const killer = setTimeout(stop, 10000);
      await exited;
      clearTimeout(killer);
    }
    log = fs.readFileSync(logFile, 'utf8');

    // The game names a file in lower case when it scans the tar, and as the
    // configuration spells it afterwards.
    const ours = new Map([...wanted].map(([name, p]) => [p.toLowerCase(), name]));
    const loaded = {};
    const scanned = new Set();
    const lines = [];
    let current = null;
    let scanning = false;
    for (const line of log.split('\n')) {
      const read = /LoadNewGRFFile: Reading NewGRF-file '(.*)'/.exec(line);
      if (line.includes('Scanning for NewGRFs') || line.includes('Scan complete')) scanning = !line.includes('Scan complete');
      if (read && scanning) scanned.add(read[1].toLowerCase());
      if (read || line.includes('Generating map')) current = read ? ours.get(read[1].toLowerCase()) : null;
      if ((current && line.startsWith('dbg: [grf]')) || (line.trim() && !line.startsWith('dbg:'))) lines.push(line);
      if (current && line.includes('GRFInfo: Loaded')) loaded[current] = line.replace(/^.*?GRFInfo/, 'GRFInfo');
    }
    const missing = grfNames.filter((n) => !loaded[n]);
    const unlisted = grfNames.filter((n) => !scanned.has(wanted.get(n).toLowerCase()));
    const mapped = log.includes('Generating map');
    if (missing.length || unlisted.length || !mapped) {
      const why = [];
      if (unlisted.length) why.push(`the game's scan of its newgrf folder, the list a player picks from, lacks ${unlisted.map((n) => wanted.get(n)).join(', ')}`);
      if (missing.length) why.push(`no "GRFInfo: Loaded" for ${missing.map((n) => wanted.get(n)).join(', ')}`);
      if (!mapped) why.push(stillRunning ? `no map begun within ${limitMs / 1000} s` : 'the game ended before making a map');
      const err = new Error(`${why.join('; ')}; the game said:\n${lines.join('\n') || '(nothing)'}`);
      Object.assign(err, { lines, log });
      throw err;
    }
    return { loaded, lines, seconds };
  } finally {
    stop();
    process.removeListener('exit', stop);
    if (!opts.keep) fs.rmSync(home, { recursive: true, force: true });
  }
}

// Every file of a ustar archive: its path and its bytes.
function tarEntries(tar) {
  const text = (at, size) => tar.toString('utf8', at, at + size).replace(/\0.*$/s, '');
  const files = new Map();
  for (let at = 0; at + 512 <= tar.length && tar[at] !== 0; ) {
    const size = parseInt(text(at + 124, 12), 8) || 0;
    const prefix = text(at + 345, 155);
    const type = text(at + 156, 1);
    if (type === '0' || type === '') files.set((prefix ? prefix + '/' : '') + text(at, 100), tar.subarray(at + 512, at + 512 + size));
    at += 512 + Math.ceil(size / 512) * 512;
  }
  return files;
}

module.exports = { loadsInGame, tarEntries };

if (require.main === module) {
  const [tar, ...names] = process.argv.slice(2);
  if (!tar || !names.length) {
    console.error('usage: node tests/web/game.js TAR NAME...');
    process.exit(2);
  }
  loadsInGame(tar, names).then(
    (r) => {
      for (const n of names) console.log(`${n}: ${r.loaded[n]}`);
      console.log(`game started in ${r.seconds.toFixed(1)} s`);
    },
    (err) => {
      console.error(err.message);
      process.exitCode = 1;
    });
}
