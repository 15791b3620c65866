// The Notes page: every note lives in the native plug-in "Notes".
(function () {
  'use strict';

  const $ = (id) => document.getElementById(id);
  // Each line also reaches the app's standard output as "console: notes: ...".
  const say = (text) => { $('status').textContent = text; console.log('notes: ' + text); };

  if (!window.shell) {
    say('Open this page in the Notes app.');
    return;
  }

  function render(notes) {
    $('notes').replaceChildren(...notes.map((note) => {
      const item = document.createElement('li');
      item.textContent = note.title;
      return item;
    }));
  }

  // A JSON result: the promise resolves with the array itself.
  async function refresh() {
    const notes = await shell.call('Notes', 'list');
    render(notes);
    say('listed ' + notes.length + ' ' + JSON.stringify(notes.map((note) => note.title)));
  }

  $('add').addEventListener('submit', async (event) => {
    event.preventDefault();
    try {
      const added = await shell.call('Notes', 'add', [$('title').value]);
      $('title').value = '';
      say('added ' + JSON.stringify(added));
    } catch (error) {
      say('not added: ' + error.message);
    }
  });

  // Progress results: the fourth argument hears each one; the promise
  // resolves with the last, final result.
  $('import').addEventListener('click', async () => {
    const done = await shell.call('Notes', 'import', [5], (progress) => {
      $('progress').value = progress.done / progress.total;
      say('progress ' + progress.done + '/' + progress.total);
    });
    say('imported ' + done.imported);
  });

  // A document event fired by the plug-in whenever the notes change.
  document.addEventListener('notes:changed', (event) => {
    say('changed count=' + event.detail.count);
    refresh();
  });

  refresh();
})();
