// gallery.js is still a plain script that takes the page's modules from
// globals (it is being reworked on its own): this hands them over, and
// app.js imports it before gallery.js, so that they are there when it runs.
import * as words from './words.js';
import * as plans from './plan.js';
import * as lang from './lang.js';
import { saveUrl } from './result.js';

Object.assign(globalThis, { diffweldWords: words, diffweldPlan: plans, diffweldLang: lang, diffweldSaveUrl: saveUrl });
