// The page's side of the worker (worker.js): starts it, asks it questions
// (answered in turn, each by the number it was asked with), hands it
// conversions, and stops it; and fetches what else the page needs of its
// site. Used by app.js.
import { t } from './lang.js';

// `on`: what the page does with the worker's news: progress(m),
// reading(m) (a preview's progress), done(m) (a conversion's end, also
// when the worker fails during one; returns whether one was under way),
// unavailable(said) (no worker, or it failed outside a conversion; `said`
// gives the words, so that they follow a change of language).
function makeClient(on) {
  let worker = null;
  let diskUrl = null;
  const asked = new Map();
  let questions = 0;

  function dropQuestions(message) {
    for (const w of asked.values()) w.reject(new Error(message));
    asked.clear();
  }

  function answered(m) {
    const waiting = asked.get(m.seq);
    if (!waiting) return;
    asked.delete(m.seq);
    if (m.type === 'unavailable') waiting.reject(new Error(m.stopped.message));
    else waiting.resolve(m);
  }

  function failed(e) {
    e.preventDefault();
    const message = e.message || t('converter_stopped');
    worker = null;
    dropQuestions(message);
    const done = { status: null, stopped: { kind: 'Error', message }, outputs: [], problems: [], log: new Blob([]) };
    if (!on.done(done)) on.unavailable(() => t('not_loaded', { error: message }));
  }

  function start() {
    try {
      worker = newWorker();
    } catch (e) {
      on.unavailable(() => t('disk_no_worker'));
      return false;
    }
    worker.onmessage = (e) => {
      const m = e.data;
      if (m.type === 'progress') return on.progress(m);
      if (m.type === 'reading') return on.reading(m);
      if (m.type === 'done') return on.done(m);
      answered(m);
    };
    worker.onerror = failed;
    return true;
  }

  // A page opened from disk (file://) may start no worker from a file,
  // nor any module: disk.js brings the worker's code as one plain script
  // (make-disk.js), started from a Blob.
  function newWorker() {
    if (location.protocol !== 'file:') return new Worker('worker.js', { type: 'module' });
    if (!diskUrl) diskUrl = URL.createObjectURL(new Blob([globalThis.diffweldDisk.worker], { type: 'text/javascript' }));
    return new Worker(diskUrl);
  }

  // The game's palettes (see scripts/extract-palettes).
  function palettes() {
    if (location.protocol === 'file:') return Promise.resolve(globalThis.diffweldDisk.palettes.slice().buffer);
    return fetch('palettes.bin').then((r) => {
      if (!r.ok) throw new Error(t('palettes_missing', { status: r.status }));
      return r.arrayBuffer();
    });
  }

  function ask(message) {
    return new Promise((resolve, reject) => {
      if (!worker && !start()) return reject(new Error(t('converter_unavailable')));
      const seq = ++questions;
      asked.set(seq, { resolve, reject });
      worker.postMessage({ ...message, seq });
    });
  }

  // One run of the tool; its end comes to on.done.
  function convert(files, args, door) {
    if (!worker && !start()) return false;
    worker.postMessage({ type: 'convert', files, args, door });
    return true;
  }

  // Ends whatever the worker does (a conversion, the questions asked) and
  // starts a fresh one.
  function stop() {
    if (worker) worker.terminate();
    worker = null;
    dropQuestions(t('stopped'));
  }

  return { start, ask, convert, stop, palettes };
}

export { makeClient };
