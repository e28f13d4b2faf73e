// What the page tests share: the PNG reader for the native program's screen
// dumps and the browser's screenshots, key scripts as keyboard events, and
// the start of headless Chromium.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

// An 8-bit RGB or RGBA PNG (the native program's dumps, the browser's
// screenshots) as width × height × 3 bytes of RGB.
export function readPng(file) {
  const bytes = fs.readFileSync(file);
  let pos = 8;
  let width = 0;
  let height = 0;
  let channels = 3;
  const idat = [];
  while (pos < bytes.length) {
    const length = bytes.readUInt32BE(pos);
    const type = bytes.toString('latin1', pos + 4, pos + 8);
    const data = bytes.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || (data[9] !== 2 && data[9] !== 6) || data[12] !== 0) {
        throw new Error(`${file}: not 8-bit RGB or RGBA`);
      }
      channels = data[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = (line[x] + predicted) & 0xFF;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) pixels.copy(rgb, i * 3, i * channels, i * channels + 3);
  return { width, height, rgb };
}

// ---- Key scripts as keyboard events, the same script the native program reads.
export const namedKeys = {
  UP: ['ArrowUp', 38], DOWN: ['ArrowDown', 40], LEFT: ['ArrowLeft', 37], RIGHT: ['ArrowRight', 39],
  HOME: ['Home', 36], END: ['End', 35], PGUP: ['PageUp', 33], PGDN: ['PageDown', 34],
  INS: ['Insert', 45], DEL: ['Delete', 46], ESC: ['Escape', 27], BS: ['Backspace', 8],
  TAB: ['Tab', 9], ENTER: ['Enter', 13],
};
for (let n = 1; n <= 10; ++n) namedKeys['F' + n] = ['F' + n, 111 + n];

export function keyEvents(script) {
  const events = [];
  for (let i = 0; i < script.length; ++i) {
    const ch = script[i];
    if (ch === '{' && script[i + 1] !== '{') {
      const end = script.indexOf('}', i);
      const [key, code] = namedKeys[script.slice(i + 1, end)];
      events.push({ key, code: key, windowsVirtualKeyCode: code });
      i = end;
    } else if (ch === '\n') {
      events.push({ key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 });
    } else {
      if (ch === '{') ++i;
      events.push({ key: ch, text: ch });
    }
  }
  return events;
}

// Headless Chromium with its own profile (the browser's storage of the test).
export function launchBrowser(profile) {
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args, headless: true });
}

// The sample tests daten/samples.txt lists, name → bytes: those the page
// holds at its first visit.
export function listedSamples(source) {
  return Object.fromEntries(fs.readFileSync(path.join(source, 'daten', 'samples.txt'), 'utf8')
    .split('\n').map(line => line.trim()).filter(line => line && !line.startsWith('#'))
    .map(name => [name, fs.readFileSync(path.join(source, 'daten', name))]));
}

// A runner of the native program on a fresh drive C: with C:\DATEN as on the
// page, each run in a directory of its own under `work`: the key script and
// the files of the data directory in; the picture (RGB) and text of its last
// screen and of each input request, its data directory and a reader of its
// files out.
export function nativeRunner(program, work, clock, extra = []) {
  let runs = 0;
  return (keys, files) => {
    const root = path.join(work, `native-${++runs}`);
    const data = path.join(root, 'c', 'DATEN');
    fs.mkdirSync(data, { recursive: true });
    for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(data, name), bytes);
    fs.writeFileSync(path.join(data, 'pfad.txt'), '"C:\\DATEN"\r\n');
    fs.writeFileSync(path.join(root, 'keys'), keys);
    const screens = path.join(root, 'screens');
    const run = spawnSync(path.resolve(program),
      ['--display', 'headless', '--drive', `C=${path.join(root, 'c')}`, '--keys', path.join(root, 'keys'),
       '--screens', screens, '--clock', clock, ...extra],
      { cwd: data, encoding: 'latin1', timeout: 60000 });
    if (run.status !== 3 && run.status !== 0) throw new Error(`native run ended with ${run.status}: ${run.stderr}`);
    const dumps = fs.readdirSync(screens).filter(name => name.endsWith('.png')).sort();
    const screen = name => ({
      image: readPng(path.join(screens, name)),
      text: fs.readFileSync(path.join(screens, name.replace('.png', '.txt')), 'utf8'),
    });
    return {
      ...screen(dumps.at(-1)),
      // The screen at the input request after `inputs` inputs (a key at a key
      // wait, a line at a line entry): the run dumps one at each request.
      screenAfter: inputs => {
        if (inputs >= dumps.length) throw new Error(`the native run made ${dumps.length} input requests, not ${inputs + 1}`);
        return screen(dumps[inputs]);
      },
      data,
      file: name => {
        const full = path.join(data, name);
        return fs.existsSync(full) ? fs.readFileSync(full) : null;
      },
    };
  };
}
