// A tour of the JavaScript API as its documentation describes it: every
// NativeApi action, every option of open, the prompt, the exit hook and the
// close event. Each outcome is one console line "e2e: tour <step> <what>";
// "e2e: tour tap <step>" asks the test to tap the web window's button.
(function () {
  'use strict';

  const say = (text) => console.log('e2e: ' + text);
  const api = (action, args) => window.shell.call('NativeApi', action, args);
  const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
  const page = (name) => new URL(name, location.href).href;

  // Settled value or error of a call, as text; "pending" if nothing within `ms`.
  function outcome(promise, ms) {
    const settled = promise.then(
      (value) => 'OK ' + JSON.stringify(value === undefined ? 'undefined' : value),
      (error) => 'ERROR ' + (error instanceof Error ? '' : 'not-an-Error ') + JSON.stringify(error.message));
    return ms ? Promise.race([settled, sleep(ms).then(() => 'pending')]) : settled;
  }
  async function step(name, promise, ms) { say('tour ' + name + ' ' + await outcome(promise, ms)); }

  let closeEvents = 0;
  let nextClose = null;
  document.addEventListener('onWebviewNativeClose', (event) => {
    closeEvents += 1;
    say('tour event ' + JSON.stringify(event.detail) + ' hello=' + event.hello);
    if (nextClose) nextClose();
  });
  const closed = () => new Promise((done) => { nextClose = done; });

  async function tour() {
    await step('nativeAction', api('nativeAction', [1, 'ignored']));
    await step('nativeAction-no-args', window.shell.call('NativeApi', 'nativeAction'));
    await step('open-empty', api('open', ['', {}]));
    await step('open-number', api('open', [42, {}]), 1500);
    await step('open-no-args', api('open'), 1500);
    await step('args-not-array', window.shell.call('NativeApi', 'open', 'guest.html'));
    await step('unknown-action', api('nope', []));
    await step('unknown-service', window.shell.call('Nope', 'open', []));
    await step('close-none', api('close'));

    // A strip below the status bar, portrait only; then a second open while
    // it is shown, then close: no event.
    await step('open-strip', api('open', [page('guest.html'), { fullscreen: false, topNotchColor: '#FF8000', orientation: 1 }]));
    say('tour shown strip');
    await sleep(1500);
    await step('open-again', api('open', [page('guest.html'), {}]));
    await step('close', api('close'));
    await sleep(1000);

    // Landscape only, then close.
    await step('open-landscape', api('open', [page('guest.html'), { orientation: 2 }]));
    await sleep(1500);
    await step('close-landscape', api('close'));
    await sleep(1000);

    // HTML mode: the document goes to the backUrl host, which closes the window.
    const back = 'http://127.0.0.1:' + location.port + '/guest.html';
    const html = '<!doctype html><body style="margin:0;background:#C0C020">' +
      '<script>setTimeout(function () { location.href = ' + JSON.stringify(back) + '; }, 800);</' + 'script></body>';
    let done = closed();
    await step('open-html', api('open', ['about:blank', { isHtml: true, htmlContent: html, backUrl: '127.0.0.1' }]));
    await done;
    say('tour closed html');
    await sleep(800);

    // A question first; the test answers yes and the exit hook runs.
    localStorage.removeItem('tour-hook');
    const promptJson = JSON.stringify({ title: 'Leave?', content: 'The page tidies up.', yes: 'Leave', no: 'Stay' });
    done = closed();
    await step('open-prompt', api('open', [page('tour-hook.html'), { promptJson: promptJson }]));
    say('tour tap prompt');
    await done;
    await sleep(300);
    say('tour hook ' + localStorage.getItem('tour-hook'));
    await sleep(800);

    // Defaults (fullscreen, no prompt): a tap closes at once.
    done = closed();
    await step('open-plain', api('open', [page('guest.html')]));
    say('tour tap plain');
    await done;
    say('tour done events=' + closeEvents);
  }

  window.addEventListener('load', () => {
    say('loaded ' + location.href + ' shell=' + typeof window.shell);
    if (!window.shell || typeof window.shell.call !== 'function') return;
    tour().catch((error) => say('tour failed ' + error));
  });
})();
