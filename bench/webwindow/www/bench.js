// Opens the web window RUNS times: open, wait for the guest page's load event,
// ask the driver for a tap on the close button, wait for the close event.
// Lines "bench: ..." go to the driver, through the shell's console in
// loopview and through the "bench" message handler in the minimal program.
(function () {
  'use strict';
  const config = window.BENCH || { runs: 10 };
  const minimal = !window.shell && window.webkit && window.webkit.messageHandlers &&
                  window.webkit.messageHandlers.bench;
  const say = (text) => minimal ? minimal.postMessage('say ' + text) : console.log('bench: ' + text);
  const now = () => Date.now();
  const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

  let onLoaded = null;
  let onClosed = null;
  window.addEventListener('storage', (event) => {
    if (event.key === 'bench-loaded' && event.newValue && onLoaded) onLoaded(JSON.parse(event.newValue));
  });
  document.addEventListener('onWebviewNativeClose', () => { if (onClosed) onClosed(now()); });

  function open(url) {
    if (minimal) minimal.postMessage('open ' + url);
    else window.shell.call('NativeApi', 'open', [url, {}]);
  }

  async function once(i) {
    localStorage.removeItem('bench-loaded');
    const loaded = new Promise((done) => { onLoaded = done; });
    const opened = now();
    open(new URL('guest.html?run=' + i, location.href).href);
    const stamps = await loaded;
    const since = (t) => (t - opened).toFixed(1);
    say('steps ' + i + ': navigation ' + since(stamps.start) + ', request ' + since(stamps.request) +
        ', answer ' + since(stamps.response) + ', load ' + since(stamps.load));
    say('open ' + i + ' ' + since(stamps.load));
    await sleep(config.settle || 700);  // the slide has ended
    const closed = new Promise((done) => { onClosed = done; });
    say('tap ' + i);
    const at = await closed;
    say('closed ' + i + ' ' + at.toFixed(1));
    await sleep(config.settle || 700);
  }

  window.addEventListener('load', async () => {
    if (!window.shell && !minimal) return;
    await sleep(config.settle || 700);
    for (let i = 1; i <= config.runs; ++i) await once(i);
    say('done');
  });
})();
