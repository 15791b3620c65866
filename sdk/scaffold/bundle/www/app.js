// @NAME@'s page: each button calls one action of the native plug-in
// "@SERVICE@"; on start the page calls all three once.
(function () {
  'use strict';

  const $ = (id) => document.getElementById(id);
  // Each line also reaches the app's standard output as "console: app: ...".
  const say = (text) => { $('status').textContent = text; console.log('app: ' + text); };

  if (!window.shell) {
    say('Open this page in the @NAME@ app.');
    return;
  }

  // A JSON answer: the promise resolves with the object itself.
  async function greet() {
    const answer = await shell.call('@SERVICE@', 'greet', ['world']);
    say('greeted ' + answer.message);
  }

  // Progress results: the fourth argument hears each one; the promise
  // resolves with the last, final result.
  async function count() {
    const done = await shell.call('@SERVICE@', 'count', [3], (progress) => {
      $('progress').value = progress.done / progress.total;
      say('progress ' + progress.done + '/' + progress.total);
    });
    say('counted ' + done.counted);
  }

  async function ring() {
    await shell.call('@SERVICE@', 'ring');
  }

  // A document event fired by the plug-in.
  document.addEventListener('app:rang', (event) => {
    say('heard app:rang rings=' + event.detail.rings);
  });

  const failed = (error) => say('failed: ' + error.message);
  $('greet').addEventListener('click', () => greet().catch(failed));
  $('count').addEventListener('click', () => count().catch(failed));
  $('ring').addEventListener('click', () => ring().catch(failed));

  greet().then(count).then(ring).catch(failed);
})();
