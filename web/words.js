// What the page says to a player, from the tool's events: plain words, the
// patch's parts numbered from 1 as the page shows them. Pure functions, used
// by the page's modules and by tests/web/words_test.mjs.
import * as lang from './lang.js';

const t = lang.t;

// A climate (1 sub-arctic, 2 sub-tropical, 3 toyland) by OpenTTD's name
// for it; 0 acts in all of them.
function climateName(climate) {
  return t('climate_' + climate);
}

// The palette index the tool gives a block (0 DOS, 1 Windows, 2 DOS
// toyland, 3 Windows toyland), as a player knows it.
function paletteWords(palette) {
  return t(palette % 2 === 0 ? 'drawn_dos' : 'drawn_windows');
}

// 1,234,567: as the page's language groups digits.
function grouped(n) {
  return lang.number(n);
}

// `n` things, the plural form of message `key` chosen by n.
function count(n, key) {
  return t(key, { count: n });
}

function partList(indices) {
  const parts = indices.map((i) => String(i + 1));
  if (parts.length === 1) return t('part_one', { part: parts[0] });
  return t('parts_many', { parts: lang.list(parts) });
}

// The catalog's message for each kind of problem the tool reports that
// the page says in the tool's words (src/cli/problem_kinds.cpp), with the
// event's fields as parameters: the ones a player meets, and those that
// reject a block (`rejects_block`), are said in words of the page's own
// below. A kind that tells another line when a system call failed has a
// second message for it (`error`).
const TOOL_SAYS = {
  input_is_temp_file: 'problem_input_is_temp_file',
  cannot_remove_stale_temp: 'problem_cannot_remove_stale_temp',
  cannot_create_output: 'problem_cannot_create_output',
  cannot_write_output: 'problem_cannot_write_output',
  cannot_rename: 'problem_cannot_rename',
  target_exists: 'problem_target_exists',
  target_on_other_drive: { plain: 'problem_target_on_other_drive', error: 'problem_target_on_other_drive_error' },
  old_file_kept: 'problem_old_file_kept',
};
// The kinds said in the page's own words, with the messages they may take.
const OWN_WORDS = {
  cannot_open_input: ['problem_unreadable'],
  cannot_read_input: ['problem_unreadable'],
  not_grd_data: ['problem_empty', 'problem_exe_no_patch', 'problem_grd_damaged', 'problem_no_patch'],
  identity_too_long: ['problem_identity_too_long'],
};
const DAMAGED = ['problem_damaged_start', 'problem_damaged_after_one', 'problem_damaged_after_two', 'problem_damaged_after'];

// Why an input is left out or cut short, in a player's words. `file`: its
// name and size; `problem`: the tool's problem event.
function problemWords(file, p) {
  const name = file.name;
  if (p.kind === 'cannot_open_input' || p.kind === 'cannot_read_input')
    return t('problem_unreadable', { file: name, error: p.error_text || t('an_error') });
  if (p.kind === 'not_grd_data') {
    if (file.size === 0) return t('problem_empty', { file: name });
    if (/\.exe$/i.test(name)) return t('problem_exe_no_patch', { file: name });
    if (/\.grd$/i.test(name)) return t('problem_grd_damaged', { file: name });
    return t('problem_no_patch', { file: name });
  }
  if (p.rejects_block) {
    const part = p.block + 1;
    if (part === 1) return t('problem_damaged_start', { file: name });
    if (part === 2) return t('problem_damaged_after_one', { file: name, part });
    if (part === 3) return t('problem_damaged_after_two', { file: name, part });
    return t('problem_damaged_after', { file: name, part, last: part - 1 });
  }
  if (p.kind === 'identity_too_long') return t('problem_identity_too_long');
  const key = TOOL_SAYS[p.kind];
  const message = typeof key === 'object' ? (p.error ? key.error : key.plain) : key;
  const fields = { input: p.input, file: p.file, target: p.target, error: p.error_text || t('an_error'), value: p.value, limit: p.limit };
  return t('problem_in_file', { file: name, problem: message ? t(message, fields) : p.kind });
}

// The games a part of `climate` acts in: all of them, or its climate's.
function gamesWords(climate) {
  return climate === 0 ? t('every_climate') : t('climate_games', { climates: climateName(climate) });
}

// One part (block) of a patch, as the preview lists it.
function blockWords(b, mode) {
  let more = '';
  if (mode === 'one') more += t('block_goes_into', { file: b.output });
  else if (mode === 'block') more += t('block_becomes', { file: b.output });
  if (mode !== 'list' && b.grfid) more += t('block_id', { id: spaced(b.grfid) });
  return t('block', { part: b.index + 1, games: gamesWords(b.climate), sprites: count(b.sprites, 'n_sprites'), drawn: paletteWords(b.palette), more });
}

// Parts of several files: [{ file, index }] -> "parts 1 and 2 of a.grd,
// part 1 of b.grd".
function partsOfFiles(refs) {
  const byFile = new Map();
  for (const r of refs) byFile.set(r.file, [...(byFile.get(r.file) || []), r.index]);
  return [...byFile].map(([file, indices]) => t('parts_of', { parts: partList(indices), file })).join(t('list_sep'));
}

// Blocks of one file drawn for both versions of the game: OpenTTD draws a
// file in one palette, so the tool marks none.
function mixedWords(file, dos, windows) {
  return t('note_palettes_mixed', { file, dos, windows });
}

