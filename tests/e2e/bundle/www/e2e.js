// Runs the scenario the test wrote into scenario.js and reports every step,
// result and event as a console line "e2e: ...", which the host prints on
// standard output as "console: e2e: ...".
(function () {
  'use strict';

  const scenario = window.SCENARIO || {};
  const say = (text) => console.log('e2e: ' + text);

  // The exit hook of exit-hook.html leaves its nonce in this origin's local
  // storage; the guest page shares the origin, not the console.
  const HOOK_KEY = 'e2e-hook';
  try { localStorage.removeItem(HOOK_KEY); } catch (e) { say('no local storage: ' + e); }

  function watchHook(nonce) {
    const until = Date.now() + 5000;
    (function poll() {
      let seen = null;
      try { seen = localStorage.getItem(HOOK_KEY); } catch (e) { /* reported as not seen */ }
      if (seen === nonce) say('hook ran ' + seen);
      else if (Date.now() > until) say('hook not seen (' + seen + ')');
      else setTimeout(poll, 100);
    })();
  }

  document.addEventListener('onWebviewNativeClose', (event) => {
    say('event onWebviewNativeClose ' + JSON.stringify(event.detail) + ' hello=' + event.hello);
    if (scenario.hookNonce) watchHook(scenario.hookNonce);
  });

  // Relative URLs in the scenario are resolved against this page, so the test
  // need not know the port before the launch.
  function resolve(args) {
    if (!Array.isArray(args) || typeof args[0] !== 'string' || args[0] === '') return args;
    const copy = args.slice();
    copy[0] = new URL(copy[0], location.href).href;
    return copy;
  }

  function run(step) {
    // Only the web window's address is relative to this page.
    const args = step.service ? (step.args || []) : resolve(step.args || []);
    say('call ' + step.action + ' ' + JSON.stringify(args));
    return window.shell.call(step.service || 'NativeApi', step.action, args).then(
      (message) => say('result ' + step.action + ' OK ' + JSON.stringify(message === undefined ? null : message)),
      (error) => say('result ' + step.action + ' ERROR ' + JSON.stringify(error && error.message)));
  }

  window.addEventListener('load', () => {
    say('loaded ' + location.href + ' shell=' + typeof window.shell);
    if (!window.shell) return;
    (scenario.steps || []).reduce(
      (previous, step) => previous.then(() => new Promise((done) => setTimeout(done, step.delay || 0)))
                                  .then(() => run(step)),
      Promise.resolve()).then(() => say('steps done'));
  });
})();
