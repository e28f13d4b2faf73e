// The page one can carry, in headless Chromium against the native program:
// lumaret.html opened from file:// starts, saves and finds its test after a
// reload; a reload with unsaved input asks and the next start offers the
// recovery; a test with three readings per zone leaves the page as .dat and
// .ein and, uploaded into a fresh page, gives the desktop's `streuung`; the
// road typed by taps on the touch keys gives the keyboard's screens, and each
// screen shows exactly the keys it takes; the
// served page starts offline from its service worker and is installable; a
// page that cannot start says so in words; the screen fills its room.
//
//   node tests/web/page_carry_test.mjs --page build-web/web --single build-web/lumaret.html
//        --native build/lumaret [--source .] [--shots DIR]
//
// --shots DIR keeps screenshots of the page (a laptop and a phone) there.

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { serve } from '../../web/serve.mjs';
import { keyEvents, launchBrowser, listedSamples, nativeRunner } from './page_support.mjs';

const options = { source: path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..') };
for (let i = 2; i < process.argv.length; ++i) options[process.argv[i].replace(/^--/, '')] = process.argv[++i];
if (!options.page || !options.single || !options.native) {
  console.error('usage: page_carry_test.mjs --page DIR --single FILE --native PROGRAM [--source DIR] [--shots DIR]');
  process.exit(2);
}

const clock = '2026-12-24 18:30:00';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lumaret-carry-test-'));
let failures = 0;
function check(condition, text) {
  if (!condition) {
    failures++;
    console.log('FAIL: ' + text);
  } else {
    console.log('ok: ' + text);
  }
  return condition;
}

const samples = listedSamples(options.source);

// The native program with the given files in its C:\DATEN (the samples unless
// told otherwise).
const nativeRun = nativeRunner(options.native, work, clock);
const runNative = (keys, files = samples) => {
  const run = nativeRun(keys, files);
  return { ...run, image: run.image.rgb };
};

// `lumaret streuung NAME.dat` in `directory`, its output.
function spread(directory, name) {
  const run = spawnSync(path.resolve(options.native), ['streuung', name + '.dat'],
                        { cwd: directory, encoding: 'utf8', env: { ...process.env, LANG: 'C.UTF-8' } });
  return `status ${run.status}\n${run.stdout}${run.stderr}`;
}

// The free space the listing shows is each machine's own: left out.
function differingPixels(a, b, nativeText) {
  const masked = new Set(nativeText.split('\n').flatMap((row, i) => (/^ *[0-9.D+]+ Bytes frei$/.test(row) ? [i] : [])));
  let differ = 0;
  for (let i = 0; i < 640 * 480; ++i) {
    if (masked.has(Math.floor(Math.floor(i / 640) / 16))) continue;
    if (a[3 * i] !== b[3 * i] || a[3 * i + 1] !== b[3 * i + 1] || a[3 * i + 2] !== b[3 * i + 2]) ++differ;
  }
  return differ;
}

// ---- One page of the browser and how to drive it.
class Page {
  constructor(browserPage, cdp) {
    this.page = browserPage;
    this.cdp = cdp;
    this.sent = 0;
    this.errors = [];
    browserPage.on('pageerror', error => this.errors.push(error.message));
  }

  static async open(context, url, { viewport = { width: 1100, height: 700 }, touch = false, downloads } = {}) {
    const browserPage = await context.newPage();
    await browserPage.setViewport({ ...viewport, hasTouch: touch, isMobile: touch });
    const cdp = await browserPage.createCDPSession();
    if (downloads) {
      const session = await context.browser().target().createCDPSession();
      await session.send('Browser.setDownloadBehavior',
                         { behavior: 'allow', downloadPath: downloads, browserContextId: context.id });
    }
    const page = new Page(browserPage, cdp);
    await page.go(url);
    return page;
  }

  async go(url) {
    await this.page.goto(url);
    await this.started();
  }

  async started() {
    await this.page.waitForFunction(() => window.lumaretPage?.waiting || window.lumaretPage?.failure,
                                    { polling: 5, timeout: 30000 });
    this.sent = 0;
  }

  state() {
    return this.page.evaluate(() => {
      const { ready, waiting, keysTaken, unsaved, recovered, failure, scale, inputKind, messages, storage } = window.lumaretPage;
      return { ready, waiting, keysTaken, unsaved, recovered, failure, scale, inputKind, messages, storage };
    });
  }

  async settle() {
    await this.page.waitForFunction(sent => {
      const state = window.lumaretPage;
      return state.keysTaken === sent && (state.waiting || state.exited) && !state.syncing;
    }, { polling: 5, timeout: 60000 }, this.sent);
  }

  async type(script) {
    await this.page.focus('#canvas');
    for (const event of keyEvents(script)) {
      await this.cdp.send('Input.dispatchKeyEvent', { type: event.text ? 'keyDown' : 'rawKeyDown', ...event });
      await this.cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: event.key, code: event.code,
                                                      windowsVirtualKeyCode: event.windowsVirtualKeyCode });
      ++this.sent;
    }
    await this.settle();
  }

  // The same keys by taps on the touch keys, each the button whose data-key
  // names it (the panel shows those of the input in force).
  async tap(script) {
    for (const event of keyEvents(script)) {
      const selector = `#keys button[data-key="${event.key === '"' ? '\\"' : event.key}"]`;
      const button = await this.page.$(selector);
      if (!button) throw new Error(`no touch key ${event.key} for the input ` + (await this.state()).inputKind);
      await button.tap();
      ++this.sent;
      await this.settle();
    }
  }

  async canvas() {
    const base64 = await this.page.evaluate(() => {
      const data = document.getElementById('canvas').getContext('2d').getImageData(0, 0, 640, 480).data;
      let text = '';
      for (let i = 0; i < data.length; i += 4) text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
      return btoa(text);
    });
    return Buffer.from(base64, 'base64');
  }

  files(directory = '/c/DATEN') {
    return this.page.evaluate(where => FS.readdir(where).filter(name => name !== '.' && name !== '..'), directory);
  }

  async download(downloads, ...names) {
    for (const file of fs.readdirSync(downloads)) fs.rmSync(path.join(downloads, file));
    await this.page.focus('#files');
    await this.page.select('#files', names[0]);
    await this.page.click('#download');
    // A loaded machine may take a while to write both files; a bound of
    // 60 s only keeps a lost download from hanging the test.
    const present = () => fs.readdirSync(downloads);
    for (let i = 0; i < 3000 && !names.every(name => present().includes(name)); ++i) {
      await new Promise(resolve => setTimeout(resolve, 20));
    }
    const missing = names.filter(name => !present().includes(name));
    if (missing.length) console.log(`downloads: ${missing.join(', ')} missing; the folder holds: ${present().join(', ') || 'nothing'}`);
    return names.map(name => (present().includes(name) ? fs.readFileSync(path.join(downloads, name)) : null));
  }

  async close() {
    check(this.errors.length === 0, 'no errors on the page' + (this.errors.length ? ': ' + this.errors.join('; ') : ''));
    await this.page.close();
  }
}

