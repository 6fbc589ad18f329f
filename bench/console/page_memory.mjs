// The server's memory while a signed-in console page is open and another local process floods
// the console's port: RSS before, and a while after each flood. See bench/README.md.
//   [VEXRA_BUILD=TREE] node bench/console/page_memory.mjs [--no-page] [--settle S] [SECONDS...]
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';
import { makeSite, startVexra, launch, signIn } from '../../tests/e2e/harness.js';

const floodScript = fileURLToPath(new URL('../../tests/e2e/flood.js', import.meta.url));

const args = process.argv.slice(2);
let withPage = true;
let settleSeconds = 30;
let floods = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--no-page') withPage = false;
  else if (args[i] === '--settle') settleSeconds = Number(args[++i]);
  else floods.push(Number(args[i]));
}
if (floods.length === 0) floods = [12, 30, 12];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function rssMb(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(status.match(/^VmRSS:\s+(\d+) kB/m)[1]) / 1024;
}

function threads(pid) { return fs.readdirSync(`/proc/${pid}/task`).length; }

// 64 connections and 200 more, each opened again as soon as it is cut, for `seconds`.
function flood(port, seconds) {
  const run = (count) => new Promise((resolve) => {
    spawn(process.execPath, [floodScript, String(port), String(count), String(seconds)], { stdio: 'ignore' })
      .on('exit', resolve);
  });
  return Promise.all([run(64), run(200)]);
}

const site = makeSite(0);
const vexra = startVexra(site);
let browser;
try {
  const url = await vexra.url;
  const { port } = new URL(url);
  if (withPage) {
    browser = await launch();
    await signIn(await browser.newPage(), url);
  }
  const pid = vexra.proc.pid;
  await sleep(settleSeconds * 1000);
  console.log(`page ${withPage ? 'open' : 'closed'}; RSS ${settleSeconds} s after each flood (64 + 200 connections)`);
  console.log('    flood s   RSS MB   threads');
  console.log(`     before ${rssMb(pid).toFixed(1).padStart(8)} ${String(threads(pid)).padStart(9)}`);
  let peak = 0;
  for (const seconds of floods) {
    const sampler = setInterval(() => { peak = Math.max(peak, rssMb(pid)); }, 500);
    await flood(port, seconds);
    clearInterval(sampler);
    await sleep(settleSeconds * 1000);
    console.log(`${String(seconds).padStart(11)} ${rssMb(pid).toFixed(1).padStart(8)} ${String(threads(pid)).padStart(9)}`);
  }
  console.log(`peak during the floods: ${peak.toFixed(1)} MB`);
} finally {
  await browser?.close();
  vexra.proc.kill('SIGKILL');
  fs.rmSync(site, { recursive: true, force: true });
}
