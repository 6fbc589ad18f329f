// The signed-in page under a flood of connections from another local process: it goes on
// working and says that the server has ended only when it has.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { makeSite, startVexra, stopShared, launch, signIn, waitFor, query, path } from './harness.js';

const floodScript = fileURLToPath(new URL('./flood.js', import.meta.url));
let site;
let vexra;
let browser;
let page;

// Floods the port from a child process; resolves when the flood is over.
function flood(port, connections, seconds) {
  const child = spawn(process.execPath, [floodScript, String(port), String(connections), String(seconds)],
    { stdio: 'ignore' });
  const over = new Promise((resolve) => child.on('exit', resolve));
  return { child, over };
}

before(async () => {
  site = makeSite(0);
  vexra = startVexra(site, [], { shared: true });
  browser = await launch();
  page = await browser.newPage();
  await signIn(page, await vexra.url);
});

after(async () => {
  await browser?.close();
  stopShared();
});

// Whether the page goes on: an edit is stored and the line of no answer is gone.
async function stillWorks(value) {
  const shown = await page.$('#view > div');
  await page.click('#node-GENSETTINGS');
  if (shown) await page.waitForFunction((box) => !box.isConnected, shown);
  await page.waitForSelector('#setting-21');
  await page.fill('#setting-21', value);
  await page.press('#setting-21', 'Enter');
  await waitFor(() => query(site, path.join('data', 'Vexra.mdb'), 'SELECT ConfirmWebsiteName FROM GENERALSETTINGS')[0][0] ===
    value);
  await page.waitForFunction(() => document.getElementById('no-answer').hidden);
}

test('polls cut for a few seconds: the page says it has no answer, not that the server ended', async () => {
  const cut = (route) => route.abort('connectionreset');
  await page.route('**/api/state', cut);
  await page.waitForSelector('#no-answer:not([hidden])');
  await page.waitForTimeout(3000);
  assert.ok(!(await page.isVisible('#ended')), 'the page said the server had ended');
  await page.unroute('**/api/state', cut);
  await stillWorks('After the cut');
});

test('a flood of connections from another process neither ends the page nor stops it working', async () => {
  const { port } = new URL(await vexra.url);
  const { child, over } = flood(port, 200, 12);
  try {
    // The page is watched throughout, not only at the end.
    let sawEnd = false;
    const watch = setInterval(async () => {
      try {
        if (await page.isVisible('#ended')) sawEnd = true;
      } catch { /* page busy */ }
    }, 200);
    await over;
    clearInterval(watch);
    assert.ok(!sawEnd && !(await page.isVisible('#ended')), 'the page said the server had ended');
  } finally {
    child.kill('SIGKILL');
  }
  await stillWorks('After the flood');
});

test('a server gone without a word is said to have ended', async () => {
  vexra.proc.kill('SIGKILL');
  await vexra.exited;
  await page.waitForSelector('#ended:not([hidden])', { timeout: 60000 });
  assert.equal(await page.textContent('#ended-text'), 'Vexra Server has ended.');
});
