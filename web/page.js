// The web page around the program (lumaret.js, lumaret.wasm): the canvas it
// draws on, the keys it gets (from the keyboard or the touch keys), the data
// directory in the browser's persistent storage (IndexedDB), the buttons beside
// the screen, and the recovery of a test left unsaved. The same script runs in
// the served page and in lumaret.html, the page in one file.
'use strict';

// The browser's storage is drive C: of the program, its data directory
// C:\DATEN, which also holds pfad.txt and the printer's file drucker.txt.
const driveDirectory = '/c';
const dataDirectory = driveDirectory + '/DATEN';
const dataDirectoryText = 'C:\\DATEN';
const printerFile = dataDirectory + '/drucker.txt';
const samplesDirectory = '/lumaret-samples';
// The copy of a test with unsaved input that the program keeps at every wait
// (C:\GERETTET\kopie.dat, outside the data directory), and the name a
// recovery file gets in the data directory at the next start, as the desktop
// program names the one it writes on a signal.
const recoveryCopyDirectory = driveDirectory + '/GERETTET';
const recoveryCopy = recoveryCopyDirectory + '/kopie';
const recoveryPrefix = 'gerettet-';
// lumaret.html sets this before this script: no service worker, no manifest.
const singleFile = Boolean(window.lumaretSingleFile);

const canvas = document.getElementById('canvas');
const context = canvas.getContext('2d', { alpha: false });
const frame = context.createImageData(640, 480);
const messageBox = document.getElementById('message');
const noticeBox = document.getElementById('notice');

// ---- The page's language: ?lang=en or ?lang=de, otherwise the one chosen
// before (kept in the page's storage), otherwise German, as the program. The
// program gets it as --language; the page's own words follow it.
const languageKey = 'lumaret-language';
const pageLanguage = (() => {
  const asked = new URLSearchParams(location.search).get('lang');
  try {
    if (asked === 'en' || asked === 'de') {
      localStorage.setItem(languageKey, asked);
      return asked;
    }
    const kept = localStorage.getItem(languageKey);
    if (kept === 'en' || kept === 'de') return kept;
  } catch (error) {
    // A browser without storage for the page: the address alone decides.
    if (asked === 'en' || asked === 'de') return asked;
  }
  return 'de';
})();
const englishTexts = {
  'Bildschirm des Programms: Tastatureingaben gehen hierhin': "The program's screen: keyboard input goes here",
  'Lumaret wird geladen …': 'Lumaret is loading …',
  'Tasten': 'Keys',
  'Texteingabe mit der Tastatur des Geräts': "Text input with the device's keyboard",
  'Testdateien': 'Test files',
  '.dat/.ein öffnen …': 'Open .dat/.ein …',
  'Testdatei zum Herunterladen': 'Test file to download',
  'Herunterladen': 'Download',
  'Drucker': 'Printer',
  'Ausgabe als Text (UTF-8)': 'Output as text (UTF-8)',
  'Ausgabe als Druckerbytes': 'Output as printer bytes',
  'Drucken …': 'Print …',
  'Bildschirm': 'Screen',
  'Bildschirmfoto (PNG)': 'Screenshot (PNG)',
  'Tasten auf dem Bildschirm': 'Keys on the screen',
  'Sprache': 'Language',
  'Pfeil links': 'Arrow left', 'Pfeil hoch': 'Arrow up', 'Pfeil runter': 'Arrow down',
  'Pfeil rechts': 'Arrow right', 'Rücktaste': 'Backspace', 'Hilfe': 'Help', 'F1: Hilfe': 'F1: help',
  'Tastatur …': 'Keyboard …', 'Tastatur des Geräts': "The device's keyboard", 'Leertaste': 'Space',
  'Lumaret kann nicht starten.': 'Lumaret cannot start.',
  'Keine Testdatei gewählt.': 'No test file chosen.',
  'Der Drucker hat noch nichts erhalten.': 'The printer has received nothing yet.',
  'Lumaret ist beendet. Neu laden, um wieder zu beginnen.': 'Lumaret has ended. Reload to begin again.',
  'Übernommen: ': 'Taken: ',
  'Nicht übernommen: ': 'Not taken: ',
  'Die Datei %s konnte nicht geladen werden.': 'The file %s could not be loaded.',
  'Aus einer Datei geöffnet braucht Lumaret lumaret.html, die Seite in einer Datei.':
    'Opened from a file, Lumaret needs lumaret.html, the page in one file.',
  'Ist die Verbindung unterbrochen? Neu laden versucht es noch einmal.':
    'Is the connection down? Reloading tries again.',
  'Dieser Browser kann kein WebAssembly ausführen. Lumaret läuft in jedem aktuellen Chromium, Chrome, Edge, Firefox und Safari.':
    'This browser cannot run WebAssembly. Lumaret runs in every current Chromium, Chrome, Edge, Firefox and Safari.',
  'Ein Fehler beim Start: %s': 'An error at the start: %s',
  'Lumaret ist mit einem Fehler stehen geblieben: %s': 'Lumaret stopped with an error: %s',
  'Das Programm ließ sich nicht laden (%s).': 'The program could not be loaded (%s).',
  'Der Speicher des Browsers nimmt nichts mehr an: der Test ist NICHT gespeichert und geht beim Schließen verloren. Laden Sie ihn herunter:':
    "The browser's storage takes nothing more: the test is NOT saved and is lost when the page closes. Download it:",
  'Der Speicher des Browsers ist nicht verfügbar (%s): Lumaret läuft, aber gespeicherte Tests gehen beim Schließen verloren. Sichern Sie sie mit „Herunterladen“.':
    "The browser's storage is not available (%s): Lumaret runs, but saved tests are lost when the page closes. Keep them with “Download”.",
  'kein IndexedDB': 'no IndexedDB',
  'Ein Test mit ungesicherten Eingaben aus der letzten Sitzung ist gerettet: %s. Laden mit Menü 1, (1) Daten einlesen.':
    'A test with unsaved input from the last session was recovered: %s. Load it with Menu 1, (1) Load data.',
};
// The page's text `german` in the page's language, each "%s" in it replaced
// by the next of `values`.
function t(german, ...values) {
  const text = pageLanguage === 'en' ? (englishTexts[german] ?? german) : german;
  return text.replace(/%s/g, () => String(values.shift() ?? ''));
}
function translatePage() {
  document.documentElement.lang = pageLanguage;
  for (const element of document.querySelectorAll('#side h2, #side button, #notice')) {
    element.textContent = t(element.textContent);
  }
  for (const element of document.querySelectorAll('[aria-label]')) {
    element.setAttribute('aria-label', t(element.getAttribute('aria-label')));
  }
  // The switch: choosing the other language starts the page again in it.
  const choice = document.createElement('select');
  choice.id = 'language';
  choice.setAttribute('aria-label', t('Sprache'));
  for (const [value, name] of [['en', 'English'], ['de', 'Deutsch']]) {
    const option = document.createElement('option');
    option.value = value;
    option.textContent = name;
    option.selected = value === pageLanguage;
    choice.appendChild(option);
  }
  choice.addEventListener('change', () => {
    const address = new URL(location.href);
    address.searchParams.set('lang', choice.value);
    location.assign(address.href);
  });
  document.getElementById('side').prepend(choice);
}
translatePage();

