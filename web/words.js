// What the page says to a player, from the tool's events: plain words, the
// patch's parts numbered from 1 as the page shows them. Pure functions, used
// by the page (as the global `diffweldWords`) and by tests/web/words_test.js.
'use strict';
(function (root) {
  const CLIMATES = ['all climates', 'sub-arctic', 'sub-tropical', 'toyland'];

  // The palette index the tool gives a block (0 DOS, 1 Windows, 2 DOS
  // toyland, 3 Windows toyland), as a player knows it.
  function paletteWords(palette) {
    return palette % 2 === 0 ? 'drawn for the DOS version of the game' : 'drawn for the Windows version of the game';
  }

  // 1,234,567: grouped by hand, as the browser's own formatting loads its
  // locale data on first use, which holds the page up for tens of ms.
  function grouped(n) {
    return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  }

  function count(n, one, many) {
    return grouped(n) + ' ' + (n === 1 ? one : many);
  }

  function partList(indices) {
    const parts = indices.map((i) => String(i + 1));
    if (parts.length === 1) return 'part ' + parts[0];
    return 'parts ' + parts.slice(0, -1).join(', ') + ' and ' + parts[parts.length - 1];
  }

  // Why an input is left out or cut short, in a player's words. `file`: its
  // name and size; `problem`: the tool's problem event.
  function problemWords(file, p) {
    const name = file.name;
    if (p.kind === 'cannot_open_input' || p.kind === 'cannot_read_input')
      return name + ' could not be read (' + (p.error_text || 'an error') + '). Choose it again; if that fails, copy it to another folder first.';
    if (p.kind === 'not_grd_data') {
      if (file.size === 0) return name + ' is empty: its download or copy did not finish. Get the file again.';
      if (/\.exe$/i.test(name))
        return name + ' holds no graphics patch: it is some other program, or its download is damaged. It is left out.';
      if (/\.grd$/i.test(name))
        return name + ' is not a graphics patch, or it is damaged: get the file again. It is left out.';
      return name + ' is not a graphics patch: choose the patch\'s .grd file, or the .exe it came in. It is left out.';
    }
    if (p.rejects_block) {
      const part = p.block + 1;
      if (part === 1) return name + ' is damaged from its start: nothing of it can be used. Get the file again.';
      const used = part === 2 ? 'part 1 is' : part === 3 ? 'parts 1 and 2 are' : 'parts 1 to ' + (part - 1) + ' are';
      return name + ' is damaged in part ' + part + ': ' + used +
        ' used, the rest is left out. Get the file again to have all of it.';
    }
    if (p.kind === 'identity_too_long') return 'The name and description are too long for the game: make them shorter.';
    return name + ': ' + p.text;
  }

  // One part (block) of a patch, as the preview lists it.
  function blockWords(b, mode) {
    let s = 'Part ' + (b.index + 1) + ', for ' + (b.climate === 0 ? 'every climate' : CLIMATES[b.climate] + ' games') + ': ' +
      count(b.sprites, 'sprite', 'sprites') + ' ' + paletteWords(b.palette);
    if (mode === 'one') s += ', goes into ' + b.output;
    else if (mode === 'block') s += ', becomes ' + b.output;
    if (mode !== 'list' && b.grfid) s += ' (ID ' + spaced(b.grfid) + ')';
    return s + '.';
  }

  // Parts of several files: [{ file, index }] -> "parts 1 and 2 of a.grd,
  // part 1 of b.grd".
  function partsOfFiles(refs) {
    const byFile = new Map();
    for (const r of refs) byFile.set(r.file, [...(byFile.get(r.file) || []), r.index]);
    return [...byFile].map(([file, indices]) => partList(indices) + ' of ' + file).join(', ');
  }

  // Blocks of one file drawn for both versions of the game: OpenTTD draws a
  // file in one palette, so the tool marks none.
  function mixedWords(file, dos, windows) {
    return file + ' holds sprites drawn for the DOS version of the game (' + dos + ') and for the Windows version (' +
      windows + '). OpenTTD shows a file in one set of colours, so some of them will look wrong. ' +
      'Choose “One file for each part of the patch” to keep every part\'s colours right.';
  }

  // A patch the tool parted by palette at the players' door.
  function partedWords(input, dosFile, windowsFile) {
    return input + ' has parts drawn for the DOS version of the game and parts drawn for the Windows version. ' +
      'OpenTTD shows a file in one set of colours, so they went into ' + dosFile + ' and ' + windowsFile +
      ', each with its own colours right: add both to the game.';
  }

  // A note the tool told of a conversion that went well, as the result
  // shows it ({ text, bad }: bad when the player had better act on it), or
  // null for one the result tells otherwise (a part that makes no file is
  // left out of its input's line).
  function noteWords(n) {
    const input = (name) => name.replace(/^\.\//, '');
    const parts = (list) => partsOfFiles(list.map((b) => ({ file: input(b.input), index: b.index })));
    if (n.event === 'palettes_mixed') return { text: mixedWords(n.file, parts(n.dos), parts(n.windows)), bad: true };
    if (n.event === 'palettes_parted') return { text: partedWords(input(n.input), n.dos_file, n.windows_file), bad: false };
    // The tool's own words: nothing for the player to mend.
    if (n.event === 'sprites_left_out' || n.event === 'name_taken') return { text: n.text.replace(/^Note: /, '').trim(), bad: false };
    return null;
  }

  // What makes the page's default conversion away from the page.
  function doorCommandWords(names) {
    return 'On Windows, drop ' + names.join(', ') + ' on diffweld.exe to make the same files.';
  }

  // The system the page runs on, from what the browser tells of itself
  // (`nav`: navigator's userAgentData, userAgent, platform, maxTouchPoints):
  // 'handheld' (a phone or tablet, where OpenTTD does not run), 'windows',
  // 'mac' or 'linux'.
  function systemOf(nav) {
    const data = nav.userAgentData;
    const agent = nav.userAgent || '';
    // iPadOS's Safari names itself a Mac; a Mac has no touch screen.
    if ((data && data.mobile) || /Android|iPhone|iPad|iPod/i.test(agent) || (/Macintosh/.test(agent) && nav.maxTouchPoints > 1))
      return 'handheld';
    const platform = (data && data.platform) || nav.platform || '';
    if (/win/i.test(platform)) return 'windows';
    if (/mac/i.test(platform)) return 'mac';
    return 'linux';
  }

  // OpenTTD's newgrf folder on a computer of `system`.
  function folderWords(system) {
    if (system === 'windows') return 'on Windows: Documents\\OpenTTD\\newgrf';
    if (system === 'mac') return 'on macOS: ~/Documents/OpenTTD/newgrf';
    return 'on Linux: ~/.local/share/openttd/newgrf (a hidden folder: press Ctrl+H in the file manager to see it)';
  }

  // What each action of a pseudo-sprite does, as NewGRF authors name them.
  const ACTIONS = {
    0x00: 'properties', 0x01: 'sprite sets', 0x02: 'sprite groups', 0x03: 'graphics of features', 0x04: 'texts',
    0x05: 'replacement sprites by kind', 0x06: 'parameters patched in', 0x07: 'skip unless', 0x08: 'the file\'s name and ID',
    0x09: 'skip unless (at install)', 0x0a: 'replaces the game\'s own sprites', 0x0b: 'error message', 0x0c: 'comment',
    0x0d: 'parameters', 0x0e: 'turns other files off', 0x0f: 'town names', 0x10: 'label', 0x11: 'sounds', 0x12: 'fonts',
    0x13: 'translated texts', 0x14: 'static information', 0xfe: 'sound from another file',
  };

  function actionWords(action) {
    const hex = action.toString(16).toUpperCase();
    return 'Action ' + hex + (ACTIONS[action] ? ' (' + ACTIONS[action] + ')' : '');
  }

  const PALETTES = ['the DOS version of the game', 'the Windows version of the game', 'the DOS version of the game (toyland)', 'the Windows version of the game (toyland)'];

  // What a .grf file says of itself and of its sprites, in words: `index`
  // as the tool reads it (grf_json.h).
  function grfWords(index) {
    if (index.fault === 'not_grf') return 'This is no GRF file: OpenTTD would not load it.';
    if (index.fault === 'unknown_container')
      return 'A GRF file of a kind this page does not know (container version ' + index.signature_version + '): newer than OpenTTD 13 reads, or damaged.';
    const pictures = index.entries.filter((e) => e[1] === 'sprite').length;
    const said = [(index.container === 2 ? 'A current GRF file (container 2)' : 'A GRF file of the original kind (container 1)') + ': ' +
      count(index.entries.length, 'sprite', 'sprites') + ', ' + count(pictures, 'picture', 'pictures') + ' and ' +
      count(index.entries.length - pictures, 'record', 'records') + ' of data for the game.'];
    const f = index.facts;
    if (f.has_identity) said.push('Its name: “' + f.name + '”, ID ' + spaced(f.grfid) + ', GRF version ' + f.grf_version + '.');
    const pals = f.has_info && f.palette ? { D: 'the DOS version of the game', W: 'the Windows version of the game', A: 'either version of the game' }[f.palette] : null;
    said.push('Drawn for ' + PALETTES[index.palette] + (pals ? ' (its palette record says ' + pals + ')' : '') + '.');
    if (index.fault !== 'none') said.push('It is damaged from byte ' + grouped(index.fault_offset) + ' on: the sprites after that could not be read.');
    return said.join(' ');
  }

  // A GRFID as the tool tells it (eight hex digits), spaced as on the page.
  function spaced(grfid) {
    return grfid.replace(/(..)(?!$)/g, '$1 ');
  }

  const api = { CLIMATES, actionWords, grfWords, systemOf, folderWords, paletteWords, problemWords, blockWords, mixedWords, partedWords, noteWords, doorCommandWords, partList, partsOfFiles, spaced, count, grouped };
  if (typeof module !== 'undefined' && module.exports) module.exports = api;
  else root.diffweldWords = api;
})(this);
