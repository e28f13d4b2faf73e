// A static file server for the page on 127.0.0.1 only: `node web/serve.mjs
// DIRECTORY [PORT]` serves DIRECTORY and prints the address; the page test
// imports serve() and takes a free port.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

export function serve(directory, port = 0) {
  const root = path.resolve(directory);
  const server = http.createServer((request, response) => {
    // A request whose path does not decode ("/%") or holds a zero byte is
    // answered 400; the server goes on with the next.
    let urlPath;
    try {
      urlPath = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      urlPath = null;
    }
    if (urlPath === null || urlPath.includes('\0')) {
      response.writeHead(400);
      response.end();
      return;
    }
    const file = path.join(root, urlPath === '/' ? 'index.html' : urlPath);
    // Nothing outside the page's directory is served ("/../", "%2e%2e%2f").
    if (!file.startsWith(root + path.sep) || request.method !== 'GET') {
      response.writeHead(404);
      response.end();
      return;
    }
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
      response.end(data);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [directory = '.', port = '8000'] = process.argv.slice(2);
  const server = await serve(directory, Number(port));
  console.log(`Lumaret: http://127.0.0.1:${server.address().port}/  (Ctrl+C ends)`);
}