// What a test (or a curious user) can read of the page's state.
const page = window.lumaretPage = {
  ready: false,        // the program runs
  waiting: false,      // it sleeps in a key wait with no key left
  keysTaken: 0,        // key events given to the program
  keyToFrame: null,    // ms from the last key event to the frame it drew
  syncing: false,      // the data directory is being written to IndexedDB
  exited: false,
  exitStatus: null,
  storage: 'IndexedDB',
  storageClosings: 0,  // connections to the storage the browser closed
  storageRetries: 0,   // storage reads and writes tried again on a new connection
  messages: [],
  failure: null,       // why the page cannot start, as shown on it
  scale: 1,            // screen pixels (device pixels) per program pixel
  inputKind: 'key',    // what the program waits for: 'key', 'number' or 'text'
  offeredKeys: [],     // the keys the screen in force takes (none: those of the kind)
  unsaved: false,      // the test in force has input that is not saved
  recovered: [],       // recovery files made at this start (DOS paths)
  singleFile,
  serviceWorker: null, // 'registered' once the served page has its worker
};

function message(text) {
  page.messages.push(text);
  messageBox.textContent = text;
}

// ---- Words on the screen where there are no pixels: while the program loads,
// when it cannot start (the page stays without a black canvas), and as a
// banner over the screen for what the user must know at the start.
function showNotice(text, banner = false) {
  noticeBox.textContent = text;
  noticeBox.classList.toggle('banner', banner);
  noticeBox.hidden = false;
}
function hideNotice() {
  if (!page.failure) noticeBox.hidden = true;
}
page.cannotStart = text => {
  if (page.failure) return;  // the first reason is the one that matters
  page.failure = text;
  showNotice(t('Lumaret kann nicht starten.') + '\n\n' + text);
  message(text);
};
page.fileFailed = name => t('Die Datei %s konnte nicht geladen werden.', name) + ' ' +
  (location.protocol === 'file:' ? t('Aus einer Datei geöffnet braucht Lumaret lumaret.html, die Seite in einer Datei.')
                                 : t('Ist die Verbindung unterbrochen? Neu laden versucht es noch einmal.'));
if (typeof WebAssembly !== 'object') {
  page.cannotStart(t('Dieser Browser kann kein WebAssembly ausführen. Lumaret läuft in jedem aktuellen Chromium, ' +
                     'Chrome, Edge, Firefox und Safari.'));
}

