// lumaret.html in Firefox (headless, through WebDriver BiDi), against the
// native program: opened from file:// it reaches the title screen, saves a
// test, and after a reload finds it and loads it as the desktop does.
//
//   node tests/web/page_firefox_test.mjs --single build-web/lumaret.html
//        --native build/lumaret [--source .] [--firefox /usr/bin/firefox-esr]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';
import { keyEvents, listedSamples, nativeRunner } from './page_support.mjs';

const options = { source: path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..'),
                  firefox: process.env.FIREFOX || '/usr/bin/firefox-esr' };
for (let i = 2; i < process.argv.length; ++i) options[process.argv[i].replace(/^--/, '')] = process.argv[++i];
if (!options.single || !options.native) {
  console.error('usage: page_firefox_test.mjs --single FILE --native PROGRAM [--source DIR] [--firefox PROGRAM]');
  process.exit(2);
}

const clock = '2026-12-24 18:30:00';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lumaret-firefox-test-'));
let failures = 0;
function check(condition, text) {
  if (!condition) failures++;
  console.log((condition ? 'ok: ' : 'FAIL: ') + text);
  return condition;
}

const samples = listedSamples(options.source);
const nativeRun = nativeRunner(options.native, work, clock);

function differingPixels(a, b) {
  let differ = 0;
  for (let i = 0; i < 640 * 480 * 3; ++i) if (a[i] !== b[i]) ++differ;
  return differ;
}

// Debian's Firefox ESR with a profile of its own, driven by WebDriver BiDi.
const browser = await puppeteer.launch({
  browser: 'firefox', executablePath: options.firefox, headless: true, userDataDir: path.join(work, 'profile'),
});
try {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', error => errors.push(error.message));
  const url = pathToFileURL(path.resolve(options.single)).href + `?clock=${encodeURIComponent(clock)}`;
  let sent = 0;
  const started = async () => {
    await page.waitForFunction(() => window.lumaretPage?.waiting || window.lumaretPage?.failure,
                               { polling: 20, timeout: 60000 });
    sent = 0;
  };
  const settle = () => page.waitForFunction(n => {
    const state = window.lumaretPage;
    return state.keysTaken === n && (state.waiting || state.exited) && !state.syncing;
  }, { polling: 20, timeout: 60000 }, sent);
  const type = async script => {
    await page.focus('#canvas');
    for (const event of keyEvents(script)) {
      await page.keyboard.press(event.key);
      ++sent;
    }
    await settle();
  };
  const canvas = async () => Buffer.from(await page.evaluate(() => {
    const data = document.getElementById('canvas').getContext('2d').getImageData(0, 0, 640, 480).data;
    let text = '';
    for (let i = 0; i < data.length; i += 4) text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    return btoa(text);
  }), 'base64');

  await page.goto(url);
  await started();
  const state = await page.evaluate(() => ({ failure: window.lumaretPage.failure, storage: window.lumaretPage.storage }));
  check(!state.failure, `lumaret.html from file:// starts in Firefox (${state.failure ?? 'no failure'}, storage ${state.storage})`);
  check(differingPixels(await canvas(), nativeRun('', samples).image.rgb) === 0, 'Firefox shows the title screen');
  // A 3-zone test with one reading per zone, saved as Fuchs.
  const keys = ' \n2' + ['Im Fuchs', 'n', '150', '1200', '3', '0', '30', '55', '75', '1', '1', '1', '0.1', '0.4', '0.9']
    .map(answer => answer + '\n').join('') + '3Fuchs\n';
  await type(keys);
  check(differingPixels(await canvas(), nativeRun(keys, samples).image.rgb) === 0, 'Firefox saves a test as the desktop does');
  await page.reload();
  await started();
  const files = await page.evaluate(() => FS.readdir('/c/DATEN'));
  check(files.includes('Fuchs.dat'), 'after a reload Firefox still holds Fuchs.dat: ' + files.join(' '));
  await type(' \n1Fuchs\n6');
  check(differingPixels(await canvas(), nativeRun(keys + '1Fuchs\n6', samples).image.rgb) === 0,
        'the saved test loads after the reload');
  check(errors.length === 0, 'no errors on the page' + (errors.length ? ': ' + errors.join('; ') : ''));
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failures === 0 ? 0 : 1);
