// One button per ready-made service call, and a log of every answer and of
// the services' document events.
(function () {
  'use strict';

  const logList = document.getElementById('log');
  function log(kind, text) {
    const stamp = new Date().toTimeString().slice(0, 8);
    console.log('services: ' + text);
    const empty = logList.querySelector('.empty');
    if (empty) empty.remove();
    const item = document.createElement('li');
    item.className = kind;
    const time = document.createElement('time');
    time.textContent = stamp;
    item.append(time, text);
    logList.prepend(item);
  }

  const tries = [
    ['Device info', 'Device', 'getInfo', []],
    ['App info', 'AppInfo', 'getInfo', []],
    ['Network status', 'Network', 'getStatus', []],
    ['Alert', 'Dialogs', 'alert', ['Saved.', 'Notes', 'Fine']],
    ['Confirm', 'Dialogs', 'confirm', ['Delete the note?', 'Notes', ['Delete', 'Keep']]],
    ['Prompt', 'Dialogs', 'prompt', ['Name of the note?', 'Notes', ['Save', 'Cancel'], 'Untitled']],
    ['Beep', 'Dialogs', 'beep', [2]],
    ['Copy text', 'Clipboard', 'copy', ['Copied from loopview']],
    ['Paste text', 'Clipboard', 'paste', []],
    ['In-app browser', 'Browser', 'open', [location.origin + '/pages/guest.html', '_blank']],
    ['System browser', 'Browser', 'open', ['https://www.debian.org/', '_system']],
    ['Share', 'Share', 'share', [{ text: 'A note from loopview', subject: 'Note', url: 'https://www.debian.org/' }]],
    ['Orientation', 'ScreenOrientation', 'current', []],
    ['Lock landscape', 'ScreenOrientation', 'lock', ['landscape']],
    ['Unlock', 'ScreenOrientation', 'unlock', []],
    ['Vibrate', 'Vibration', 'vibrate', [[200, 100, 200]]],
    ['Badge 3', 'Badge', 'set', [3]],
    ['Clear badge', 'Badge', 'clear', []],
    ['Notify', 'Notifications', 'show', [{ id: 'demo', title: 'Note saved', body: 'Notes, ' + new Date().toTimeString().slice(0, 5),
      actions: [{ id: 'open', label: 'Open' }, { id: 'undo', label: 'Undo' }] }]],
    ['Withdraw it', 'Notifications', 'withdraw', ['demo']],
    ['Launch screen', 'LaunchScreen', 'show', []],
    ['Write a file', 'Files', 'writeText', ['data', 'notes.txt', 'Written at ' + new Date().toISOString()]],
    ['Read it back', 'Files', 'readText', ['data', 'notes.txt']],
    ['List data', 'Files', 'list', ['data', '']],
    ['Open a file', 'FileDialogs', 'openFile', [{ title: 'Open a text file',
      filters: [{ name: 'Text', mimeTypes: ['text/plain'] }, { name: 'Everything', patterns: ['*'] }] }]],
    ['Open a folder', 'FileDialogs', 'openFolder', [{}]],
    ['Save as', 'FileDialogs', 'saveFile', [{ suggestedName: 'note.txt' }]],
    ['Download', 'FileTransfer', 'download', [location.origin + '/index.html', 'data', 'index-copy.html', 'demo']],
    ['Unzip (refused: no archive)', 'Zip', 'unzip', ['data', 'missing.zip', 'data', 'unpacked']],
    ['Save a picture', 'Photos', 'saveImage', ['data:image/png;base64,' +
      'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'loopview-dot']],
    ['Set a preference', 'Preferences', 'set', ['theme', { mode: 'dark', fontSize: 14 }]],
    ['Get it', 'Preferences', 'get', ['theme']],
    ['Get a missing one', 'Preferences', 'get', ['missing', 'its fallback']],
    ['Preference keys', 'Preferences', 'keys', []],
    ['Remove it', 'Preferences', 'remove', ['theme']],
    ['Clear preferences', 'Preferences', 'clear', []],
    ['Too long a key (refused)', 'Preferences', 'set', ['k'.repeat(257), 1]],
    ['Window title', 'Window', 'setTitle', ['loopview services ' + new Date().toTimeString().slice(0, 8)]],
    ['Full screen', 'Window', 'setFullscreen', [true]],
    ['Leave full screen', 'Window', 'setFullscreen', [false]],
    ['Is full screen?', 'Window', 'isFullscreen', []],
    ['Close the window (ends the app)', 'Window', 'close', []],
  ];

  document.getElementById('clear').addEventListener('click', () => logList.replaceChildren());
  if (!window.shell || typeof window.shell.call !== 'function') {
    log('error', 'No native bridge here: open this page inside loopview.');
    return;
  }

  const grid = document.getElementById('buttons');
  for (const [label, service, action, args] of tries) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'secondary';
    button.textContent = label;
    button.addEventListener('click', () => {
      const name = service + '.' + action;
      const progress = (value) => log('event', name + ' … ' + JSON.stringify(value));
      window.shell.call(service, action, args, progress).then(
        (value) => log('ok', name + ' → OK ' + (value === undefined ? '' : JSON.stringify(value))),
        (error) => log('error', name + ' → ERROR "' + (error && error.message) + '"'));
      // The launch screen covers the page: take it away again after a moment.
      if (service === 'LaunchScreen') setTimeout(() => window.shell.call('LaunchScreen', 'hide', []), 1500);
    });
    grid.append(button);
  }

  for (const name of ['networkstatuschange', 'orientationchange', 'browserclose', 'notificationclick', 'openurl',
                      'filedrop']) {
    document.addEventListener(name, (event) => log('event', name + ' ' + JSON.stringify(event.detail)));
  }
})();