// ---- The screen: the largest whole-number scale in the screen's own pixels
// that fits; where that would be 1 (or less) although there is room for
// more, or the room is smaller than the program's screen, a fractional scale.
// Either way nearest neighbour (never smoothed) and the proportions kept.
function fitScreen() {
  const box = document.getElementById('screen');
  const ratio = window.devicePixelRatio || 1;
  const room = Math.min(box.clientWidth / 640, box.clientHeight / 480);
  if (!(room > 0)) return;
  const whole = Math.floor(room * ratio);
  const scale = whole >= 2 ? whole : room * ratio;
  page.scale = scale;
  canvas.style.width = 640 * scale / ratio + 'px';
  canvas.style.height = 480 * scale / ratio + 'px';
}
window.addEventListener('resize', fitScreen);
// The screen's room changes without a resize too: the touch keys below it
// take more or fewer rows from one screen to the next.
if (typeof ResizeObserver === 'function') new ResizeObserver(fitScreen).observe(document.getElementById('screen'));
fitScreen();

// ---- Persistent storage: the in-memory files of the data directory are
// written to IndexedDB whenever they differ from what was written last, at
// the latest when the program waits for a key.
let syncedSignature = '';
let syncAgain = false;

function directorySignature(path) {
  let signature = '';
  for (const name of FS.readdir(path)) {
    if (name === '.' || name === '..') continue;
    const full = path + '/' + name;
    const stat = FS.stat(full);
    signature += full + ':' + stat.size + ':' + stat.mtime.getTime() + '\n';
    if (FS.isDir(stat.mode)) signature += directorySignature(full);
  }
  return signature;
}

// The room left in the browser's storage, which the file listing shows as
// its free bytes.
function measureStorage() {
  navigator.storage?.estimate?.().then(estimate => {
    if (estimate.quota !== undefined) Module.lumaretFreeBytes = Math.max(0, estimate.quota - (estimate.usage || 0));
  }, () => {});
}

let persistenceAsked = false;
// The files of the last write that failed even on a fresh connection: not
// tried and not reported again until they change.
let failedSignature = '';

// ---- The storage's reads and writes, made so that every one of them ends.
// The browser may close the storage's connection under the page at any
// moment (its "clear site data"): a transaction in flight is then aborted,
// and one asked of the closed connection is refused at once. The runtime's
// own writer answers neither (an aborted transaction gives it no error and no
// completion), so the program's save, which waits for the write, would wait
// for ever. This one ends each transaction by its complete, error or abort
// event, answers once, forgets a connection the browser closed, and tries a
// failed read or write once more on a new connection.

// `callback` called once, whatever calls the result how often.
function once(callback) {
  let answered = false;
  const answer = (...results) => {
    if (answered) return;
    answered = true;
    callback(...results);
  };
  answer.answered = () => answered;
  return answer;
}

// The connection to `name` is no use any more: the next read or write opens
// a new one.
function forgetStorageConnection(name) {
  const connection = IDBFS.dbs[name];
  delete IDBFS.dbs[name];
  try {
    connection?.close();
  } catch (error) {
    // Closed already.
  }
}

// The kept connection to the storage `name`, or a new one.
function openStorage(name, callback) {
  if (IDBFS.dbs[name]) return callback(null, IDBFS.dbs[name]);
  const answer = once(callback);
  let request;
  try {
    request = indexedDB.open(name, IDBFS.DB_VERSION);
  } catch (error) {
    return answer(error);
  }
  request.onupgradeneeded = () => {
    const connection = request.result;
    const store = connection.objectStoreNames.contains(IDBFS.DB_STORE_NAME)
      ? request.transaction.objectStore(IDBFS.DB_STORE_NAME) : connection.createObjectStore(IDBFS.DB_STORE_NAME);
    if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
  };
  request.onsuccess = () => {
    const connection = request.result;
    // Too late (the open was refused as blocked): not kept.
    if (answer.answered()) return connection.close();
    // Closed by the browser, or asked to go by a newer version of the page
    // in another tab: forgotten, so the next write opens a new connection.
    connection.onclose = () => {
      if (IDBFS.dbs[name] === connection) delete IDBFS.dbs[name];
      page.storageClosings++;
    };
    connection.onversionchange = () => forgetStorageConnection(name);
    IDBFS.dbs[name] = connection;
    answer(null, connection);
  };
  request.onerror = event => {
    event.preventDefault();
    answer(request.error ?? new Error('the storage cannot be opened'));
  };
  request.onblocked = () => answer(new Error('the storage is held open by another tab'));
}

// One transaction on the file store: `work(store, fail)` asks its requests;
// `callback(error)` follows its completion, its first failed request, its
// abort, or its refusal by a closed connection, exactly once.
function storageTransaction(connection, mode, work, callback) {
  const answer = once(callback);
  let transaction;
  try {
    transaction = connection.transaction([IDBFS.DB_STORE_NAME], mode);
  } catch (error) {
    return answer(error);
  }
  const fail = error => {
    answer(error);
    try {
      transaction.abort();
    } catch (ended) {
      // Ended already.
    }
  };
  transaction.oncomplete = () => answer(null);
  transaction.onerror = event => {
    event.preventDefault();
    fail(event.target.error ?? transaction.error ?? new Error('a storage request failed'));
  };
  transaction.onabort = () => answer(transaction.error ?? new DOMException('the storage write was aborted', 'AbortError'));
  try {
    work(transaction.objectStore(IDBFS.DB_STORE_NAME), fail);
  } catch (error) {
    fail(error);
  }
}