// A patch the tool parted by palette at the players' door.
function partedWords(input, dosFile, windowsFile) {
  return t('note_palettes_parted', { input, dos: dosFile, windows: windowsFile });
}

// A name from an input as the tool prints it in its notes: a byte that
// is not printable ASCII as \xHH.
function printable(name) {
  return name.replace(/[^\x20-\x7e]/g, (c) => '\\x' + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0'));
}

// Rising numbers as stretches, as the tool tells them: "343-344, 400 and
// 1000-1199".
function stretches(numbers) {
  const parts = [];
  for (let i = 0; i < numbers.length;) {
    let j = i;
    while (j + 1 < numbers.length && numbers[j + 1] === numbers[j] + 1) ++j;
    parts.push(j > i ? numbers[i] + '-' + numbers[j] : String(numbers[i]));
    i = j + 1;
  }
  return lang.list(parts);
}

// A note the tool told of a conversion that went well, as the result
// shows it ({ text, bad }: bad when the player had better act on it), or
// null for one the result tells otherwise (a part that makes no file is
// left out of its input's line). The tool's own notes (nothing for the
// player to mend) are said again from their fields: in English just as
// the tool words them.
function noteWords(n) {
  const input = (name) => name.replace(/^\.\//, '');
  const parts = (list) => partsOfFiles(list.map((b) => ({ file: input(b.input), index: b.index })));
  if (n.event === 'palettes_mixed') return { text: mixedWords(n.file, parts(n.dos), parts(n.windows)), bad: true };
  if (n.event === 'palettes_parted') return { text: partedWords(input(n.input), n.dos_file, n.windows_file), bad: false };
  if (n.event === 'sprites_left_out') {
    const numbers = t('note_left_out_numbers', { count: n.indices.length, numbers: stretches(n.indices) });
    return { text: t('note_sprites_left_out', { count: n.count, sprites: String(n.count), base: printable(n.base_name), numbers }), bad: false };
  }
  if (n.event === 'name_taken') {
    return {
      text: t('note_name_taken', { taken: n.taken, holder: n.holder.input, holder_block: n.holder.index, input: n.input, block: n.index, name: n.name }),
      bad: false,
    };
  }
  // The tool's notes on what a console user mends with an option: said in
  // the page's words, with the setting that mends it here.
  if (n.event === 'dos_palette_unmarked') return { text: t('note_dos_palette_unmarked', { count: n.files.length, files: lang.list(n.files) }), bad: true };
  if (n.event === 'grfid_shared') return { text: t('note_grfid_shared', { files: lang.list(n.files), id: spaced(n.grfid) }), bad: true };
  if (n.event === 'reserved_grfid') return { text: t('note_reserved_grfid'), bad: true };
  return null;
}

// What makes the page's default conversion away from the page.
function doorCommandWords(names) {
  return t('door_command', { files: names.join(', ') });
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
  return t(system === 'windows' ? 'folder_windows' : system === 'mac' ? 'folder_mac' : 'folder_linux');
}

// What each action of a pseudo-sprite does, as NewGRF authors name them.
const ACTIONS = [0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0xfe];

function actionWords(action) {
  const hex = action.toString(16).toUpperCase();
  if (!ACTIONS.includes(action)) return t('action', { hex });
  return t('action_named', { hex, what: t('action_' + action.toString(16).padStart(2, '0')) });
}

// The versions of the game a palette index (as for a block) is drawn for.
const PALETTES = ['for_dos', 'for_windows', 'for_dos_toyland', 'for_windows_toyland'];

// What a .grf file says of itself and of its sprites, in words: `index`
// as the tool reads it (grf_json.h).
function grfWords(index) {
  if (index.fault === 'not_grf') return t('grf_not_grf');
  if (index.fault === 'unknown_container') return t('grf_unknown_container', { version: index.signature_version });
  const pictures = index.entries.filter((e) => e[1] === 'sprite').length;
  const what = {
    sprites: count(index.entries.length, 'n_sprites'),
    pictures: count(pictures, 'n_pictures'),
    records: count(index.entries.length - pictures, 'n_records'),
  };
  const said = [t(index.container === 2 ? 'grf_container_2' : 'grf_container_1', what)];
  const f = index.facts;
  if (f.has_identity) said.push(t('grf_identity', { name: f.name, id: spaced(f.grfid), version: f.grf_version }));
  const pals = f.has_info && f.palette ? { D: 'for_dos', W: 'for_windows', A: 'for_either' }[f.palette] : null;
  const drawn = t(PALETTES[index.palette]);
  said.push(pals ? t('grf_drawn_record', { drawn, record: t(pals) }) : t('grf_drawn', { drawn }));
  if (index.fault !== 'none') said.push(t('grf_damaged', { offset: grouped(index.fault_offset) }));
  return said.join(' ');
}

// A GRFID as the tool tells it (eight hex digits), spaced as on the page:
// by spaces that never break, so that an ID is never cut over two lines.
function spaced(grfid) {
  return grfid.replace(/(..)(?!$)/g, '$1\u00a0');
}

export { TOOL_SAYS, OWN_WORDS, DAMAGED, climateName, gamesWords, PALETTES, printable, stretches, actionWords, grfWords, systemOf, folderWords, paletteWords, problemWords, blockWords, mixedWords, partedWords, noteWords, doorCommandWords, partList, partsOfFiles, spaced, count, grouped };
