// The Scores box: a link to download each stored table, and the tables
// the player loads from files, each shown and asked about before it is
// stored (the storage itself is tables.js's).

const loading = {
  viewBuffer: 0,  // the program's memory for its look at a file, once one is chosen
};

// Fills the Scores box with a download link of each stored table.
async function showScoreLinks() {
  const box = $('score-links');
  for (const a of box.querySelectorAll('a')) URL.revokeObjectURL(a.href);
  box.textContent = '';
  let found = [];
  try {
    found = (await storedTables()).filter(t => t.bytes !== DAMAGED);
  } catch (e) {
    box.textContent = '(the browser keeps no tables: ' + (e && e.name || e) + ')';
    return;
  }
  if (found.length === 0) box.textContent = '(no table yet)';
  for (const { name, bytes } of found) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    a.download = name;
    a.textContent = name;
    box.appendChild(a);
  }
}

// A file the Scores box downloaded loads as its table, under its own name
// or the one a browser gives a second download ("sumble (1).dat",
// "stackle(2).dat", "crazle4d-1.dat", "sumble (1) (1).dat") or a file
// manager a copy ("sumble - Copy.dat", "sumble - Copy (2).dat", "sumble
// copy 2.dat"), once the program has found it to
// be a table (kv_table_view, beside the table's format). The player sees
// its entries, and those of the stored table it would replace, and
// answers. The load then writes the one record in one transaction, as a
// save does, and only while it holds what was shown: a game saved
// meanwhile in another tab is never lost, and a record set aside (no
// table, or longer than one) is never written. The table replaced can be
// put back once, on the same terms. Every outcome is told in the notice.
const DOWNLOAD_NAME = /^(sumble|stackle|crazle[1-9][sd])(?:[ _-]?(?:\(\d{1,4}\)|\d{1,4})| -? ?copy){0,4}\.dat$/i;
const VIEW_TEXT = 1024;  // bytes for the program's look at a file

async function loadScoreFiles(files) {
  for (const f of files) await offerTable(f);
}

// Checks one chosen file and asks the player about it, or tells why not.
async function offerTable(file) {
  const m = DOWNLOAD_NAME.exec(file.name);
  const refuse = why => tell('Not loaded: ' + file.name + ' ' + why + '.');
  if (!m)
    return refuse('is not named as a table (sumble.dat, stackle.dat, crazle1s.dat to crazle9d.dat, ' +
                  'or such a name as a browser gives a second download, like "sumble (1).dat")');
  if (!program.loaded) return refuse('could not be read yet: the game is still starting; load it again in a moment');
  const name = m[1].toLowerCase() + '.dat';
  let bytes, stored;
  try {
    bytes = new Uint8Array(await file.slice(0, SCORE_FILE_SIZE).arrayBuffer());
  } catch (e) {
    return refuse('could not be read (' + errorName(e) + ')');
  }
  const view = viewTable(bytes, file.size);
  if (view.fault) return refuse(view.fault);
  try {
    stored = await currentTable(name);
  } catch (e) {
    return refuse('could not be compared with the stored table: ' + storageTrouble(e));
  }
  if (stored === DAMAGED || (stored && stored.length > SCORE_FILE_SIZE))
    return tell('Not loaded: ' + file.name + ': the stored ' + name + ' is set aside (it is no hall-of-fame ' +
                'table); remove it first. ', removeButton(name));
  if (sameBytes(stored, bytes)) return tell('Not loaded: ' + file.name + ' is the stored ' + name + ' already.');
  askToLoad(file.name, name, bytes, view.entries, stored);
}

// The program's look at a file of size bytes whose first bytes are head:
// {entries: [{name, score}]} for a table, else {fault}.
function viewTable(head, size) {
  if (!loading.viewBuffer) loading.viewBuffer = Module._malloc(SCORE_FILE_SIZE + VIEW_TEXT);
  const at = loading.viewBuffer, out = at + SCORE_FILE_SIZE;
  HEAPU8.set(head.subarray(0, SCORE_FILE_SIZE), at);
  const ok = Module._kv_table_view(at, size, out, VIEW_TEXT);
  const text = new TextDecoder().decode(HEAPU8.slice(out, HEAPU8.indexOf(0, out)));
  if (!ok) return { fault: text };
  return { entries: text.split('\n').filter(l => l).map(l => {
    const [name, score] = l.split('\t');
    return { name, score };
  }) };
}

