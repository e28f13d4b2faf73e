// The web page in headless Chromium against the native program. The page is
// typed the keys of the end-to-end tests as real keyboard events; at each
// checkpoint its canvas is compared pixel for pixel with the native program's
// screen dump for the same keys, and the printer's bytes and the data files
// byte for byte. Files go in through the page's file input and out through
// its download buttons; a saved test must still be there after a reload.
//
//   node tests/web/page_test.mjs --page build-web/web --native build/lumaret
//        [--source .] [--figures]
//
// --figures also prints the page's quality figures: transfer size, time to
// the title screen, key to frame of c1 steps, CPU over 10 s at the main menu.

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { serve } from '../../web/serve.mjs';
import { keyEvents, launchBrowser, listedSamples, nativeRunner, readPng } from './page_support.mjs';

const options = { page: null, native: null, source: path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..'), figures: false };
for (let i = 2; i < process.argv.length; ++i) {
  const name = process.argv[i].replace(/^--/, '');
  if (name === 'figures') options.figures = true;
  else options[name] = process.argv[++i];
}
if (!options.page || !options.native) {
  console.error('usage: page_test.mjs --page DIR --native PROGRAM [--source DIR] [--figures]');
  process.exit(2);
}

const clock = '2026-12-24 18:30:00';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lumaret-web-test-'));
let failures = 0;
function fail(text) {
  failures++;
  console.log('FAIL: ' + text);
}
function check(condition, text) {
  if (!condition) fail(text);
  return condition;
}

// ---- The native program: a fresh drive C: with C:\DATEN as on the page,
// which holds the samples daten/samples.txt lists.
const samples = listedSamples(options.source);

const runNative = nativeRunner(options.native, work, clock);

// ---- The page.
const server = await serve(options.page);
const origin = `http://127.0.0.1:${server.address().port}`;
const profile = path.join(work, 'profile');
const downloads = path.join(work, 'downloads');
fs.mkdirSync(downloads);
const browser = await launchBrowser(profile);

let page;
let cdp;
let keysSent = 0;
const figures = {};

async function openPage() {
  const started = Date.now();
  await page.goto(`${origin}/?clock=${encodeURIComponent(clock)}`);
  await page.waitForFunction(() => window.lumaretPage?.waiting, { polling: 5, timeout: 30000 });
  keysSent = 0;
  return Date.now() - started;
}

// Waits until the program sleeps in a key wait with every key taken and the
// storage written.
async function settle() {
  await page.waitForFunction(sent => {
    const state = window.lumaretPage;
    return state.keysTaken === sent && (state.waiting || state.exited) && !state.syncing;
  }, { polling: 5, timeout: 60000 }, keysSent);
}

async function type(script) {
  for (const event of keyEvents(script)) {
    await cdp.send('Input.dispatchKeyEvent', { type: event.text ? 'keyDown' : 'rawKeyDown', ...event });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: event.key, code: event.code,
                                               windowsVirtualKeyCode: event.windowsVirtualKeyCode });
    ++keysSent;
  }
  await settle();
}

