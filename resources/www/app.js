// Demo of the NativeApi plug-in: one button per way of opening the web window,
// and a log of every result and every "onWebviewNativeClose" event.
(function () {
  'use strict';

  const SERVICE = 'NativeApi';
  const base = location.origin + '/pages/';
  const logList = document.getElementById('log');

  document.getElementById('origin').textContent = location.origin;

  function log(kind, text) {
    const stamp = new Date().toTimeString().slice(0, 8);
    // Console messages of the main web view reach the app's standard output.
    console.log('demo: ' + stamp + ' ' + text);
    const empty = logList.querySelector('.empty');
    if (empty) empty.remove();
    const item = document.createElement('li');
    item.className = kind;
    const time = document.createElement('time');
    time.textContent = stamp;
    item.append(time, text);
    logList.prepend(item);
  }

  function call(action, args) {
    const label = SERVICE + '.' + action;
    return window.shell.call(SERVICE, action, args || []).then(
      (message) => log('ok', label + ' → OK' + (message === undefined ? '' : ' "' + message + '"')),
      (error) => log('error', label + ' → ERROR "' + (error && error.message) + '"'));
  }

  const open = (url, options) => call('open', [url, options || {}]);

  const htmlDocument =
    '<!doctype html><html><head><meta charset="utf-8">' +
    '<meta name="viewport" content="width=device-width, initial-scale=1">' +
    '<style>body{margin:0;min-height:100vh;display:grid;place-items:center;' +
    'font:18px/1.5 system-ui,sans-serif;background:linear-gradient(160deg,#0b57d0,#8250df);color:#fff;' +
    'text-align:center;padding:24px;box-sizing:border-box}h1{margin:0 0 8px}</style></head>' +
    '<body><div><h1>Hello from a string</h1>' +
    '<p>This page was handed to the web window as HTML text; nothing was fetched.</p></div></body></html>';

  const prompt = JSON.stringify({
    title: 'Leave this page?',
    content: 'The page gets a moment to tidy up before the window closes.',
    yes: 'Leave',
    no: 'Stay',
  });

  const demos = {
    url: () => open(base + 'guest.html'),
    html: () => open(base + 'guest.html', { isHtml: true, htmlContent: htmlDocument }),
    strip: () => open(base + 'guest.html', { fullscreen: false, topNotchColor: '#2E7D32' }),
    landscape: () => open(base + 'guest.html', { orientation: 2 }),
    prompt: () => open(base + 'exit-hook.html', { promptJson: prompt }),
    back: () => open(base + 'back-link.html', { backUrl: '127.0.0.1' }),
    native: () => call('nativeAction'),
    close: () => call('close'),
    empty: () => open('', {}),
    timed: () => open(base + 'second.html').then(() => setTimeout(() => call('close'), 3000)),
  };

  document.getElementById('clear').addEventListener('click', () => {
    logList.replaceChildren();
  });

  const buttons = document.querySelectorAll('button[data-demo]');
  if (!window.shell || typeof window.shell.call !== 'function') {
    document.getElementById('no-shell').hidden = false;
    buttons.forEach((button) => { button.disabled = true; });
    return;
  }

  buttons.forEach((button) => {
    button.type = 'button';
    button.addEventListener('click', () => demos[button.dataset.demo]());
  });

  document.addEventListener('onWebviewNativeClose', (event) => {
    log('event', 'onWebviewNativeClose ' + JSON.stringify(event.detail));
  });
})();
