// Starts `vexra` in manual mode on a fresh sample installation and drives Debian's Chromium.
//   VEXRA_BUILD: the build tree holding vexra and vexra-mksite (default <repo>/build)
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach } from 'node:test';
import { chromium } from 'playwright-core';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const build = process.env.VEXRA_BUILD || path.join(repo, 'build');

// A sample installation with `mails` e-submissions waiting; both listeners on free ports.
export function makeSite(mails = 2) {
  const site = fs.mkdtempSync(path.join(os.tmpdir(), 'vexra-e2e-'));
  execFileSync(path.join(repo, 'examples', 'demo', 'make-site'), [site, path.join(build, 'vexra-mksite'), String(mails)],
    { stdio: 'pipe' });
  const ini = path.join(site, 'VEXRA.INI');
  let text = fs.readFileSync(ini, 'utf8').replace(/^Listen = 127\.0\.0\.1:8471$/m, 'Listen = 127.0.0.1:0');
  text = text.replace(/^\[console\][^[]*/m, '');
  fs.writeFileSync(ini, text + '\n[console]\nListen = 127.0.0.1:0\n', { mode: 0o600 });
  return site;
}

// Sets a key that a VEXRA.INI section of the site has already.
export function setIniKey(site, section, key, value) {
  const ini = path.join(site, 'VEXRA.INI');
  const text = fs.readFileSync(ini, 'utf8');
  const changed = text.replace(new RegExp(`(\\[${section}\\][^[]*?^${key} = )\\S+`, 'm'), `$1${value}`);
  if (changed === text) throw new Error(`no [${section}] ${key} in ${ini}`);
  fs.writeFileSync(ini, changed, { mode: 0o600 });
}

// Sets the `Listen` address of a VEXRA.INI section ([console] or [gateway]) of the site.
export function setListen(site, section, address) {
  setIniKey(site, section, 'Listen', address);
}

// A loopback port that nothing listens on (one just closed): a back office out of reach.
export async function closedPort() {
  const holder = net.createServer();
  await new Promise((resolve) => holder.listen(0, '127.0.0.1', resolve));
  const { port } = holder.address();
  await new Promise((resolve) => holder.close(resolve));
  return port;
}

// A test that fails half-way leaves its vexra running; its open pipes would keep the test
// process (and the whole run) waiting, so every test ends by killing what it started. A vexra
// that several tests share is killed when the file's tests end (or by stopShared).
const running = new Set();
const shared = new Set();
const killRunning = () => { for (const p of running) p.kill('SIGKILL'); };
export const stopShared = () => { for (const p of shared) p.kill('SIGKILL'); };
process.on('exit', () => { killRunning(); stopShared(); });
afterEach(killRunning);

// Runs vexra with no START on the site; resolves once the console's address is printed.
// { shared: true } keeps it running from one test to the next.
export function startVexra(site, args = [], { shared: keep = false } = {}) {
  const proc = spawn(path.join(build, 'vexra'), args, {
    env: { ...process.env, RUDDISK: site },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  const owner = keep ? shared : running;
  owner.add(proc);
  const exited = new Promise((resolve) => proc.on('exit', (code) => { owner.delete(proc); resolve(code); }));
  const url = new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/console: (http:\/\/\S+)/);
      if (m) resolve(m[1]);
    });
    exited.then((code) => reject(new Error(`vexra ended with status ${code} before its console was up: ${stderr}`)));
  });
  return { proc, url, exited, stderr: () => stderr };
}

export async function launch() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// A plain HTTP client that keeps the session cookie, as a page would.
export class Client {
  constructor(base) { this.base = base; this.cookie = ''; this.csrf = ''; }
  async send(method, p, body, headers = {}) {
    const h = { 'Content-Type': 'application/json', ...headers };
    if (this.cookie) h.Cookie = this.cookie;
    const res = await fetch(new URL(p, this.base), { method, headers: h, body: body === undefined ? undefined : JSON.stringify(body) });
    const set = res.headers.get('set-cookie');
    if (set) this.cookie = set.split(';')[0];
    let json = null;
    try { json = await res.json(); } catch { /* not JSON */ }
    return { status: res.status, json, headers: res.headers };
  }
  async signIn(password) {
    const r = await this.send('POST', '/api/signin', { password, data_set: '' });
    if (r.json && r.json.ok) this.csrf = r.json.result.csrf;
    return r;
  }
  post(p, body) { return this.send('POST', p, body ?? {}, { 'X-CSRF-Token': this.csrf }); }
  async state() { return (await this.send('GET', '/api/state')).json.result; }
  // Until no job runs (the start-up goes on after the sign-in); boxes on the way get their
  // default button (the sample's back office is not running).
  idle() {
    return waitFor(async () => {
      const s = await this.state();
      if (s.dialog && s.dialog.kind === 'box') {
        await this.post('/api/answer', { id: s.dialog.id, button: s.dialog.buttons[s.dialog.default_button - 1] });
      }
      return s.job === null;
    });
  }
}

export async function waitFor(fn, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting');
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Page side: until no job runs; boxes on the way get their default button.
export async function settle(page) {
  const end = Date.now() + 60000;
  while (Date.now() < end) {
    if (await page.evaluate(() => document.body.dataset.job === '')) return;
    if (await page.isVisible('#dialog-backdrop')) {
      // A box may be answered and the next one raised while we look: click only a live button.
      try {
        await page.click('#dialog-buttons button:visible:enabled', { timeout: 1000 });
      } catch { /* gone in the meantime */ }
    }
    await page.waitForTimeout(200);
  }
  throw new Error('the job did not end');
}

// Opens the console at `url` in the page and signs in as the sample's manager; resolves once
// the start-up after the sign-in is over.
export async function signIn(page, url) {
  await page.goto(url);
  await page.waitForSelector('#signin:not([hidden])');
  await page.waitForFunction(() => !document.getElementById('signin-ok').disabled);
  await page.fill('#password', 'manager');
  await page.click('#signin-ok');
  await page.waitForSelector('#shell:not([hidden])');
  await settle(page);
}

// The result of a query on one of the site's SQLite files (under its data folder), as rows of
// cells split at tabs.
export function query(site, file, sql) {
  const out = execFileSync('sqlite3', ['-separator', '\t', '-cmd', '.timeout 5000', path.join(site, file), sql],
    { encoding: 'utf8' });
  const lines = out.split('\n');
  lines.pop();  // after the last line's end
  return lines.map((line) => line.split('\t'));
}

export { fs, path };