// The stored files' paths and times.
function storedEntries(connection, callback) {
  const entries = {};
  storageTransaction(connection, 'readonly', store => {
    store.index('timestamp').openKeyCursor().onsuccess = event => {
      const cursor = event.target.result;
      if (!cursor) return;
      entries[cursor.primaryKey] = { timestamp: cursor.key };
      cursor.continue();
    };
  }, error => callback(error, entries));
}

// The paths of `from` that `to` lacks or holds with another time, and those
// of `to` that `from` lacks, as the runtime's writer compares them.
function differences(from, to) {
  const changed = Object.keys(from).filter(key => !to[key] ||
    from[key].timestamp.getTime() !== to[key].timestamp.getTime()).sort();
  const gone = Object.keys(to).filter(key => !from[key]).sort().reverse();
  return { changed, gone };
}

// The memory's files into the storage, in one transaction.
function writeStorage(connection, local, stored, callback) {
  const { changed, gone } = differences(local, stored);
  if (!changed.length && !gone.length) return callback(null);
  storageTransaction(connection, 'readwrite', (store, fail) => {
    for (const path of changed) {
      IDBFS.loadLocalEntry(path, (error, entry) => (error ? fail(error) : store.put(entry, path)));
    }
    for (const path of gone) store.delete(path);
  }, callback);
}

// The storage's files into the memory: read in one transaction, then written.
function readStorage(connection, local, stored, callback) {
  const { changed, gone } = differences(stored, local);
  const read = {};
  storageTransaction(connection, 'readonly', store => {
    for (const path of changed) store.get(path).onsuccess = event => { read[path] = event.target.result; };
  }, error => {
    let failure = error;
    const note = problem => { failure = failure ?? problem; };
    for (const path of failure ? [] : changed) IDBFS.storeLocalEntry(path, read[path], note);
    for (const path of failure ? [] : gone) IDBFS.removeLocalEntry(path, note);
    callback(failure ?? null);
  });
}

function syncStorageOnce(mount, populate, callback) {
  IDBFS.getLocalSet(mount, (error, local) => {
    if (error) return callback(error);
    openStorage(mount.mountpoint, (error, connection) => {
      if (error) return callback(error);
      storedEntries(connection, (error, stored) => {
        if (error) return callback(error);
        (populate ? readStorage : writeStorage)(connection, local.entries, stored, callback);
      });
    });
  });
}

// In place of the runtime's syncfs, for the program's saves (fsync) and the
// page's writes alike: on a failure, once more on a new connection, which
// compares with what the storage holds then (after "clear site data",
// nothing: every file is written afresh).
function syncStorage(mount, populate, callback) {
  syncStorageOnce(mount, populate, error => {
    if (!error) return callback(null);
    forgetStorageConnection(mount.mountpoint);
    page.storageRetries++;
    syncStorageOnce(mount, populate, error => {
      if (error) forgetStorageConnection(mount.mountpoint);
      callback(error ?? null);
    });
  });
}

// The files that are in memory only: changed since the last write that
// succeeded. Offered for download when the storage takes them no more.
function unstoredFiles(signature) {
  const stored = new Set(syncedSignature.split('\n'));
  return signature.split('\n').filter(line => line && !stored.has(line))
    .map(line => line.slice(0, line.lastIndexOf(':', line.lastIndexOf(':') - 1)))
    .filter(file => FS.isFile(FS.stat(file).mode));
}

function storageLost(signature) {
  message(t('Der Speicher des Browsers nimmt nichts mehr an: der Test ist NICHT gespeichert ' +
            'und geht beim Schließen verloren. Laden Sie ihn herunter:'));
  for (const file of unstoredFiles(signature)) {
    const name = file.slice(file.lastIndexOf('/') + 1);
    const button = document.createElement('button');
    button.textContent = name;
    button.addEventListener('click', () => download(name, FS.readFile(file), 'application/octet-stream'));
    messageBox.append(' ', button);
  }
}

function saveStorage() {
  if (page.storage !== 'IndexedDB') return;
  if (page.syncing) {
    syncAgain = true;
    return;
  }
  const signature = directorySignature(driveDirectory);
  if (signature === syncedSignature || signature === failedSignature) return;
  // Once something is saved, ask the browser to keep the storage even when
  // it runs short of room (it may ask the user, or decide by itself).
  if (syncedSignature && !persistenceAsked) {
    persistenceAsked = true;
    navigator.storage?.persist?.().catch(() => {});
  }
  page.syncing = true;
  FS.syncfs(false, error => {
    page.syncing = false;
    if (error) {
      failedSignature = signature;
      storageLost(signature);
    } else {
      syncedSignature = signature;
      failedSignature = '';
    }
    measureStorage();
    if (syncAgain) {
      syncAgain = false;
      saveStorage();
    }
  });
}
document.addEventListener('visibilitychange', () => { if (document.hidden && page.ready) saveStorage(); });

function firstVisit() {
  // The samples with the single readings beside them.
  for (const name of FS.readdir(samplesDirectory)) {
    if (/\.(dat|ein)$/i.test(name)) {
      FS.writeFile(dataDirectory + '/' + name, FS.readFile(samplesDirectory + '/' + name));
    }
  }
  // pfad.txt names the data directory, as the program reads it at the start.
  FS.writeFile(dataDirectory + '/pfad.txt', '"' + dataDirectoryText + '"\r\n');
}

