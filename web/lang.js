// The page's languages: its words come from a catalog per language
// (web/lang/*.json, keyed by message; parameters by name, {file}), its
// plurals through the browser's plural rules and its numbers through its
// number formatting. The language is the browser's best match unless the
// player picked another in the menu (kept in this browser). Used by the
// page's modules and by the node tests, which hand it a catalog (use).

// Each language as its speakers name it, for the menu.
const LANGUAGES = [
  ['en', 'English'], ['de', 'Deutsch'], ['fr', 'Français'], ['es', 'Español'], ['nl', 'Nederlands'],
  ['pl', 'Polski'], ['ru', 'Русский'], ['pt-BR', 'Português (Brasil)'], ['zh-CN', '中文（简体）'],
];
const CODES = LANGUAGES.map(([c]) => c);
const RIGHT_TO_LEFT = new Set([]); // none yet: `dir` follows when one comes
const KEPT = 'diffweld-lang';

let code = 'en';
let catalog = null;
let plurals = null;
const formats = new Map();

// The language of `wanted` (navigator.languages, best first) that the
// page speaks: the tag itself, else its language alone (pt-PT reads
// pt-BR, zh-TW zh-CN); English when none.
function bestOf(wanted) {
  for (const tag of wanted || []) {
    const lower = String(tag).toLowerCase();
    const exact = CODES.find((c) => c.toLowerCase() === lower);
    if (exact) return exact;
    const base = CODES.find((c) => c.split('-')[0].toLowerCase() === lower.split('-')[0]);
    if (base) return base;
  }
  return 'en';
}

// Numbers as the language writes them. The browser loads its locale data
// when the first formatter is made (Chromium 156: 23-32 ms for en, de, pl
// and zh-CN; plural rules and later formatters well under 1 ms): one
// formatter per language and kind, made when a number is first shown,
// never at start.
// `grouping` false: digits in one run, as in a size (1000 kB).
function number(n, decimals = 0, grouping = true) {
  const key = code + '/' + decimals + '/' + grouping;
  if (!formats.has(key)) {
    formats.set(key, new Intl.NumberFormat(code, { minimumFractionDigits: decimals, maximumFractionDigits: decimals, useGrouping: grouping }));
  }
  return formats.get(key).format(n);
}

function form(value, params) {
  if (typeof value === 'string') return value;
  if (!plurals) plurals = new Intl.PluralRules(code);
  return value[plurals.select(params.count)] || value.other;
}

// The message `key` with its parameters put in: `count` chooses a plural
// form and is written as a number of the language; any other parameter
// goes in as it is given.
function t(key, params = {}) {
  const value = catalog && catalog[key];
  if (value === undefined) return key;
  return form(value, params).replace(/\{(\w+)\}/g, (all, name) => {
    if (!(name in params)) return all;
    return name === 'count' && typeof params.count === 'number' ? number(params.count) : String(params[name]);
  });
}

// "a, b and c", as the language joins a list.
function list(items) {
  if (items.length < 2) return items.join('');
  return t('list_and', { rest: items.slice(0, -1).join(t('list_sep')), last: items[items.length - 1] });
}

// A message of the page's own static text into `el`: plain text, but for
// <code> and <strong>, which become elements.
function fill(el, text) {
  const nodes = [];
  const at = [];
  let parent = null;
  let last = 0;
  const put = (node) => (parent ? parent.append(node) : nodes.push(node));
  for (const m of text.matchAll(/<(\/?)(code|strong)>/g)) {
    if (m.index > last) put(text.slice(last, m.index));
    last = m.index + m[0].length;
    if (!m[1]) {
      const child = el.ownerDocument.createElement(m[2]);
      put(child);
      at.push(parent);
      parent = child;
    } else {
      parent = at.pop() || null;
    }
  }
  if (last < text.length) put(text.slice(last));
  el.replaceChildren(...nodes);
}

// Every element of the page marked with a message: data-l10n its
// content, data-l10n-label its aria-label.
function apply(doc) {
  doc.documentElement.lang = code;
  doc.documentElement.dir = RIGHT_TO_LEFT.has(code) ? 'rtl' : 'ltr';
  for (const el of doc.querySelectorAll('[data-l10n]')) fill(el, t(el.dataset.l10n));
  for (const el of doc.querySelectorAll('[data-l10n-label]')) el.setAttribute('aria-label', t(el.dataset.l10nLabel));
}

function use(newCode, newCatalog) {
  code = newCode;
  catalog = newCatalog;
  plurals = null;
}

// A language's catalog: fetched over http; from the disk.js of a page
// opened from disk, where nothing can be fetched.
function catalogOf(c) {
  if (globalThis.location && globalThis.location.protocol === 'file:') {
    const kept = globalThis.diffweldDisk && globalThis.diffweldDisk.lang[c];
    return kept ? Promise.resolve(kept) : Promise.reject(new Error('no catalog for ' + c));
  }
  return fetch('lang/' + c + '.json').then((r) => {
    if (!r.ok) throw new Error('lang/' + c + '.json: HTTP ' + r.status);
    return r.json();
  });
}

function kept() {
  try {
    return globalThis.localStorage.getItem(KEPT);
  } catch (e) {
    return null;
  }
}

// Switches the page to language `c` (English when its catalog cannot be
// had) and fills in its static text. Resolves to the language used.
async function load(c) {
  let got = c;
  let words;
  try {
    words = await catalogOf(c);
  } catch (e) {
    got = 'en';
    words = await catalogOf('en');
  }
  use(got, words);
  apply(globalThis.document);
  return got;
}

// The language menu (`select`): its choice kept for the next visit;
// `changed` is told once the page has switched.
function menu(select, changed) {
  select.replaceChildren(...LANGUAGES.map(([c, name]) => {
    const option = globalThis.document.createElement('option');
    option.value = c;
    option.lang = c;
    option.textContent = name;
    return option;
  }));
  select.value = code;
  select.addEventListener('change', async () => {
    try {
      globalThis.localStorage.setItem(KEPT, select.value);
    } catch (e) {
      // Kept for this visit only.
    }
    select.value = await load(select.value);
    changed();
  });
}

// The language the page starts in: the one last picked in the menu, else
// the browser's best match.
function choice() {
  const k = kept();
  return k && CODES.includes(k) ? k : bestOf(globalThis.navigator.languages || [globalThis.navigator.language]);
}

function start() {
  return load(choice());
}

function now() {
  return code;
}

function ready() {
  return catalog !== null;
}

export { LANGUAGES, CODES, bestOf, t, list, number, use, fill, apply, load, menu, choice, start, now, ready };
// For make-disk.js, which writes the choice into the page opened from disk.
export { KEPT, kept };