// The data entry of a 3-zone test with `measurements` readings per zone
// (reading m of zone z: 0.1 z² + 0.01 m, a figure with some scatter).
function entryKeys(remark, measurements) {
  const answers = [remark, 'n', '150', '1200', '3', '0', '30', '55', '75', '1', '1', String(measurements)];
  for (let m = 1; m <= measurements; ++m) {
    for (let z = 1; z <= 3; ++z) answers.push(String(Math.round((0.1 * z * z + 0.01 * m * (m % 2 ? 1 : -1)) * 1000) / 1000));
  }
  return answers.map(answer => answer + '\n').join('');
}

const server = await serve(options.page);
const served = `http://127.0.0.1:${server.address().port}/?clock=${encodeURIComponent(clock)}`;
const single = pathToFileURL(path.resolve(options.single)).href + `?clock=${encodeURIComponent(clock)}`;
const browser = await launchBrowser(path.join(work, 'profile'));
const toMainMenu = ' \n';

try {
  // ---- lumaret.html from file://: title screen, a save, a reload that finds it,
  // and not one request that leaves the file.
  {
    const context = await browser.createBrowserContext();
    const requests = [];
    const page = await Page.open(context, single);
    page.page.on('request', request => {
      if (!/^(file|data|blob):/.test(request.url())) requests.push(request.url());
    });
    let state = await page.state();
    check(state.ready && !state.failure, `lumaret.html from file:// starts (${state.failure ?? 'no failure'})`);
    const title = runNative('');
    check(differingPixels(await page.canvas(), title.image, title.text) === 0, 'lumaret.html shows the title screen');
    const keys = toMainMenu + '2' + entryKeys('Vom Stick', 1) + '3Stick\n';
    await page.type(keys);
    const saved = runNative(keys);
    check(differingPixels(await page.canvas(), saved.image, saved.text) === 0, 'lumaret.html saves a test as the desktop does');
    await page.page.reload();
    await page.started();
    check((await page.files()).includes('Stick.dat'), 'after a reload lumaret.html still holds Stick.dat');
    await page.type(toMainMenu + '1Stick\n6');
    const loaded = runNative(keys + '1Stick\n6');
    check(differingPixels(await page.canvas(), loaded.image, loaded.text) === 0, 'the saved test loads after the reload');
    check(requests.length === 0, 'lumaret.html asks the network for nothing' + (requests.length ? ': ' + requests.join(', ') : ''));
    await page.close();
    await context.close();
  }

  // ---- Unsaved input: the leave question, and the recovery at the next start.
  {
    const context = await browser.createBrowserContext();
    const page = await Page.open(context, served);
    const keys = toMainMenu + '2' + entryKeys('Ungesichert', 1);
    await page.type(keys);
    check((await page.state()).unsaved, 'the page knows of the unsaved input');
    let asked = null;
    page.page.once('dialog', dialog => {
      asked = dialog.type();
      dialog.accept();
    });
    await page.page.reload();
    await page.started();
    check(asked === 'beforeunload', `a reload with unsaved input asks first (${asked})`);
    const state = await page.state();
    check(state.recovered.length === 1 && /^C:\\DATEN\\gerettet-\d{8}-\d{6}\.dat$/.test(state.recovered[0]),
          'the next start names the recovery file: ' + state.recovered.join(', '));
    check(await page.page.$eval('#notice', notice => !notice.hidden && notice.textContent.includes('gerettet')),
          'the recovery is said on the screen');
    const name = state.recovered[0]?.slice('C:\\DATEN\\'.length, -4) ?? 'x';
    const native = runNative(keys + '3gerettet\n1gerettet\n6');
    const kept = await page.page.evaluate(file => Array.from(FS.readFile(file)), `/c/DATEN/${name}.dat`).catch(() => []);
    check(Buffer.compare(Buffer.from(kept), fs.readFileSync(path.join(native.data, 'gerettet.dat'))) === 0,
          'the recovery file holds the test as the save would have written it');
    await page.type(toMainMenu + `1${name}\n6`);
    check(differingPixels(await page.canvas(), native.image, native.text) === 0, 'the recovered test loads as the test that was typed');
    check((await page.files('/c/GERETTET')).length === 0, 'no recovery copy is left after the load');
    let askedAgain = null;
    page.page.once('dialog', dialog => {
      askedAgain = dialog.type();
      dialog.accept();
    });
    await page.page.reload();
    await page.started();
    check(askedAgain === null && (await page.state()).recovered.length === 0, 'with nothing unsaved a reload neither asks nor recovers');
    await page.close();
    await context.close();
  }

  // ---- A test with three readings per zone moves whole: .dat and .ein
  // downloaded, uploaded into a fresh page, loaded, saved and downloaded
  // again, give the desktop's spread.
  {
    const downloads = path.join(work, 'downloads');
    fs.mkdirSync(downloads);
    const context = await browser.createBrowserContext();
    const page = await Page.open(context, served, { downloads });
    const keys = toMainMenu + '2' + entryKeys('Drei Messungen', 3) + '3Drei\n';
    await page.type(keys);
    const [dat, ein] = await page.download(downloads, 'Drei.dat', 'Drei.ein');
    const native = runNative(keys);
    check(dat && Buffer.compare(dat, fs.readFileSync(path.join(native.data, 'Drei.dat'))) === 0, 'Herunterladen gives the .dat');
    const nativeEin = fs.readFileSync(path.join(native.data, 'Drei.ein'));
    if (ein && Buffer.compare(ein, nativeEin) !== 0) console.log(`page's Drei.ein:\n${ein}\ndesktop's:\n${nativeEin}`);
    check(ein && Buffer.compare(ein, nativeEin) === 0, 'and the .ein beside it');
    const desktopSpread = spread(native.data, 'Drei');
    check(/^status 0\n/.test(desktopSpread), 'the desktop gives the spread of the test: ' + desktopSpread.split('\n')[0]);
    await page.close();
    await context.close();

    const fresh = await browser.createBrowserContext();
    const other = await Page.open(fresh, served, { downloads });
    const upload = path.join(work, 'upload');
    fs.mkdirSync(upload);
    fs.writeFileSync(path.join(upload, 'Drei.dat'), dat ?? '');
    fs.writeFileSync(path.join(upload, 'Drei.ein'), ein ?? '');
    const input = await other.page.$('#file');
    await input.uploadFile(path.join(upload, 'Drei.dat'), path.join(upload, 'Drei.ein'));
    await other.page.waitForFunction(() => window.lumaretPage.messages.some(m => m.includes('Drei.ein')), { timeout: 10000 });
    check(/Übernommen: Drei\.dat, Drei\.ein/.test((await other.state()).messages.at(-1)), 'the file input takes the .dat and the .ein');
    await other.type(toMainMenu + '1Drei\n3Drei\n');
    const [again, againReadings] = await other.download(downloads, 'Drei.dat', 'Drei.ein');
    check(again && againReadings, 'the fresh page gives both files back');
    check(spread(downloads, 'Drei') === desktopSpread, 'the fresh page\'s test gives the desktop\'s streuung');
    await other.close();
    await fresh.close();
  }

  // ---- The touch road: the same keys as taps on a phone give the screens
  // the keyboard gives, at every step; a key wait shows the keys of its
  // screen, a number entry the number pad.
  {
    const numberPad = ['7', '8', '9', 'Backspace', '4', '5', '6', 'ArrowLeft', '1', '2', '3', 'ArrowRight',
                       '0', '.', '-', 'Enter', 'Escape', 'F1'];
    const screenKeys = {
      'title': ['q', 'Enter', 'F1'],
      'main menu': ['1', '2', '3', '4', '5', '6', 'q', 'F1'],
      'evaluation menu': ['1', '2', '3', '4', '5', '6', '7', '8', '9', 'q', 'e', 'k', 's', '°', 'F1'],
      'quit question': ['j', 'n', 'F1'],
      'info screen': ['Enter', 'F1'],
      'intercept diagram': ['ArrowUp', 'ArrowDown', 'Enter', 'F1'],
      'help of the diagram': ['Enter'],
      'aperture': numberPad,
    };
    const road = [
      ['title', ''], ['path prompt', '{ENTER}'], ['main menu', '{ENTER}'], ['quit question', 'q'],
      ['info screen', 'n'], ['main menu again', '{ENTER}'], ['load prompt', '1'],
      ['S150F8 loaded', 's150f8{ENTER}'], ['evaluation menu', '6'], ['screen report', '1'],
      ['evaluation menu again', '{ENTER}'], ['intercept diagram', '3'], ['c1 up', '{UP}'], ['c1 down', '{DOWN}'],
      ['help of the diagram', '{F1}'], ['intercept diagram again', '{ENTER}'],
      ['evaluation menu', '{ENTER}'], ['wavefront diagram', '°'], ['wavefront c1 up', '{UP}'], ['evaluation menu', '{ENTER}'],
      ['main menu', '8'], ['data entry', '2'], ['remark', 'spiegel 2{ENTER}'], ['light source', 'n{ENTER}'],
      ['aperture', '150.5{ENTER}'], ['focal length', '1200{ENTER}'], ['escape in a number entry', '{ESC}'],
    ];
    const phone = { width: 412, height: 860, deviceScaleFactor: 2.625 };
    const contexts = [await browser.createBrowserContext(), await browser.createBrowserContext()];
    const tapped = await Page.open(contexts[0], served, { viewport: phone, touch: true });
    const typed = await Page.open(contexts[1], served, { viewport: phone });
    check(await tapped.page.$eval('#keys', keys => !keys.hidden), 'a touch screen shows the touch keys');
    check(await typed.page.$eval('#keys', keys => keys.hidden), 'a keyboard and mouse keep them hidden');
    const sizes = await tapped.page.$$eval('#keys button', buttons => buttons.map(b => b.getBoundingClientRect())
      .map(r => Math.min(r.width, r.height)));
    check(sizes.length > 0 && Math.min(...sizes) >= 30, `every touch key is finger-sized (smallest ${Math.min(...sizes)} px)`);
    let keysSoFar = '';
    let same = 0;
    const checkedKeys = new Set();
    for (const [label, keys] of road) {
      keysSoFar += keys;
      if (keys) {
        await tapped.tap(keys);
        await typed.type(keys);
      }
      const byTaps = await tapped.canvas();
      const native = runNative(keysSoFar);
      const differ = differingPixels(byTaps, await typed.canvas(), native.text) + differingPixels(byTaps, native.image, native.text);
      if (differ !== 0) check(false, `touch road: ${label}: the taps' screen differs from the keyboard's`);
      else ++same;
      if (screenKeys[label] && !checkedKeys.has(label)) {
        checkedKeys.add(label);
        const shown = await tapped.page.$$eval('#keys button[data-key]', buttons => buttons.map(b => b.dataset.key));
        check(JSON.stringify(shown) === JSON.stringify(screenKeys[label]),
              `touch road: ${label} shows exactly its keys (${shown.join(' ')})`);
      }
    }
    check(same === road.length, `the touch road gives the keyboard's screen at all ${road.length} steps`);
    if (options.shots) {
      fs.mkdirSync(options.shots, { recursive: true });
      await tapped.page.screenshot({ path: path.join(options.shots, 'phone.png') });
    }
    await tapped.close();
    await typed.close();
    for (const context of contexts) await context.close();
  }

  // ---- A landscape tablet: the touch keys below the screen take more rows at
  // a text entry than at the title screen, and the screen shrinks to stay
  // whole in the room left.
  {
    const context = await browser.createBrowserContext();
    const tablet = await Page.open(context, served, { viewport: { width: 1024, height: 600 }, touch: true });
    const fits = () => tablet.page.evaluate(async () => {
      await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      const room = document.getElementById('screen').getBoundingClientRect();
      const shown = document.getElementById('canvas').getBoundingClientRect();
      const inside = shown.top >= room.top - 0.5 && shown.bottom <= room.bottom + 0.5 &&
                     shown.left >= room.left - 0.5 && shown.right <= room.right + 0.5;
      return `${inside ? 'inside' : 'cut'}: ${Math.round(shown.height)} px of ${Math.round(room.height)}, ` +
             `${document.querySelectorAll('#keys .row').length} rows of keys`;
    });
    const title = await fits();
    await tablet.tap('{ENTER}');
    const prompt = await fits();
    check(title.startsWith('inside') && prompt.startsWith('inside'),
          `on a landscape tablet the screen stays whole (title ${title}; path prompt ${prompt})`);
    await tablet.close();
    await context.close();
  }

  // ---- The served page: offline after the first visit, installable (which
  // a private context never is: the browser's own profile), and the screen
  // fills its room.
  {
    const context = browser.defaultBrowserContext();
    const page = await Page.open(context, served, { viewport: { width: 1366, height: 768 } });
    await page.page.evaluate(() => navigator.serviceWorker.ready);
    const manifest = await page.cdp.send('Page.getAppManifest');
    check(manifest.errors.length === 0 && JSON.parse(manifest.data ?? '{}').icons?.length > 0,
          'the page has a manifest with its icon' + (manifest.errors.length ? ': ' + JSON.stringify(manifest.errors) : ''));
    // Beside the SVG, PNG icons of 192 and 512 pixels for launchers that take
    // no SVG: each a PNG of its size (the width and height of its IHDR).
    const pngSizes = await page.page.evaluate(async icons => Promise.all(icons.map(async icon => {
      const bytes = new DataView(await (await fetch(icon.src)).arrayBuffer());
      const png = bytes.getUint32(0) === 0x89504e47;
      return `${icon.sizes} ${png ? `${bytes.getUint32(16)}x${bytes.getUint32(20)}` : 'no PNG'}`;
    })), JSON.parse(manifest.data ?? '{}').icons?.filter(icon => icon.type === 'image/png') ?? []);
    check(JSON.stringify(pngSizes) === JSON.stringify(['192x192 192x192', '512x512 512x512']),
          `the manifest's PNG icons are PNGs of their size (${pngSizes.join(', ')})`);
    const installable = await page.cdp.send('Page.getInstallabilityErrors');
    check(installable.installabilityErrors.length === 0,
          'the page can be installed as an app' + JSON.stringify(installable.installabilityErrors));
    let state = await page.state();
    const box = await page.page.$eval('canvas', canvas => canvas.getBoundingClientRect().toJSON());
    check(state.scale > 1 && Math.abs(box.width / box.height - 4 / 3) < 0.01,
          `a 1366 × 768 window shows the screen larger than 640 × 480, proportions kept (${box.width} × ${box.height})`);
    await page.page.setViewport({ width: 1600, height: 1100 });
    await page.page.waitForFunction(() => window.lumaretPage.scale === 2, { timeout: 5000 }).catch(() => {});
    state = await page.state();
    check(state.scale === 2, `where twice the screen fits, it is shown twice (scale ${state.scale})`);
    if (options.shots) {
      await page.page.setViewport({ width: 1366, height: 768 });
      await page.type(toMainMenu + '1S300F5\n6°');
      await page.page.screenshot({ path: path.join(options.shots, 'laptop.png') });
    }
    await page.page.setOfflineMode(true);
    await page.page.reload();
    await page.started();
    state = await page.state();
    check(state.ready && !state.failure, 'offline, the page starts from its service worker');
    await page.page.setOfflineMode(false);
    await page.close();
  }

  // ---- A page that cannot start says why, in words, in the page's language.
  const withoutWasm = async page => {
    await page.setRequestInterception(true);
    page.on('request', request => (request.url().endsWith('.wasm') ? request.abort() : request.continue()));
  };
  for (const [what, prepare, language, words] of [
    ['without WebAssembly', page => page.evaluateOnNewDocument(() => { delete window.WebAssembly; }), 'de',
     ['kann nicht starten', 'WebAssembly']],
    ['when lumaret.wasm does not load', withoutWasm, 'de', ['kann nicht starten', 'lumaret.wasm konnte nicht geladen werden']],
    ['in English, when lumaret.wasm does not load', withoutWasm, 'en',
     ['cannot start', 'The file lumaret.wasm could not be loaded. Is the connection down?']],
  ]) {
    const context = await browser.createBrowserContext();
    const browserPage = await context.newPage();
    await prepare(browserPage);
    await browserPage.goto(served + '&lang=' + language);
    await browserPage.waitForFunction(() => window.lumaretPage?.failure, { timeout: 30000 }).catch(() => {});
    const notice = await browserPage.$eval('#notice', box => (box.hidden ? '' : box.textContent));
    check(words.every(word => notice.includes(word)), `${what} the page says so: ${notice}`);
    await context.close();
  }
  // ---- Storage refused: the page runs from memory and says what that means.
  {
    const context = await browser.createBrowserContext();
    const browserPage = await context.newPage();
    await browserPage.evaluateOnNewDocument(() => { delete window.indexedDB; });
    await browserPage.goto(served);
    await browserPage.waitForFunction(() => window.lumaretPage?.waiting, { timeout: 30000 }).catch(() => {});
    const state = await browserPage.evaluate(() => ({ storage: window.lumaretPage.storage, waiting: window.lumaretPage.waiting }));
    const notice = await browserPage.$eval('#notice', box => (box.hidden ? '' : box.textContent));
    check(state.waiting && state.storage === 'memory' && notice.includes('Speicher des Browsers ist nicht verfügbar'),
          `without the browser's storage the page runs and says so: ${notice}`);
    await context.close();
  }
} catch (error) {
  check(false, error.stack || String(error));
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}

console.log(failures === 0 ? 'page carry test: passed' : `page carry test: ${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