// ---- Recovery: the copy of a test left unsaved (a closed tab, a reload)
// becomes a recovery file in the data directory at the next start, never over
// another file.
function recoverUnsavedTest() {
  if (!FS.analyzePath(recoveryCopyDirectory).exists) FS.mkdir(recoveryCopyDirectory);
  if (FS.analyzePath(recoveryCopy + '.dat').exists) {
    const taken = new Set(FS.readdir(dataDirectory).map(name => name.toLowerCase()));
    const when = FS.stat(recoveryCopy + '.dat').mtime;
    const two = n => String(n).padStart(2, '0');
    const stampText = `${when.getFullYear()}${two(when.getMonth() + 1)}${two(when.getDate())}-` +
                      `${two(when.getHours())}${two(when.getMinutes())}${two(when.getSeconds())}`;
    let name = recoveryPrefix + stampText;
    for (let n = 2; taken.has(name + '.dat') || taken.has(name + '.ein'); ++n) name = recoveryPrefix + stampText + '-' + n;
    FS.rename(recoveryCopy + '.dat', dataDirectory + '/' + name + '.dat');
    if (FS.analyzePath(recoveryCopy + '.ein').exists) FS.rename(recoveryCopy + '.ein', dataDirectory + '/' + name + '.ein');
    page.recovered.push(dataDirectoryText + '\\' + name + '.dat');
    const text = t('Ein Test mit ungesicherten Eingaben aus der letzten Sitzung ist gerettet: %s. ' +
                   'Laden mit Menü 1, (1) Daten einlesen.', page.recovered[0]);
    message(text);
    showNotice(text, true);
  }
  dropRecoveryCopy();
}

// Saved, loaded or entered anew: the copy has done its work.
function dropRecoveryCopy() {
  for (const extension of ['.dat', '.ein']) {
    if (FS.analyzePath(recoveryCopy + extension).exists) FS.unlink(recoveryCopy + extension);
  }
}

function mountStorage() {
  FS.mkdir(driveDirectory);
  const memoryOnly = reason => {
    page.storage = 'memory';
    const text = t('Der Speicher des Browsers ist nicht verfügbar (%s): Lumaret läuft, aber gespeicherte ' +
                   'Tests gehen beim Schließen verloren. Sichern Sie sie mit „Herunterladen“.', reason);
    message(text);
    showNotice(text, true);
  };
  let mounted = false;
  try {
    if (typeof indexedDB === 'undefined' || !indexedDB) throw new Error(t('kein IndexedDB'));
    IDBFS.syncfs = syncStorage;
    FS.mount(IDBFS, {}, driveDirectory);
    mounted = true;
  } catch (error) {
    memoryOnly(error.message || String(error));
  }
  addRunDependency('storage');
  const ready = error => {
    if (error) memoryOnly(error.message || String(error));
    if (!FS.analyzePath(dataDirectory).exists) FS.mkdir(dataDirectory);
    if (!FS.analyzePath(dataDirectory + '/pfad.txt').exists) firstVisit();
    recoverUnsavedTest();
    FS.chdir(dataDirectory);
    measureStorage();
    saveStorage();
    removeRunDependency('storage');
  };
  if (mounted) FS.syncfs(true, ready);
  else ready(null);
}

// ---- Keys: while the canvas has the focus every key of the program goes to
// it, also those the browser would take (F1, F5, Backspace, Tab).
function wakeProgram() {
  page.waiting = false;
  const wake = Module.lumaretWake;
  if (wake) {
    Module.lumaretWake = null;
    wake();
  }
}

// One key, named as KeyboardEvent.key names it, as the program takes it:
// true when it is one of the program's keys.
function pressKey(key, control = false, alt = false, meta = false) {
  if (!page.ready || page.exited) return false;
  page.keyTime = performance.now();
  const text = Module._lumaret_page_text();
  stringToUTF8(key, text, Module._lumaret_page_text_size());
  if (!Module._lumaret_key_event(control, alt, meta)) return false;
  page.keysTaken++;
  if (noticeBox.classList.contains('banner')) hideNotice();
  wakeProgram();
  return true;
}

function keyboardKey(event) {
  if (event.isComposing) return;
  if (pressKey(event.key, event.ctrlKey, event.altKey, event.metaKey)) event.preventDefault();
}
canvas.addEventListener('keydown', keyboardKey);
canvas.addEventListener('pointerdown', () => canvas.focus());
window.addEventListener('load', () => canvas.focus());

