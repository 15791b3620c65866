// One console line of each kind: log, warning, error, a message with a line
// break, an uncaught exception (line 10), an unhandled rejection (line 11), a
// script that fails to load and a bridge call nobody catches (line 16).
(function () {
  'use strict';
  const tag = document.title;
  console.log('e2e: noisy log ' + tag);
  console.warn('e2e: noisy warn ' + tag);
  console.error('e2e: noisy error ' + tag, { n: 1 });
  setTimeout(() => { throw new TypeError('e2e noisy throw ' + tag); }, 0);
  Promise.reject(new Error('e2e noisy rejection ' + tag));
  console.log('e2e: noisy two\nloaded 9.9');
  const missing = document.createElement('script');
  missing.src = 'missing-e2e.js';
  document.head.appendChild(missing);
  if (window.shell) window.shell.call('NoSuchService', 'e2e');
})();
