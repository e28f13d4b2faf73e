#!/usr/bin/env bash
# The page's server: a request that does not decode gets 400 and the server
# stays up; paths outside the page's folder, plain or encoded, get 404; the
# page itself is served.
# Usage: serve_test.sh PROGRAM SOURCE_DIR
set -euo pipefail
source_dir="$(realpath "$2")"
if ! command -v node > /dev/null; then
  echo "skipped: node is not installed"
  exit 0
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/page"
echo '<p>Seite</p>' > "$work/page/index.html"
echo 'geheim' > "$work/secret.txt"
cat > "$work/check.mjs" << 'CHECK'
import net from 'node:net';
const { serve } = await import(process.argv[2]);
const server = await serve(process.argv[3]);
const port = server.address().port;
// One raw request line (so that nothing normalises it first); the status back.
const status = target => new Promise((resolve, reject) => {
  const socket = net.connect(port, '127.0.0.1', () => socket.write(`GET ${target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`));
  let answer = '';
  socket.on('data', data => { answer += data; });
  socket.on('end', () => resolve(Number(answer.split(' ')[1])));
  socket.on('error', reject);
});
const cases = [
  ['/%', 400], ['/%E0%A4%A', 400], ['/index.html%00', 400],
  ['/../secret.txt', 404], ['/%2e%2e/secret.txt', 404], ['/%2E%2E%2Fsecret.txt', 404],
  ['/..%5csecret.txt', 404], ['//../secret.txt', 404], ['/fehlt.html', 404],
  ['/', 200], ['/index.html', 200],
];
let failures = 0;
for (const [target, expected] of cases) {
  const got = await status(target);
  if (got !== expected) { console.log(`FAIL: ${target}: ${got}, expected ${expected}`); ++failures; }
}
server.close();
console.log(failures === 0 ? `ok: ${cases.length} requests` : `${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
CHECK
node "$work/check.mjs" "$source_dir/web/serve.mjs" "$work/page"