// ---- Touch keys: where there is no keyboard, the keys of the input in force
// as buttons, each sending the key its data-key names, exactly as if it had
// been pressed. A key wait gets the keys its screen takes, as the program
// names them (a menu its digits and letters, a question j and n, a diagram
// its arrows, and F1 for the help), in the places of the rows below; a number
// a number pad; a text the letters, digits and, for everything else
// (capitals, umlauts), the device's own keyboard; both entries F1 too.
const keyRows = {
  key: [
    ['1', '2', '3', '4', '5', '6', '7', '8', '9', '0'],
    ['q', 'j', 'y', 'n', 'e', 'k', 's', 'x', '°', '^'],
    ['ArrowLeft', 'ArrowUp', 'ArrowDown', 'ArrowRight', 'Escape', 'Backspace', 'Enter', 'F1'],
  ],
  number: [
    ['7', '8', '9', 'Backspace'],
    ['4', '5', '6', 'ArrowLeft'],
    ['1', '2', '3', 'ArrowRight'],
    ['0', '.', '-', 'Enter'],
    ['Escape', 'F1'],
  ],
  text: [
    ['1', '2', '3', '4', '5', '6', '7', '8', '9', '0'],
    ['q', 'w', 'e', 'r', 't', 'z', 'u', 'i', 'o', 'p'],
    ['a', 's', 'd', 'f', 'g', 'h', 'j', 'k', 'l'],
    ['y', 'x', 'c', 'v', 'b', 'n', 'm', ' ', '.', '-'],
    ['typing', 'ArrowLeft', 'ArrowRight', 'Escape', 'Backspace', 'Enter', 'F1'],
  ],
};
const keyCaptions = {
  ArrowLeft: ['←', 'Pfeil links'], ArrowUp: ['↑', 'Pfeil hoch'], ArrowDown: ['↓', 'Pfeil runter'],
  ArrowRight: ['→', 'Pfeil rechts'], Escape: ['Esc', 'Escape'], Backspace: ['⌫', 'Rücktaste'],
  Enter: ['Enter', 'Enter'], F1: ['Hilfe', 'F1: Hilfe'], typing: ['Tastatur …', 'Tastatur des Geräts'],
  ' ': ['␣', 'Leertaste'],
};
const keysPanel = document.getElementById('keys');
const typing = document.getElementById('typing');

// The rows of the kind with only the keys the program named (a letter in
// either case), a named key they lack in a row of its own; all of them when
// it named none.
function keysFor(kind, named) {
  const rows = keyRows[kind];
  if (!named.length) return rows;
  const same = key => (key.length === 1 ? key.toLowerCase() : key);
  const wanted = new Set(named.map(same));
  const inRows = new Set(rows.flat().map(same));
  return [...rows.map(row => row.filter(key => wanted.has(same(key)))), named.filter(key => !inRows.has(same(key)))]
    .filter(row => row.length > 0);
}

function showKeysFor(kind, named = []) {
  page.inputKind = kind;
  page.offeredKeys = named;
  const shown = kind + '\n' + named.join('\n');
  if (keysPanel.hidden || keysPanel.dataset.kind === shown) return;
  keysPanel.dataset.kind = shown;
  keysPanel.replaceChildren(...keysFor(kind, named).map(row => {
    const line = document.createElement('div');
    line.className = 'row';
    for (const key of row) {
      const button = document.createElement('button');
      button.type = 'button';
      const [caption, label] = keyCaptions[key] ?? [key.length === 1 ? key.toUpperCase() : key, null];
      button.textContent = t(caption);
      if (label) button.setAttribute('aria-label', t(label));
      if (key === 'typing') button.dataset.action = 'typing';
      else button.dataset.key = key;
      if (caption.length > 2) button.classList.add('wide');
      line.appendChild(button);
    }
    return line;
  }));
}

function setKeysShown(shown) {
  keysPanel.hidden = !shown;
  keysPanel.dataset.kind = '';
  document.getElementById('keys-toggle').setAttribute('aria-pressed', String(shown));
  if (shown) showKeysFor(page.inputKind, page.offeredKeys);
  fitScreen();
}

// A tap must not take the focus from the canvas (nor open the device's
// keyboard); the click that follows it is the key.
keysPanel.addEventListener('pointerdown', event => event.preventDefault());
keysPanel.addEventListener('click', event => {
  const button = event.target.closest('button');
  if (!button) return;
  if (button.dataset.action === 'typing') {
    typing.focus();
    return;
  }
  pressKey(button.dataset.key);
});
document.getElementById('keys-toggle').addEventListener('click', () => {
  setKeysShown(keysPanel.hidden);
  canvas.focus();
});

// The device's keyboard types into a hidden field: each character it
// inserts, and its deletions and line ends, are the program's keys.
typing.addEventListener('keydown', keyboardKey);
typing.addEventListener('beforeinput', event => {
  event.preventDefault();
  if (event.inputType === 'insertText' || event.inputType === 'insertReplacementText') {
    for (const character of event.data ?? '') pressKey(character);
  } else if (event.inputType === 'deleteContentBackward') {
    pressKey('Backspace');
  } else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
    pressKey('Enter');
  }
});

const noKeyboard = window.matchMedia?.('(pointer: coarse)').matches && !window.matchMedia('(any-pointer: fine)').matches;
setKeysShown(Boolean(noKeyboard));

let audio = null;
function beep() {
  try {
    audio = audio || new AudioContext();
    const tone = audio.createOscillator();
    const gain = audio.createGain();
    tone.frequency.value = 800;
    gain.gain.value = 0.1;
    tone.connect(gain).connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + 0.15);
  } catch (error) {
    // No sound: the signal is silent.
  }
}

