// Writes the page as one file: index.html with page.js, lumaret.js and the
// wasm (the sample tests are inside it) written into it, the icons as data
// addresses, no manifest and no service worker. It runs opened from disk
// (file://), offline, and keeps its tests in the browser's storage like the
// served page.
//
//   node web/make-single-file.mjs PAGE_DIRECTORY OUTPUT_FILE
import fs from 'node:fs';
import path from 'node:path';

const [pageDirectory, output] = process.argv.slice(2);
if (!pageDirectory || !output) {
  console.error('usage: make-single-file.mjs PAGE_DIRECTORY OUTPUT_FILE');
  process.exit(2);
}
const read = name => fs.readFileSync(path.join(pageDirectory, name));

// A script's text inside <script>: "</script" and "<!--" would end or bend
// the element, so they are written with a backslash, the same text in JS.
const scriptText = text => text.replaceAll('</script', '<\\/script').replaceAll('<!--', '<\\!--');

function replaceOnce(html, pattern, replacement) {
  let found = 0;
  const result = html.replace(pattern, () => {
    ++found;
    return replacement;
  });
  if (found !== 1) throw new Error(`index.html: ${pattern} found ${found} times, expected once`);
  return result;
}

let html = read('index.html').toString('utf8');
const icon = 'data:image/svg+xml;base64,' + read('icon.svg').toString('base64');
html = replaceOnce(html, /<link rel="icon"[^>]*>/, `<link rel="icon" href="${icon}" type="image/svg+xml">`);
const touchIcon = 'data:image/png;base64,' + read('icon-192.png').toString('base64');
html = replaceOnce(html, /<link rel="apple-touch-icon"[^>]*>/, `<link rel="apple-touch-icon" href="${touchIcon}">`);
html = replaceOnce(html, /<link rel="manifest"[^>]*>\n?/, '');
const wasm = read('lumaret.wasm').toString('base64');
html = replaceOnce(html, /<script src="page.js"><\/script>/,
  '<script>window.lumaretSingleFile = true;</script>\n' +
  `<script>\n${scriptText(read('page.js').toString('utf8'))}\n</script>\n` +
  '<script>Module.wasmBinary = (() => {\n' +
  `  const text = atob('${wasm}');\n` +
  '  const bytes = new Uint8Array(text.length);\n' +
  '  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);\n' +
  '  return bytes;\n' +
  '})();</script>');
html = replaceOnce(html, /<script src="lumaret.js"[^>]*><\/script>/,
  `<script>\n${scriptText(read('lumaret.js').toString('utf8'))}\n</script>`);
fs.writeFileSync(output + '.part', html);
fs.renameSync(output + '.part', output);