async function canvasRgb() {
  const base64 = await page.evaluate(() => {
    const data = document.getElementById('canvas').getContext('2d').getImageData(0, 0, 640, 480).data;
    let text = '';
    for (let i = 0; i < data.length; i += 4) text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

// The free space the listing shows is each machine's own: its line is left
// out of the comparison.
function freeSpaceRows(text) {
  return text.split('\n').flatMap((row, index) => (/^ *[0-9.D+]+ (Bytes frei|bytes free)$/.test(row) ? [index] : []));
}

// The cell of a line entry's cursor on a screen dumped as the entry begins
// (before it draws its cursor): the one after the prompt's "? ", at the end
// of the last row written.
function cursorCell(text) {
  const rows = text.split('\n');
  let row = rows.length - 1;
  while (row > 0 && !rows[row].trim()) --row;
  return { row, column: rows[row].trimEnd().length + 1 };
}

// `lineCursor`: the native screen was dumped as a line entry began, and the
// page shows that entry's cursor: an underline of one colour, not the
// background's, over the bottom two pixel rows of the cursor's cell.
async function compareScreen(name, native, shown = null, lineCursor = false) {
  const web = shown ?? await canvasRgb();
  const masked = freeSpaceRows(native.text);
  const cursor = lineCursor ? cursorCell(native.text) : null;
  const underline = new Set();
  let differ = 0;
  let maskedPixels = 0;
  for (let y = 0; y < 480; ++y) {
    for (let x = 0; x < 640; ++x) {
      if (masked.includes(Math.floor(y / 16))) {
        maskedPixels++;
        continue;
      }
      const i = (y * 640 + x) * 3;
      if (cursor && Math.floor(x / 8) === cursor.column && y >= cursor.row * 16 + 14 && y < cursor.row * 16 + 16) {
        const shownColour = web.readUIntBE(i, 3);
        if (shownColour === native.image.rgb.readUIntBE(i, 3)) differ++;
        underline.add(shownColour);
        continue;
      }
      if (web[i] !== native.image.rgb[i] || web[i + 1] !== native.image.rgb[i + 1] ||
          web[i + 2] !== native.image.rgb[i + 2]) differ++;
    }
  }
  if (underline.size > 1) differ += 16;
  const note = (masked.length ? ` (the free-space line, ${maskedPixels} pixels, not compared)` : '') +
               (cursor ? ' (with the line cursor)' : '');
  console.log(`${differ === 0 ? 'same' : 'DIFFERENT'}: ${name}: ${differ} pixels differ${note}`);
  if (differ !== 0) {
    fail(`${name}: ${differ} pixels differ from the native program's screen:\n${native.text}`);
  }
}

async function download(buttonId, fileName, choose) {
  for (const file of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, file));
  if (choose) {
    await page.focus('#files');
    await page.select('#files', choose);
  }
  await page.click('#' + buttonId);
  const target = path.join(downloads, fileName);
  for (let i = 0; i < 500 && !fs.existsSync(target); ++i) await new Promise(r => setTimeout(r, 20));
  if (!check(fs.existsSync(target), `the ${buttonId} button gave no ${fileName}`)) return Buffer.alloc(0);
  return fs.readFileSync(target);
}

// Checkpoints of one page load: the keys typed since the page was opened,
// and the native program run with the same keys from the same files (those
// the page's storage held when it was opened).
let sessionKeys = '';
let sessionFiles = {};
let lastNative = null;
function startSession(files) {
  sessionKeys = '';
  sessionInputs = 0;
  sessionFiles = files;
}
async function checkpoints(name, steps, runner = runNative) {
  for (const [label, stepKeys] of steps) {
    sessionKeys += stepKeys;
    await type(stepKeys);
    lastNative = runner(sessionKeys, sessionFiles);
    await compareScreen(`${name}: ${label}`, lastNative);
  }
}

// The same, from one native run for all the steps: each step is at most one
// input (a key at a key wait, a line at a line entry), so the page's screen
// after a step is the native run's dump at the next input request.
let sessionInputs = 0;
async function roadCheckpoints(name, steps, runner) {
  const keys = steps.map(([, stepKeys]) => stepKeys).join('');
  lastNative = runner(sessionKeys + keys, sessionFiles);
  sessionKeys += keys;
  for (const [label, stepKeys] of steps) {
    if (stepKeys) ++sessionInputs;
    await type(stepKeys);
    const lineEntry = await page.evaluate(() => window.lumaretPage.inputKind !== 'key');
    await compareScreen(`${name}: ${label}`, lastNative.screenAfter(sessionInputs), null, lineEntry);
  }
}

const toMainMenu = [['title', ''], ['path prompt', ' '], ['main menu', '\n']];
const diagramsWithSteps = [
  ['intercept diagram', '3'], ['intercept c1 up', '{UP}'], ['intercept c1 up again', '{UP}'],
  ['intercept c1 down', '{DOWN}'], ['evaluation menu again', 'x'],
  ['longitudinal diagram', '4'], ['longitudinal c1 step', '{UP}'], ['evaluation menu again', 'x'],
  ['transverse diagram', '5'], ['transverse c1 step', '{DOWN}'], ['evaluation menu again', 'x'],
  ['wavefront error diagram', '6'], ['wavefront error c1 step', '{UP}'], ['evaluation menu again', 'x'],
  ['wavefront diagram', '°'], ['wavefront c1 step', '{UP}'], ['evaluation menu again', 'x'],
];
const entryAnswers = ['Erster Test', 'n', '150', '1200', '3', '0', '30', '55', '75', '1', '1', '1', '0.1', '0.5', '1.25'];
// The first visit's road to the printout, in both languages.
const roadToThePrintout = [
  ...toMainMenu,
  ['file list', '4'], ['main menu again', 'x'],
  ['load prompt', '1'], ['S150F8 loaded', 'S150F8\n'],
  ['evaluation menu', '6'],
  ['screen report', '1'], ['evaluation menu after the report', ' '],
  ...diagramsWithSteps,
  ['printed report', '9'],
];
// On from the printout: the c1 entry, the measurement entry (one diameter,
// one reading of each of the five zones), the unsaved-data question answered
// with `yes`, a test entered with 2 diameters and 3 measurements of 3 zones,
// the unsaved-data question answered no, the save and the file list.
function roadFromThePrintout(yes) {
  const lines = (label, answers) => answers.map((answer, index) => [`${label} ${index + 1}`, answer + '\n']);
  const readings = [];
  for (let diameter = 0; diameter < 2; ++diameter) {
    for (let measurement = 0; measurement < 3; ++measurement) {
      for (const ideal of [0.11, 1.01, 3.2]) readings.push((ideal + 0.01 * (measurement - diameter)).toFixed(3));
    }
  }
  return [
    ['c1 entry', '7'], ['c1 entered', '0.35\n'],
    ['measurement entry', '2'], ...lines('measurement entry answer', ['1', '1', '1']),
    ...lines('measurement entry reading', ['0.47', '0.75', '1.16', '1.78', '2.61']),
    ['main menu', '8'], ['unsaved-data question', '2'], ['data entry', yes],
    ...lines('data entry answer', ['First test', 'n', '150', '1200', '3', '0', '30', '55', '75', '1', '2', '3']),
    ...lines('data entry reading', readings),
    ['unsaved-data question at the load', '1'], ['main menu after no', 'n'],
    ['save prompt', '3'], ['saved as NEU', 'NEU\n'],
    ['file list with NEU', '4'], ['main menu again', 'x'],
  ];
}

try {
  page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 700 });
  cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  const pageErrors = [];
  page.on('pageerror', error => pageErrors.push(error.message));

  figures.firstLoad = await openPage();
  check(await page.evaluate(() => document.activeElement?.id === 'canvas'), 'the canvas has no keyboard focus after loading');

  // First visit: the samples and pfad.txt; menus, the file list, a load, the
  // screen report, every diagram with c1 steps, the printed report; then a
  // test entered, saved and loaded again.
  startSession(samples);
  await checkpoints('first visit', roadToThePrintout);
  const printerBytes = await download('printer-bytes', 'drucker.txt');
  const nativePrinter = lastNative.file('drucker.txt');
  check(nativePrinter && nativePrinter.length > 0, 'the native program printed nothing');
  check(nativePrinter && Buffer.compare(printerBytes, nativePrinter) === 0,
        `printer bytes differ: page ${printerBytes.length} bytes, native ${nativePrinter?.length}`);
  const printerText = (await download('printer-text', 'drucker-utf8.txt')).toString('utf8');
  check(printerText.includes('\r\n') && !printerText.includes('\ufffd'),
        'the printer text is not UTF-8 with its line ends');

  await page.focus('#canvas');
  await checkpoints('first visit', [
    ['main menu from the evaluation menu', '8'],
    ['data entry', '2'],
    ...entryAnswers.map((answer, index) => [`data entry answer ${index + 1}`, answer + '\n']),
    ['save prompt', '3'], ['saved as Test', 'Test\n'],
    ['load prompt', '1'], ['Test loaded', 'Test\n'],
    ['evaluation menu', '6'], ['screen report of Test', '1'], ['evaluation menu again', ' '],
    ['main menu', '8'],
  ]);
  const nativeSaved = lastNative.file('Test.dat');
  const webSaved = await download('download', 'Test.dat', 'Test.dat');
  check(nativeSaved && Buffer.compare(webSaved, nativeSaved) === 0, 'the saved Test.dat differs from the native program\'s');

  // A write whose transaction the browser aborts (as it aborts those in
  // flight when it closes the storage) ends, and is written again on a new
  // connection: the save goes through and the file is in the storage.
  const storedSize = name => page.evaluate(key => new Promise(resolve => {
    const request = indexedDB.open('/c');
    // No storage at all: none is made here.
    request.onupgradeneeded = () => request.transaction.abort();
    request.onsuccess = () => {
      const connection = request.result;
      const read = connection.transaction('FILE_DATA').objectStore('FILE_DATA').get(key);
      read.onsuccess = () => { resolve(read.result?.contents?.length ?? -1); connection.close(); };
      read.onerror = () => { resolve(-1); connection.close(); };
    };
    request.onerror = () => resolve(-1);
  }), '/c/DATEN/' + name);
  const retried = await page.evaluate(() => {
    // Aborted once every request is asked, as the browser's closing aborts
    // a write in flight.
    const transaction = IDBDatabase.prototype.transaction;
    IDBDatabase.prototype.transaction = function (stores, mode) {
      const started = transaction.call(this, stores, mode);
      if (mode === 'readwrite') {
        IDBDatabase.prototype.transaction = transaction;
        queueMicrotask(() => started.abort());
      }
      return started;
    };
    return window.lumaretPage.storageRetries;
  });
  await page.focus('#canvas');
  await type('3Neu\n');
  check(await page.evaluate(count => window.lumaretPage.storageRetries === count + 1, retried),
        'an aborted storage write was not tried again on a new connection');
  check(!/NICHT gespeichert/.test(await page.evaluate(() => document.getElementById('message').textContent)),
        'a storage write that went through on a new connection was reported as lost');
  check(await storedSize('Neu.dat') > 0, 'the save whose first write was aborted is not in the storage');

  // "Clear site data" while the page runs closes its storage (the page sees
  // its connection close before the next key). A save that cannot reach it
  // even on a fresh connection says plainly that the test is not saved and
  // offers it for download; once the storage opens again, the next save
  // writes every file afresh and the test survives a reload.
  const closings = await page.evaluate(() => window.lumaretPage.storageClosings);
  await cdp.send('Storage.clearDataForOrigin', { origin, storageTypes: 'indexeddb' });
  await page.waitForFunction(count => window.lumaretPage.storageClosings > count, { polling: 5, timeout: 30000 }, closings);
  await page.evaluate(() => {
    window.realOpen = indexedDB.open.bind(indexedDB);
    indexedDB.open = () => { throw new DOMException('The database connection is closing.', 'InvalidStateError'); };
  });
  await page.focus('#canvas');
  await type('3Neu\n');
  const lost = await page.evaluate(() => ({ text: document.getElementById('message').textContent,
                                            count: window.lumaretPage.messages.length }));
  check(/NICHT gespeichert/.test(lost.text) && /Neu\.dat/.test(lost.text),
        'a save the storage refused is not named as unsaved with its download: ' + lost.text);
  for (const file of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, file));
  await page.evaluate(() => [...document.querySelectorAll('#message button')].find(b => b.textContent === 'Neu.dat').click());
  for (let i = 0; i < 500 && !fs.existsSync(path.join(downloads, 'Neu.dat')); ++i) await new Promise(r => setTimeout(r, 20));
  check(fs.existsSync(path.join(downloads, 'Neu.dat')) && fs.readFileSync(path.join(downloads, 'Neu.dat')).length > 0,
        'the unsaved test was not offered for download');
  await page.focus('#canvas');
  await type('8');
  check(await page.evaluate(count => window.lumaretPage.messages.length === count, lost.count),
        'the storage message was repeated at a key wait');
  await page.evaluate(() => { indexedDB.open = window.realOpen; });
  await page.focus('#canvas');
  await type('3Neu\n');
  check(await storedSize('Neu.dat') > 0, 'the save after the storage opened again is not in the storage');
  const neuSaved = fs.readFileSync(path.join(downloads, 'Neu.dat'));

  // Reload: the saved test is still there. A test file opened from the
  // computer (one that loaded and saved again keeps every byte) is loaded, saved under a new name and downloaded: it comes back
  // byte for byte. A name the program cannot take is refused.
  figures.reload = await openPage();
  const upload = path.join(work, 'upload');
  fs.mkdirSync(upload);
  // The test saved above, as the native program saves it again after a fresh
  // start and a load (the first save kept state from the tests before it).
  const opened = runNative(' \n1Spiegel\n3KOPIE\n', { ...samples, 'Spiegel.dat': nativeSaved }).file('KOPIE.dat');
  fs.writeFileSync(path.join(upload, 'Spiegel.dat'), opened);
  fs.writeFileSync(path.join(upload, 'falsch*.dat'), 'x');
  const input = await page.$('#file');
  await input.uploadFile(path.join(upload, 'Spiegel.dat'), path.join(upload, 'falsch*.dat'));
  await page.waitForFunction(() => window.lumaretPage.messages.some(m => m.includes('Spiegel.dat')), { timeout: 10000 });
  const uploadMessage = await page.evaluate(() => window.lumaretPage.messages.at(-1));
  check(/Übernommen: Spiegel\.dat/.test(uploadMessage) &&
        /Nicht übernommen: falsch\*\.dat: Der Dateiname darf keines der Zeichen/.test(uploadMessage),
        'the upload message does not name the file taken and the file refused, in German: ' + uploadMessage);
  // Dropped onto the page, a file is taken the same way.
  fs.writeFileSync(path.join(upload, 'Abgelegt.dat'), opened);
  const dropped = { items: [], files: [path.join(upload, 'Abgelegt.dat')], dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await cdp.send('Input.dispatchDragEvent', { type, x: 300, y: 200, data: dropped });
  }
  await page.waitForFunction(() => window.lumaretPage.messages.some(m => m.includes('Abgelegt.dat')), { timeout: 10000 });
  check(/Übernommen: Abgelegt\.dat/.test(await page.evaluate(() => window.lumaretPage.messages.at(-1))),
        'a file dropped onto the page was not taken');
  await page.focus('#canvas');

  startSession({ ...samples, 'Test.dat': nativeSaved, 'Neu.dat': neuSaved, 'drucker.txt': printerBytes,
                 'Spiegel.dat': opened, 'Abgelegt.dat': opened });
  await checkpoints('after a reload', [
    ...toMainMenu, ['file list with the saved and the opened test', '4'], ['main menu again', 'x'],
    ['Spiegel loaded', '1Spiegel\n'], ['saved as KOPIE', '3KOPIE\n'],
  ]);
  const copied = await download('download', 'KOPIE.dat', 'KOPIE.dat');
  check(Buffer.compare(copied, opened) === 0,
        `the opened file, loaded and saved again, does not come back byte for byte (${copied.length} bytes, ` +
        `${opened.length} opened)`);
  check(Buffer.compare(copied, lastNative.file('KOPIE.dat') ?? Buffer.alloc(0)) === 0,
        'KOPIE.dat differs from the native program\'s');

  await page.focus('#canvas');
  await checkpoints('after a reload', [
    ['Test loaded again', '1Test\n'], ['evaluation menu', '6'], ['intercept diagram', '3'],
  ]);
  // The screenshot button saves the canvas as it stands: the native dump's pixels.
  for (const file of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, file));
  await page.click('#screenshot');
  let shot = null;
  for (let i = 0; i < 500 && !shot; ++i) {
    shot = fs.readdirSync(downloads).find(name => /^lumaret-\d{8}-\d{6}\.png$/.test(name));
    if (!shot) await new Promise(r => setTimeout(r, 20));
  }
  if (check(shot, 'the screenshot button gave no PNG')) {
    const image = readPng(path.join(downloads, shot));
    check(image.width === 640 && image.height === 480, `the screenshot is ${image.width} × ${image.height}`);
    await compareScreen('after a reload: screenshot of the intercept diagram', lastNative, image.rgb);
  }
  await page.focus('#canvas');
  await checkpoints('after a reload', [['evaluation menu again', 'x'], ['main menu', '8']]);

  if (options.figures) {
    await page.focus('#canvas');
    await type('6' + '3');
    const steps = [];
    for (let i = 0; i < 40; ++i) {
      await type(i % 2 ? '{DOWN}' : '{UP}');
      steps.push(await page.evaluate(() => window.lumaretPage.keyToFrame));
    }
    steps.sort((a, b) => a - b);
    figures.c1Median = steps[steps.length >> 1];
    figures.c1Worst = steps[steps.length - 1];
    await type('x8');
    const before = await cdp.send('Performance.enable').then(() => cdp.send('Performance.getMetrics'));
    await new Promise(r => setTimeout(r, 10000));
    const after = await cdp.send('Performance.getMetrics');
    const metric = (metrics, name) => metrics.metrics.find(m => m.name === name).value;
    figures.idleTask = metric(after, 'TaskDuration') - metric(before, 'TaskDuration');
    figures.idleScript = metric(after, 'ScriptDuration') - metric(before, 'ScriptDuration');
    const navigation = await page.evaluate(() => {
      const entry = performance.getEntriesByType('navigation')[0];
      return entry ? entry.duration : null;
    });
    figures.navigation = navigation;
  }
  // Q and J end the program; the page says so, and what was printed stays.
  await page.focus('#canvas');
  await type('qj');
  const ended = await page.evaluate(() => ({ exited: window.lumaretPage.exited, status: window.lumaretPage.exitStatus }));
  check(ended.exited && ended.status === 0, `Q and J did not end the program: ${JSON.stringify(ended)}`);
  await openPage();
  check(Buffer.compare(await download('printer-bytes', 'drucker.txt'), printerBytes) === 0,
        'the printer file changed over a reload');

  // Other Foucault programs' files, opened like a test: each measure becomes a
  // test, byte for byte the one `lumaret import` makes of the same files.
  const peers = path.join(options.source, 'tests/data/peers');
  const peerFiles = ['becoulet.mir', 't254_mirror.dat', 't254_reading.dat'].map(name => path.join(peers, name));
  const imported = path.join(work, 'imported');
  fs.mkdirSync(imported);
  const native = spawnSync(path.resolve(options.native), ['import', ...peerFiles, '-o', imported], { encoding: 'utf8' });
  check(native.status === 0, 'lumaret import failed: ' + native.stderr);
  await (await page.$('#file')).uploadFile(...peerFiles);
  await page.waitForFunction(() => window.lumaretPage.messages.some(m => /(measures imported|Messungen importiert)/.test(m)), { timeout: 10000 });
  const importMessage = await page.evaluate(() => window.lumaretPage.messages.at(-1));
  check(/29 von 30 Messungen/.test(importMessage) && /1 von 1 Messungen/.test(importMessage),
        'the German page did not import the other programs\' files, or not in German: ' + importMessage);
  for (const name of ['T-02.dat', 'T254-FROM-FOUCAULT2-SAMPLES-00.dat']) {
    const fromPage = await download('download', name, name);
    check(Buffer.compare(fromPage, fs.readFileSync(path.join(imported, name))) === 0,
          `${name} imported on the page differs from lumaret import's`);
  }
  // ?lang=en, on a first visit (a browser context with storage of its own):
  // the program runs with --language en. The whole road (the German first
  // visit's to the printout, then the c1 entry, the measurement entry, the
  // unsaved-data question, a test of 2 diameters and 3 measurements entered
  // and saved, the file list): every screen the native English program's to
  // the pixel, the printer's bytes its bytes, the saved .dat and .ein those of
  // the native English and German programs. A save the storage refuses and
  // the recovery of unsaved input after a reload are said in English; the
  // page's own words, its messages, the printout's text and the import
  // summary hold no German word.
  const runEnglish = nativeRunner(options.native, work, clock, ['--language', 'en']);
  const germanPage = page;
  const germanCdp = cdp;
  const englishContext = await browser.createBrowserContext();
  try {
    page = await englishContext.newPage();
    await page.setViewport({ width: 1100, height: 700 });
    cdp = await page.createCDPSession();
    page.on('pageerror', error => pageErrors.push(error.message));
    await page.goto(`${origin}/?lang=en&clock=${encodeURIComponent(clock)}`);
    await page.waitForFunction(() => window.lumaretPage?.waiting, { polling: 5, timeout: 30000 });
    keysSent = 0;
    // The whole road, each screen the native English program's.
    startSession(samples);
    await roadCheckpoints('English', roadToThePrintout, runEnglish);
    // What the printer buttons give (their downloads are checked on the German page).
    const englishPrinter = Buffer.from(await page.evaluate(() => Array.from(printerBytes())));
    const nativeEnglishPrinter = lastNative.file('drucker.txt');
    check(nativeEnglishPrinter && nativeEnglishPrinter.length > 0 && Buffer.compare(englishPrinter, nativeEnglishPrinter) === 0,
          `English printer bytes differ: page ${englishPrinter.length} bytes, native ${nativeEnglishPrinter?.length}`);
    const englishPrinterText = await page.evaluate(() => printerText());
    check(englishPrinterText.length > 1000 && !englishPrinterText.includes('\ufffd'), 'the English printout as text is missing');
    await roadCheckpoints('English', roadFromThePrintout('y'), runEnglish);
    // The test saved in English: the native English program's files, and the
    // German program's for the same keys (j for yes).
    const germanSaved = runNative([...roadToThePrintout, ...roadFromThePrintout('j')].map(([, keys]) => keys).join(''), samples);
    for (const name of ['NEU.dat', 'NEU.ein']) {
      const saved = Buffer.from(await page.evaluate(file => Array.from(FS.readFile(file)), '/c/DATEN/' + name));
      check(saved.length > 0 && Buffer.compare(saved, lastNative.file(name) ?? Buffer.alloc(0)) === 0,
            `${name} saved on the English page differs from the native English program's`);
      check(Buffer.compare(saved, germanSaved.file(name) ?? Buffer.alloc(0)) === 0,
            `${name} saved on the English page differs from the native German program's`);
    }
    // A save the browser's storage refuses, even on a new connection: said in
    // English, with the file to download.
    const refusals = await page.evaluate(() => {
      window.realOpen = indexedDB.open.bind(indexedDB);
      window.realTransaction = IDBDatabase.prototype.transaction;
      const closing = () => { throw new DOMException('The database connection is closing.', 'InvalidStateError'); };
      indexedDB.open = closing;
      IDBDatabase.prototype.transaction = closing;
      return window.lumaretPage.messages.length;
    });
    await page.focus('#canvas');
    await roadCheckpoints('English', [['save prompt', '3'], ['saved as Lost, the storage refusing', 'Lost\n']], runEnglish);
    const storageMessages = await page.evaluate(count => {
      indexedDB.open = window.realOpen;
      IDBDatabase.prototype.transaction = window.realTransaction;
      return { text: document.getElementById('message').textContent, messages: window.lumaretPage.messages.slice(count) };
    }, refusals);
    check(/The browser's storage takes nothing more: the test is NOT saved/.test(storageMessages.text) &&
          /Lost\.dat/.test(storageMessages.text),
          'the English page does not say in English that the refused save is lost: ' + storageMessages.text);
    // Unsaved input left by a reload: recovered at the next start, said in English.
    await page.focus('#canvas');
    await type('2' + ['Unsaved', ...entryAnswers.slice(1)].map(answer => answer + '\n').join(''));
    check(await page.evaluate(() => window.lumaretPage.unsaved), 'the English page does not know of the unsaved input');
    page.once('dialog', dialog => dialog.accept());
    await page.reload();
    await page.waitForFunction(() => window.lumaretPage?.waiting, { polling: 5, timeout: 30000 });
    keysSent = 0;
    const recovery = await page.evaluate(() => ({ recovered: window.lumaretPage.recovered,
      notice: document.getElementById('notice').hidden ? '' : document.getElementById('notice').textContent }));
    check(recovery.recovered.length === 1 &&
          recovery.notice.includes(`A test with unsaved input from the last session was recovered: ${recovery.recovered[0]}. ` +
                                   'Load it with Menu 1, (1) Load data.'),
          'the recovery on the English page is not said in English: ' + JSON.stringify(recovery));
    await (await page.$('#file')).uploadFile(path.join(upload, 'falsch*.dat'), ...peerFiles);
    await page.waitForFunction(() => window.lumaretPage.messages.some(m => /measures imported/.test(m)), { timeout: 10000 });
    const englishImport = await page.evaluate(() => window.lumaretPage.messages.at(-1));
    check(/Not taken: falsch\*\.dat: The file name must not hold/.test(englishImport) &&
          /29 of 30 measures imported/.test(englishImport),
          'the English page\'s upload and import messages are not English: ' + englishImport);
    // Every text the page gives through its table has its English, and no
    // word of the page (its panel, labels, touch keys of each input, notices
    // and messages) is German: a word of the page's German texts or of the
    // German messages that no English text uses. Key names (one letter) and
    // the words of the files given to the page (their names, the remarks of
    // their measures) are not the page's.
    const pageSource = fs.readFileSync(path.join(options.source, 'web', 'page.js'), 'utf8');
    const literal = String.raw`'(?:[^'\\]|\\.)*'|"(?:[^"\\]|\\.)*"`;
    const keys = [...pageSource.matchAll(new RegExp(String.raw`\bt\(\s*((?:${literal})(?:\s*\+\s*(?:${literal}))*)`, 'g'))]
      .map(match => [...match[1].matchAll(new RegExp(literal, 'g'))].map(part => part[0].slice(1, -1).replace(/\\(.)/g, '$1')).join(''));
    const english = await page.evaluate(() => englishTexts);
    const untranslated = keys.filter(key => !(key in english));
    check(keys.length > 10 && untranslated.length === 0,
          `texts of page.js without their English (${keys.length} found): ${untranslated.join(' | ')}`);
    const wordsOf = text => text.match(/[A-Za-zÄÖÜäöüß]+/g) ?? [];
    const germanWords = new Set(Object.keys(english).flatMap(wordsOf));
    const englishWords = new Set(Object.values(english).flatMap(wordsOf));
    const catalogue = fs.readFileSync(path.join(options.source, 'po', 'de.po'), 'utf8');
    for (const [, id, text] of catalogue.matchAll(/^msgid "(.*)"\nmsgstr "(.*)"$/gm)) {
      wordsOf(text).forEach(word => germanWords.add(word));
      wordsOf(id).forEach(word => englishWords.add(word));
    }
    // The screen and printout texts: msgid German, msgstr English.
    const screenCatalogue = fs.readFileSync(path.join(options.source, 'po', 'en.po'), 'utf8');
    for (const [, id, text] of screenCatalogue.matchAll(/^msgid "(.*)"\nmsgstr "(.*)"$/gm)) {
      wordsOf(id).forEach(word => germanWords.add(word));
      wordsOf(text).forEach(word => englishWords.add(word));
    }
    for (const word of englishWords) germanWords.delete(word);
    const shown = [];
    for (const kind of ['key', 'number', 'text']) {
      shown.push(await page.evaluate(kind => {
        if (document.getElementById('keys').hidden) document.getElementById('keys-toggle').click();
        showKeysFor(kind);
        return [...document.querySelectorAll('#keys button')].map(b => b.textContent + ' ' + (b.getAttribute('aria-label') ?? '')).join(' ');
      }, kind));
    }
    shown.push(await page.evaluate(() => [document.getElementById('side').innerText, document.getElementById('notice').textContent,
      ...[...document.querySelectorAll('[aria-label]')].map(e => e.getAttribute('aria-label')),
      ...window.lumaretPage.messages].join('\n')));
    shown.push(...storageMessages.messages, englishPrinterText);
    const given = new Set([path.join(upload, 'falsch*.dat'), ...peerFiles]
      .flatMap(file => wordsOf(path.basename(file) + ' ' + fs.readFileSync(file, 'latin1')))
      .concat(Object.entries(samples).flatMap(([name, bytes]) => wordsOf(name + ' ' + bytes.toString('latin1'))))
      // The recovery file's name is the one the program gives it in every language.
      .concat(recovery.recovered.flatMap(wordsOf)));
    const german = [...new Set(shown.flatMap(wordsOf).filter(word => word.length > 1 && germanWords.has(word) && !given.has(word)))];
    check(germanWords.size > 50 && german.length === 0, `German words on the English page: ${german.join(', ')}`);
    const words = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      download: document.getElementById('download').textContent,
      choice: document.getElementById('language')?.value,
    }));
    check(words.lang === 'en' && words.download === 'Download' && words.choice === 'en',
          'the page\'s words are not English with ?lang=en: ' + JSON.stringify(words));
  } finally {
    await englishContext.close();
    page = germanPage;
    cdp = germanCdp;
  }
  // The choice is kept in the page's storage for a visit without ?lang, and
  // ?lang=de brings German back.
  await page.goto(`${origin}/?lang=en&clock=${encodeURIComponent(clock)}`);
  await page.waitForFunction(() => window.lumaretPage?.waiting, { polling: 5, timeout: 30000 });
  await page.goto(`${origin}/?clock=${encodeURIComponent(clock)}`);
  await page.waitForFunction(() => window.lumaretPage?.waiting, { polling: 5, timeout: 30000 });
  check(await page.evaluate(() => document.documentElement.lang) === 'en', 'the page did not keep English');
  await page.goto(`${origin}/?lang=de&clock=${encodeURIComponent(clock)}`);
  await page.waitForFunction(() => window.lumaretPage?.waiting, { polling: 5, timeout: 30000 });
  check(await page.evaluate(() => document.getElementById('download').textContent) === 'Herunterladen',
        'the page did not go back to German with ?lang=de');
  check(pageErrors.length === 0, 'errors on the page: ' + pageErrors.join('; '));
} catch (error) {
  fail(error.stack || String(error));
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}

if (options.figures) {
  const size = name => fs.statSync(path.join(options.page, name)).size;
  const total = ['index.html', 'page.js', 'lumaret.js', 'lumaret.wasm'].reduce((sum, name) => sum + size(name), 0);
  console.log(`figure: transfer size ${total} bytes (html ${size('index.html')}, page.js ${size('page.js')}, ` +
              `js ${size('lumaret.js')}, wasm ${size('lumaret.wasm')})`);
  const single = path.join(options.page, '..', 'lumaret.html');
  if (fs.existsSync(single)) console.log(`figure: the page in one file, lumaret.html, ${fs.statSync(single).size} bytes`);
  console.log(`figure: navigation to the title screen ${figures.firstLoad} ms (first visit), ${figures.reload} ms (reload)`);
  console.log(`figure: c1 step, key to frame: median ${figures.c1Median?.toFixed(2)} ms, slowest ${figures.c1Worst?.toFixed(2)} ms`);
  console.log(`figure: main menu, 10 s: task time ${figures.idleTask?.toFixed(4)} s, script time ${figures.idleScript?.toFixed(4)} s`);
}
console.log(failures === 0 ? 'web page test: passed' : `web page test: ${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
