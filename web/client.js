// The page's side of the worker (worker.js): starts it, asks it questions
// (answered in turn, each by the number it was asked with), hands it
// conversions, and stops it. Used by the page as the global
// `diffweldClient`.
'use strict';
(function (root) {
  // `on`: what the page does with the worker's news: progress(m),
  // reading(m) (a preview's progress), done(m) (a conversion's end, also
  // when the worker fails during one; returns whether one was under way),
  // unavailable(message) (no worker, or it failed outside a conversion).
  function makeClient(on) {
    let worker = null;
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
      const message = e.message || 'the converter stopped';
      worker = null;
      dropQuestions(message);
      const done = { status: null, stopped: { kind: 'Error', message }, outputs: [], problems: [], log: new Blob([]) };
      if (!on.done(done)) on.unavailable('The converter could not be loaded: ' + message);
    }

    function start() {
      try {
        worker = new Worker('worker.js');
      } catch (e) {
        // Browsers refuse workers to pages opened from disk (file://).
        on.unavailable('This page has to be opened through a web server, not as a file on disk. ' +
          'In the folder that holds it, run: python3 -m http.server, then open http://127.0.0.1:8000/');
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

    function ask(message) {
      return new Promise((resolve, reject) => {
        if (!worker && !start()) return reject(new Error('the converter is not available'));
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
      dropQuestions('stopped');
    }

    return { start, ask, convert, stop };
  }

  root.diffweldClient = makeClient;
})(this);