// The table stored at name now: its bytes, null, or DAMAGED.
async function currentTable(name) {
  if (!testMode) return storedRecord(name);
  try {
    return FS.readFile(SCORE_DIR + '/' + name);
  } catch (e) {
    return null;
  }
}

// replaceRecord, or in the test mode the same on the program's own files.
async function replaceTable(name, old, bytes) {
  if (!testMode) return replaceRecord(name, old, bytes);
  if (!sameBytes(await currentTable(name), old)) return false;
  FS.writeFile(SCORE_DIR + '/' + name, bytes);
  return true;
}

// The notice's question: the table of the file, what it replaces, and
// the two answers; all but the question's line go once one is given.
function askToLoad(fileName, name, bytes, entries, stored) {
  const offer = document.createElement('div');
  offer.className = 'table-offer';
  offer.appendChild(entriesTable(entries, 'new-table'));
  if (stored) {
    const was = viewTable(stored, stored.length);
    const replaced = document.createElement('div');
    replaced.textContent = 'It replaces the stored ' + name + (was.entries ? ':' : ' (' + stored.length + ' bytes).');
    offer.appendChild(replaced);
    if (was.entries) offer.appendChild(entriesTable(was.entries, 'stored-table'));
  }
  const load = pageButton('Load it', 'load-table'), keep = pageButton('Keep the stored one', 'keep-table');
  if (!stored) keep.textContent = 'Do not load it';
  const answered = () => offer.remove();
  load.addEventListener('click', () => { answered(); loadTable(fileName, name, bytes, stored); });
  keep.addEventListener('click', () => { answered(); tell(stored ? 'Kept the stored ' + name + '.' : 'Not loaded: ' + fileName + '.'); });
  offer.append(load, keep);
  tell('Load ' + fileName + (fileName === name ? '' : ' as ' + name) + (stored ? ', replacing the stored one?' : '?'),
       offer);
}

async function loadTable(fileName, name, bytes, stored) {
  const as = fileName === name ? '' : ' as ' + name;
  try {
    if (!await replaceTable(name, stored, bytes))
      return tell('Not loaded: ' + name + ' changed meanwhile (a game was saved into it); load ' + fileName +
                  ' again to see the table as it is now.');
  } catch (e) {
    return tell('Not loaded: ' + fileName + ': ' + storageTrouble(e) + '.');
  }
  tell('Loaded ' + fileName + as + '.', stored ? restoreButton(name, bytes, stored) : null);
  showScoreLinks();
}

// The button that puts the table a load replaced back, once, unless a
// game has saved into the table since.
function restoreButton(name, loaded, earlier) {
  const button = pageButton('Restore the earlier table', 'restore-table');
  button.dataset.table = name;
  button.addEventListener('click', async () => {
    button.remove();
    try {
      if (await replaceTable(name, loaded, earlier)) tell('Restored the earlier ' + name + '.');
      else tell('Not restored: ' + name + ' changed since it was loaded (a game was saved into it).');
    } catch (e) {
      tell('Not restored: ' + name + ': ' + storageTrouble(e) + '.');
    }
    showScoreLinks();
  }, { once: true });
  return button;
}

// Five entries as a table of places, names and scores.
function entriesTable(entries, className) {
  const table = document.createElement('table');
  table.className = className;
  entries.forEach((e, i) => {
    const row = table.insertRow();
    for (const text of [i + 1 + '.', e.name, e.score]) row.insertCell().textContent = text;
  });
  return table;
}

function errorName(e) { return e && e.name || String(e); }

// Why the storage failed, for the player, as every storage fault is told.
function storageTrouble(e) { return faultWhy(faultKind(e), e); }

// The Scores button opens the box (its links made anew) and closes it;
// the files chosen in it are offered one after another. Opened from the
// keyboard, the button keeps the focus, so Tab goes on into the box;
// otherwise, and once a link or the files have done their work, the
// screen takes the keys again.
function startScores() {
  $('scores-button').addEventListener('click', e => {
    const box = $('scores');
    const open = box.style.display !== 'block';
    if (open) showScoreLinks();
    box.style.display = open ? 'block' : 'none';
    if (!open || e.detail !== 0) focusScreen();
  });
  $('score-links').addEventListener('click', e => {
    if (e.target instanceof HTMLAnchorElement) focusScreen();
  });
  $('load-button').addEventListener('click', () => $('score-files').click());
  $('score-files').addEventListener('change', e => {
    loadScoreFiles(Array.from(e.target.files));
    e.target.value = '';
    focusScreen();
  });
}