// ---- Files in and out.
function download(name, bytes, type) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type }));
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

function uploadProblem(name) {
  const text = Module._lumaret_page_text();
  stringToUTF8(name, text, Module._lumaret_page_text_size());
  Module._lumaret_check_upload_name();
  return UTF8ToString(text);
}

function dataFiles() {
  return FS.readdir(dataDirectory).filter(name => name.toLowerCase().endsWith('.dat') &&
    FS.isFile(FS.stat(dataDirectory + '/' + name).mode)).sort();
}

function listFiles() {
  const select = document.getElementById('files');
  const chosen = select.value;
  select.replaceChildren(...dataFiles().map(name => new Option(name, name, false, name === chosen)));
}

// Other Foucault programs' files: any name but a test's, and the tex format's
// readings and mirror files whatever their name (they may end in .dat).
const importDirectory = '/lumaret-import';
function isOtherProgramsFile(name, bytes) {
  const tex = new TextDecoder('latin1').decode(bytes.subarray(0, 5)) === '# TEX';
  return tex || !/\.(dat|ein)$/i.test(name);
}

// Makes tests of the files in importDirectory, as `lumaret import` does; the
// summary, or the problems, as text.
function importFiles() {
  const text = s => {
    const size = lengthBytesUTF8(s) + 1;
    const at = Module._malloc(size);
    stringToUTF8(s, at, size);
    return at;
  };
  const staging = '/lumaret-imported';
  const upload = text(importDirectory);
  const data = text(dataDirectory);
  const made = text(staging);
  const size = Module._malloc(4);
  const output = Module._lumaret_import_uploads(upload, data, made, size);
  const summary = output ? new TextDecoder().decode(HEAPU8.slice(output, output + HEAP32[size >> 2])) : '';
  for (const at of [output, size, made, data, upload]) if (at) Module._free(at);
  // The new tests into the data directory, with their dates.
  for (const name of FS.readdir(staging).filter(name => name !== '.' && name !== '..')) {
    const from = staging + '/' + name;
    const time = FS.stat(from).mtime.getTime();
    for (const existing of FS.readdir(dataDirectory)) {
      if (existing.toLowerCase() === name.toLowerCase()) FS.unlink(dataDirectory + '/' + existing);
    }
    FS.writeFile(dataDirectory + '/' + name, FS.readFile(from));
    FS.utime(dataDirectory + '/' + name, time, time);
    FS.unlink(from);
  }
  return summary.trim();
}

