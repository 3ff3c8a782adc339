// The page's catalogs of words (web/lang/*.json) against the English one:
// the same keys, the same parameters and markup in every message, the
// plural forms each language's rules ask for, nothing left in English; and
// the page's own choice of language and its numbers.
//
//   node --test tests/web/lang_test.mjs
import assert from 'node:assert';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import * as lang from '../../web/lang.js';

const dir = path.join(import.meta.dirname, '../../web/lang');
const read = (code) => JSON.parse(fs.readFileSync(path.join(dir, code + '.json'), 'utf8'));
const en = read('en');

// Words that stay as they are in every language: names, units, file types.
const NAMES = ['OpenTTD', 'OpenGFX', 'NewGRF', 'GRF', 'PNG', 'ID', 'kB', 'MB', 'GB', 'TB', 'bpp', 'Action', 'Sprite', 'Sprites', 'zoom', 'diffweld', 'grf'].map((w) => w.toLowerCase());
// Real words a language spells as English does, by key.
const SAME = { de: ['identity_name'], fr: ['identity_description', 'climate_2'], es: ['n_bytes', 'climate_2'], nl: ['n_bytes'], 'pt-BR': ['climate_2', 'n_bytes'] };

const forms = (value) => (typeof value === 'string' ? [value] : Object.values(value));
const params = (text) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
const tags = (text) => [...text.matchAll(/<\/?(?:code|strong)>/g)].map((m) => m[0]).join('');
// Nothing of a message but names, numbers, parameters and signs.
const onlyNames = (text) => !text.replace(/\{\w+\}|<\/?\w+>/g, ' ').split(/[^\p{L}]+/u).some((w) => w && !NAMES.includes(w.toLowerCase()));

test('the English catalog is whole: every message has its parameters in each plural form', () => {
  for (const [key, value] of Object.entries(en)) {
    if (typeof value !== 'string') assert.deepStrictEqual(Object.keys(value).sort(), ['one', 'other'], key);
    const all = forms(value).map(params);
    for (const p of all) assert.deepStrictEqual(p.filter((x) => x !== 'count'), all[0].filter((x) => x !== 'count'), key);
  }
});

for (const code of lang.CODES.filter((c) => c !== 'en')) {
  test(`${code}: every key, every parameter and tag, its plural forms, nothing in English`, () => {
    const cat = read(code);
    assert.deepStrictEqual(Object.keys(cat).filter((k) => !(k in en)), [], 'keys English lacks');
    assert.deepStrictEqual(Object.keys(en).filter((k) => !(k in cat)), [], 'keys missing');
    const categories = new Intl.PluralRules(code).resolvedOptions().pluralCategories.sort();
    for (const [key, english] of Object.entries(en)) {
      const value = cat[key];
      assert.strictEqual(typeof value, typeof english, `${key}: plural or not, as in English`);
      if (typeof value !== 'string') assert.deepStrictEqual(Object.keys(value).sort(), categories, `${key}: the plural forms of ${code}`);
      const wanted = new Set(forms(english).flatMap(params));
      for (const text of forms(value)) {
        // `count` may go unsaid in a form (Russian "один"), any other may not.
        const own = params(text);
        for (const p of own) assert.ok(wanted.has(p), `${key}: {${p}} is no parameter of the English message`);
        for (const p of wanted) if (p !== 'count') assert.ok(own.includes(p), `${key}: {${p}} missing in "${text}"`);
        assert.strictEqual(tags(text), tags(forms(english)[0]), `${key}: its <code> and <strong> as in English`);
        if (forms(english).includes(text) && !onlyNames(text) && !(SAME[code] || []).includes(key))
          assert.fail(`${key}: left in English: "${text}"`);
      }
    }
  });
}

test('the browser\'s languages choose the page\'s: the best match, else English', () => {
  for (const [wanted, code] of [
    [['de-AT', 'en'], 'de'], [['pt-PT'], 'pt-BR'], [['pt-br'], 'pt-BR'], [['zh-TW', 'zh'], 'zh-CN'], [['zh-Hans-CN'], 'zh-CN'],
    [['ja', 'ru-RU'], 'ru'], [['ja', 'ko'], 'en'], [[], 'en'], [['nl-BE', 'fr'], 'nl'],
  ]) assert.strictEqual(lang.bestOf(wanted), code, wanted.join(', '));
});

test('a language\'s plurals, numbers and lists in its own forms', () => {
  try {
    lang.use('pl', read('pl'));
    const pl = read('pl').n_sprites;
    assert.strictEqual(lang.t('n_sprites', { count: 1 }), pl.one.replace('{count}', '1'));
    assert.strictEqual(lang.t('n_sprites', { count: 3 }), pl.few.replace('{count}', '3'));
    assert.strictEqual(lang.t('n_sprites', { count: 25 }), pl.many.replace('{count}', '25'));
    assert.strictEqual(lang.t('n_sprites', { count: 12345 }), pl.many.replace('{count}', new Intl.NumberFormat('pl').format(12345)));
    lang.use('de', read('de'));
    assert.strictEqual(lang.list(['1', '2', '3']), '1, 2 und 3');
    assert.strictEqual(lang.number(1234567), '1.234.567');
    lang.use('zh-CN', read('zh-CN'));
    assert.strictEqual(lang.t('n_sprites', { count: 1 }), read('zh-CN').n_sprites.other.replace('{count}', '1'));
  } finally {
    lang.use('en', en);
  }
});
