// The node tests' one way of running a named check and saying how it went:
// every check runs, a failed one is told with its stack, and the process
// ends with status 1 when any failed.
'use strict';

let failed = 0;

function check(name, test) {
  try {
    test();
    console.log(`ok      ${name}`);
  } catch (e) {
    ++failed;
    console.log(`FAILED  ${name}\n        ${String(e.stack || e).replace(/\n/g, '\n        ')}`);
  }
}

// Says how the checks went, `what` naming them when all passed.
function finish(what) {
  console.log(failed ? `${failed} failed` : `${what}: all passed`);
  process.exitCode = failed ? 1 : 0;
}

module.exports = { check, finish };