async function takeFiles(files) {
  const taken = [];
  const refused = [];
  let imports = 0;
  for (const file of files) {
    const head = new Uint8Array(await file.slice(0, 5).arrayBuffer());
    if (isOtherProgramsFile(file.name, head)) {
      if (!FS.analyzePath(importDirectory).exists) FS.mkdir(importDirectory);
      FS.writeFile(importDirectory + '/' + file.name.replace(/[\/]/g, '_'), new Uint8Array(await file.arrayBuffer()));
      imports++;
      continue;
    }
    const problem = uploadProblem(file.name);
    if (problem) {
      refused.push(file.name + ': ' + problem);
      continue;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    // A file of the same name in another case is replaced, as a save does.
    for (const existing of FS.readdir(dataDirectory)) {
      if (existing.toLowerCase() === file.name.toLowerCase()) FS.unlink(dataDirectory + '/' + existing);
    }
    FS.writeFile(dataDirectory + '/' + file.name, bytes);
    taken.push(file.name);
  }
  const imported = imports ? importFiles() : '';
  saveStorage();
  listFiles();
  const lines = [];
  if (taken.length) lines.push(t('Übernommen: ') + taken.join(', '));
  if (refused.length) lines.push(t('Nicht übernommen: ') + refused.join('; '));
  if (imported) lines.push(imported);
  message(lines.join('\n'));
  canvas.focus();
}

function printerBytes() {
  return FS.analyzePath(printerFile).exists ? FS.readFile(printerFile) : new Uint8Array(0);
}

function printerText() {
  const bytes = printerBytes();
  const input = Module._malloc(Math.max(1, bytes.length));
  const size = Module._malloc(4);
  HEAPU8.set(bytes, input);
  const output = Module._lumaret_printer_text(input, bytes.length, size);
  const text = new TextDecoder().decode(HEAPU8.slice(output, output + HEAP32[size >> 2]));
  Module._free(output);
  Module._free(size);
  Module._free(input);
  return text;
}

function stamp() {
  const now = new Date();
  const two = n => String(n).padStart(2, '0');
  return `${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}-` +
         `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
}

function onButton(id, action) {
  document.getElementById(id).addEventListener('click', () => {
    if (!page.ready) return;
    action();
    if (id !== 'open') canvas.focus();
  });
}

const fileInput = document.getElementById('file');
onButton('open', () => fileInput.click());
fileInput.addEventListener('change', () => {
  takeFiles(Array.from(fileInput.files));
  fileInput.value = '';
});
document.getElementById('files').addEventListener('focus', () => page.ready && listFiles());
// The test file and, when there is one, the single readings beside it
// (NAME.ein in any case), so that a test moves whole to another computer.
onButton('download', () => {
  const name = document.getElementById('files').value;
  if (!name) return message(t('Keine Testdatei gewählt.'));
  download(name, FS.readFile(dataDirectory + '/' + name), 'application/octet-stream');
  const stem = name.slice(0, -4).toLowerCase();
  const readings = FS.readdir(dataDirectory).find(other => other.toLowerCase() === stem + '.ein');
  if (readings) download(readings, FS.readFile(dataDirectory + '/' + readings), 'application/octet-stream');
});
onButton('printer-text', () => download('drucker-utf8.txt', printerText(), 'text/plain;charset=utf-8'));
onButton('printer-bytes', () => download('drucker.txt', printerBytes(), 'application/octet-stream'));
onButton('print', () => {
  const text = printerText();
  if (!text) return message(t('Der Drucker hat noch nichts erhalten.'));
  const frameElement = document.createElement('iframe');
  frameElement.style.display = 'none';
  document.body.appendChild(frameElement);
  const sheet = frameElement.contentDocument;
  const pre = sheet.createElement('pre');
  pre.style.font = '10pt monospace';
  // Each printout starts on a new sheet at its form feed.
  pre.textContent = text.replace(/\f/g, '');
  sheet.body.appendChild(pre);
  frameElement.contentWindow.print();
  setTimeout(() => frameElement.remove(), 60000);
});
onButton('screenshot', () => canvas.toBlob(blob => download(`lumaret-${stamp()}.png`, blob, 'image/png'), 'image/png'));

document.addEventListener('dragover', event => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', event => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  if (page.ready) takeFiles(Array.from(event.dataTransfer.files));
});

// ---- Leaving the page with unsaved input: the browser asks first. The test
// is already in the recovery copy, so it is there at the next start even when
// the user leaves.
window.addEventListener('beforeunload', event => {
  if (!page.unsaved || page.exited) return;
  saveStorage();
  event.preventDefault();
  event.returnValue = '';
});

// ---- Installed or served: the page's files are kept for use offline.
if (!singleFile && 'serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
  navigator.serviceWorker.register('sw.js').then(() => { page.serviceWorker = 'registered'; },
                                                 () => { page.serviceWorker = 'refused'; });
}

// ---- The program.
// Its end (exit) arrives as an ExitStatus thrown out of the key wait it
// returned from: the expected way out, not an error.
function isProgramEnd(reason) {
  return typeof ExitStatus !== 'undefined' && reason instanceof ExitStatus;
}
window.addEventListener('unhandledrejection', event => {
  if (isProgramEnd(event.reason)) {
    event.preventDefault();
  } else if (!page.ready) {
    // A failed fetch of lumaret.wasm arrives here, not at onAbort.
    page.cannotStart(page.fileFailed('lumaret.wasm') + ' (' + (event.reason?.message ?? event.reason) + ')');
  }
});
window.addEventListener('error', event => {
  if (isProgramEnd(event.error)) {
    event.preventDefault();
  } else if (!page.ready) {
    page.cannotStart(t('Ein Fehler beim Start: %s', event.message || event.error));
  }
});

// A fixed time for the report headers may be given as ?clock=YYYY-MM-DD+hh:mm:ss
// (reproducible printouts); the program checks it as it checks --clock.
const programArguments = ['--drive', 'C=' + driveDirectory, '--language', pageLanguage];
const fixedClock = new URLSearchParams(location.search).get('clock');
if (fixedClock) programArguments.push('--clock', fixedClock);

var Module = {
  arguments: programArguments,
  preRun: [mountStorage],
  onRuntimeInitialized() {
    page.ready = true;
    listFiles();
  },
  onAbort(what) {
    page.cannotStart(page.ready ? t('Lumaret ist mit einem Fehler stehen geblieben: %s', what)
                                : t('Das Programm ließ sich nicht laden (%s).', what) +
                                  (location.protocol === 'file:' && !singleFile ? ' ' + page.fileFailed('lumaret.wasm') : ''));
  },
  print: text => console.log(text),
  printErr: text => {
    console.error(text);
    if (text.startsWith('lumaret')) message(text);
  },
  onExit(status) {
    page.exited = true;
    page.exitStatus = status;
    saveStorage();
    message(t('Lumaret ist beendet. Neu laden, um wieder zu beginnen.'));
  },
  lumaret: {
    showFrame(rgba) {
      if (!page.shown) {
        page.shown = true;
        if (!noticeBox.classList.contains('banner')) hideNotice();
      }
      frame.data.set(rgba);
      context.putImageData(frame, 0, 0);
      if (page.keyTime !== undefined) page.keyToFrame = performance.now() - page.keyTime;
    },
    beep,
    idle() {
      page.waiting = true;
      saveStorage();
    },
    inputKind: showKeysFor,
    unsavedInput(unsaved) {
      if (page.unsaved && !unsaved) dropRecoveryCopy();
      page.unsaved = unsaved;
    },
  },
};
