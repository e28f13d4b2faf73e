// The web page around the program (lumaret.js, lumaret.wasm): the canvas it
// draws on, the keys it gets, the data directory in the browser's persistent
// storage (IndexedDB) and the buttons beside the screen.
'use strict';

// The browser's storage is drive C: of the program, its data directory
// C:\DATEN, which also holds pfad.txt and the printer's file drucker.txt.
const driveDirectory = '/c';
const dataDirectory = driveDirectory + '/DATEN';
const dataDirectoryText = 'C:\\DATEN';
const printerFile = dataDirectory + '/drucker.txt';
const samplesDirectory = '/lumaret-samples';

const canvas = document.getElementById('canvas');
const context = canvas.getContext('2d', { alpha: false });
const frame = context.createImageData(640, 480);
const messageBox = document.getElementById('message');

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
  messages: [],
};

function message(text) {
  page.messages.push(text);
  messageBox.textContent = text;
}

// ---- The screen: the largest whole-number scale that fits, never smoothed.
function fitScreen() {
  const box = document.getElementById('screen');
  const scale = Math.max(1, Math.floor(Math.min(box.clientWidth / 640, box.clientHeight / 480)));
  canvas.style.width = 640 * scale + 'px';
  canvas.style.height = 480 * scale + 'px';
}
window.addEventListener('resize', fitScreen);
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
function saveStorage() {
  if (page.storage !== 'IndexedDB') return;
  if (page.syncing) {
    syncAgain = true;
    return;
  }
  const signature = directorySignature(driveDirectory);
  if (signature === syncedSignature) return;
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
      message('Die Testdateien konnten nicht im Browser gespeichert werden: ' + error);
    } else {
      syncedSignature = signature;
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
  for (const name of FS.readdir(samplesDirectory)) {
    if (name.toLowerCase().endsWith('.dat')) {
      FS.writeFile(dataDirectory + '/' + name, FS.readFile(samplesDirectory + '/' + name));
    }
  }
  // pfad.txt names the data directory, as the program reads it at the start.
  FS.writeFile(dataDirectory + '/pfad.txt', '"' + dataDirectoryText + '"\r\n');
}

function mountStorage() {
  FS.mkdir(driveDirectory);
  FS.mount(IDBFS, {}, driveDirectory);
  addRunDependency('storage');
  FS.syncfs(true, error => {
    if (error) {
      page.storage = 'memory';
      message('Der Speicher des Browsers ist nicht verfügbar: gespeicherte Tests gehen beim Schließen verloren.');
    }
    if (!FS.analyzePath(dataDirectory).exists) FS.mkdir(dataDirectory);
    if (!FS.analyzePath(dataDirectory + '/pfad.txt').exists) firstVisit();
    FS.chdir(dataDirectory);
    measureStorage();
    saveStorage();
    removeRunDependency('storage');
  });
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

canvas.addEventListener('keydown', event => {
  if (!page.ready || page.exited || event.isComposing) return;
  page.keyTime = performance.now();
  const text = Module._lumaret_page_text();
  stringToUTF8(event.key, text, Module._lumaret_page_text_size());
  if (!Module._lumaret_key_event(event.ctrlKey, event.altKey, event.metaKey)) return;
  event.preventDefault();
  page.keysTaken++;
  wakeProgram();
});
canvas.addEventListener('pointerdown', () => canvas.focus());
window.addEventListener('load', () => canvas.focus());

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

async function takeFiles(files) {
  const taken = [];
  const refused = [];
  for (const file of files) {
    const problem = uploadProblem(file.name);
    if (problem) {
      refused.push(file.name + ': ' + problem);
      continue;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    // A file of the same name in another case is replaced, as a save does.
    for (const existing of dataFiles()) {
      if (existing.toLowerCase() === file.name.toLowerCase()) FS.unlink(dataDirectory + '/' + existing);
    }
    FS.writeFile(dataDirectory + '/' + file.name, bytes);
    taken.push(file.name);
  }
  saveStorage();
  listFiles();
  const lines = [];
  if (taken.length) lines.push('Übernommen: ' + taken.join(', '));
  if (refused.length) lines.push('Nicht übernommen: ' + refused.join('; '));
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
onButton('download', () => {
  const name = document.getElementById('files').value;
  if (!name) return message('Keine Testdatei gewählt.');
  download(name, FS.readFile(dataDirectory + '/' + name), 'application/octet-stream');
});
onButton('printer-text', () => download('drucker-utf8.txt', printerText(), 'text/plain;charset=utf-8'));
onButton('printer-bytes', () => download('drucker.txt', printerBytes(), 'application/octet-stream'));
onButton('print', () => {
  const text = printerText();
  if (!text) return message('Der Drucker hat noch nichts erhalten.');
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

// ---- The program.
// Its end (exit) arrives as an ExitStatus thrown out of the key wait it
// returned from: the expected way out, not an error.
function isProgramEnd(reason) {
  return typeof ExitStatus !== 'undefined' && reason instanceof ExitStatus;
}
window.addEventListener('unhandledrejection', event => { if (isProgramEnd(event.reason)) event.preventDefault(); });
window.addEventListener('error', event => { if (isProgramEnd(event.error)) event.preventDefault(); });

// A fixed time for the report headers may be given as ?clock=YYYY-MM-DD+hh:mm:ss
// (reproducible printouts); the program checks it as it checks --clock.
const programArguments = ['--drive', 'C=' + driveDirectory];
const fixedClock = new URLSearchParams(location.search).get('clock');
if (fixedClock) programArguments.push('--clock', fixedClock);

var Module = {
  arguments: programArguments,
  preRun: [mountStorage],
  onRuntimeInitialized() {
    page.ready = true;
    listFiles();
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
    message('Lumaret ist beendet. Neu laden, um wieder zu beginnen.');
  },
  lumaret: {
    showFrame(rgba) {
      frame.data.set(rgba);
      context.putImageData(frame, 0, 0);
      if (page.keyTime !== undefined) page.keyToFrame = performance.now() - page.keyTime;
    },
    beep,
    idle() {
      page.waiting = true;
      saveStorage();
    },
  },
};
