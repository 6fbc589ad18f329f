// The console in Chromium: sign-in, the tree and its views, a check from the Actions menu,
// a box answered in the page, Exit, and a page that has gone taken over from another browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { makeSite, setListen, setIniKey, closedPort, startVexra, launch, settle, fs, path } from './harness.js';

const views = [
  ['GENSETTINGS', 'Vexra Server - General Settings', false],
  ['SUBMAILSETTINGS', 'Submission Mail Settings', false],
  ['TRACKINGMAILSETTINGS', 'Tracking Mail Settings', false],
  ['INFOMAILSETTINGS', 'Information Mail Settings', false],
  ['SUBTEMPLATE', 'Submission Document Template', true, { ADD: true, ARCHIVE: false }],
  ['SUBFIELDMAP', 'Submission Field Mappings', true, { ADD: true, ARCHIVE: false }],
  ['ATTACHFIELDMAP', 'Submission Attachment Mappings', true, { ADD: true, ARCHIVE: false }],
  ['WORKFLOWSETTINGS', 'Workflow Assignment Rules', true, { ADD: true, ARCHIVE: false }],
  ['SUBMAILLOG', 'Incoming Submission Log', false],
  ['SUBRECLOG', 'Outgoing Receipts Log', false],
  ['SUBMAILATTACHLOG', 'Submissions Attachment Log', false],
  ['INTRACKMAILLOG', 'Inbound Tracking Requests', false],
  ['OUTTRACKMAILLOG', 'Outbound Tracking Responses', false],
  ['ERRORLOG', 'Error Log', false],
  ['WORKFLOWLOG', 'Workflow Prompting', false],
  ['MANUALTASKS', 'Manual Task List', true, { ADD: false, ARCHIVE: false }],
  ['SUBMISSIONREPORT', 'Submission Reports', true, { ADD: true, ARCHIVE: true, 'BC-REG': true }],
];

async function signedIn(browser, url) {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForSelector('#signin:not([hidden])');
  await page.waitForFunction(() => !document.getElementById('signin-ok').disabled);
  return page;
}

test('Escape in the sign-in cancels it: CLOSE.DAT written, status 3', async () => {
  const site = makeSite(0);
  const vexra = startVexra(site);
  const browser = await launch();
  try {
    const page = await signedIn(browser, await vexra.url);
    assert.equal(await page.inputValue('#username'), 'MANAGER');
    assert.ok(await page.isDisabled('#username'));
    await page.press('#password', 'Escape');
    assert.equal(await vexra.exited, 3);
    assert.ok(fs.existsSync(path.join(site, 'local', 'CLOSE.DAT')));
    await page.waitForSelector('#ended:not([hidden])');
  } finally {
    await browser.close();
  }
});

test('a start that ends right after the sign-in (its gateway address held) is said to have ended, and why', async () => {
  const holder = net.createServer();
  await new Promise((resolve) => holder.listen(0, '127.0.0.1', resolve));
  const address = `127.0.0.1:${holder.address().port}`;
  const site = makeSite(0);
  setListen(site, 'gateway', address);
  const vexra = startVexra(site);
  const browser = await launch();
  try {
    const page = await signedIn(browser, await vexra.url);
    const uncaught = [];
    page.on('pageerror', (e) => uncaught.push(e.message));
    await page.fill('#password', 'manager');
    await page.click('#signin-ok');
    // Boxes of the start-up on the way are answered (the back office is not running).
    let status = null;
    vexra.exited.then((code) => { status = code; });
    while (status === null) {
      try {
        await page.click('#dialog-buttons button:visible:enabled', { timeout: 300 });
      } catch { /* none open */ }
    }
    assert.equal(status, 1);
    // Within the page's allowance for a server that does not answer.
    await page.waitForSelector('#ended:not([hidden])', { timeout: 20000 });
    assert.equal(await page.textContent('#ended-text'),
      `Vexra Server has ended: Linkra listener:something else listens on ${address}`);
    await page.waitForTimeout(1500);  // the polls that would have failed meanwhile
    assert.deepEqual(uncaught, []);
  } finally {
    await browser.close();
    holder.close();
  }
});

test('sign-in, every view, a check with its result, a box answered in the page, Exit', async () => {
  const site = makeSite(2);
  const vexra = startVexra(site);
  const browser = await launch();
  try {
    const page = await signedIn(browser, await vexra.url);
    await page.fill('#password', 'wrong');
    await page.click('#signin-ok');
    await page.waitForFunction(() => document.getElementById('signin-message').textContent === 'Invalid Password, try again!');
    await page.fill('#password', 'manager');
    await page.click('#signin-ok');
    await page.waitForSelector('#shell:not([hidden])');
    // The start-up goes on after the sign-in; its boxes are answered in the page.
    await settle(page);
    assert.match(await page.textContent('#help'), /^Vexra Server V /);
    await page.waitForFunction(() => document.getElementById('cell-8').textContent === 'Data Set:');

    for (const [key, caption, shown, buttons] of views) {
      await page.click('#node-' + key);
      await page.waitForFunction((c) => document.getElementById('caption').textContent === c, caption);
      assert.equal(await page.isHidden('#toolbar'), !shown, key);
      for (const [b, enabled] of Object.entries(buttons || {})) {
        assert.equal(await page.isEnabled('#tb-' + b), enabled, `${key} ${b}`);
      }
      assert.ok(!(await page.isDisabled('#tb-SUB')), key);
    }
    // A group node leaves the view as it was.
    await page.click('#node-MAIL');
    await page.waitForTimeout(300);
    assert.equal(await page.textContent('#caption'), 'Submission Reports');

    // Check Submissions from the Actions menu, its result in the verbose list.
    await page.click('#mnuActions');
    await page.click('#mnuActionsCheckSubMissions');
    await page.waitForFunction(() => document.getElementById('verbose').textContent.includes('Completed MailBox check'),
      null, { timeout: 60000 });
    await page.waitForFunction(() => document.body.dataset.job === '', null, { timeout: 60000 });

    // A Yes/No box raised by a job is answered in the page; the job then shows its next box.
    await page.click('#mnuActions');
    await page.click('#mnuActionsClearTasks');
    await page.waitForSelector('#dialog-backdrop:not([hidden])');
    assert.equal(await page.textContent('#dialog-text'), 'Are you sure you wish to delete all tasks');
    await page.click('#dialog-yes');
    await page.waitForFunction(() => document.getElementById('dialog-text').textContent === 'Attempt to delete all tasks complete');
    await page.click('#dialog-ok');
    await page.waitForSelector('#dialog-backdrop[hidden]', { state: 'attached' });

    await page.click('#mnuOptionsHeader');
    await page.click('#mnuOptionsExit');
    assert.equal(await vexra.exited, 0);
    await page.waitForSelector('#ended:not([hidden])');
  } finally {
    await browser.close();
  }
});

// The page's session cookie as a Cookie header, and its CSRF token.
async function session(context, page) {
  const cookie = (await context.cookies()).map((c) => `${c.name}=${c.value}`).join('; ');
  const csrf = await page.evaluate(async () => (await (await fetch('/api/session')).json()).result.csrf);
  return { cookie, csrf };
}

test('a page that has gone leaves the box it did not answer to the MANAGER signing in from another browser', async () => {
  // The back office is out of reach: the start-up after the sign-in asks its box and waits.
  const site = makeSite(0);
  setIniKey(site, 'gateway', 'Url', `http://127.0.0.1:${await closedPort()}`);
  const vexra = startVexra(site);
  const url = await vexra.url;
  const browser = await launch();
  try {
    const first = await browser.newContext();
    const page = await first.newPage();
    await page.goto(url);
    await page.waitForFunction(() => !document.getElementById('signin-ok').disabled);
    await page.fill('#password', 'manager');
    await page.click('#signin-ok');
    await page.waitForFunction(() => !document.getElementById('dialog-backdrop').hidden &&
      document.getElementById('dialog-text').textContent.startsWith('GetLinkra:'));
    const box = await page.textContent('#dialog-text');
    const old = await session(first, page);

    // While that page is open (it polls), another browser is not let in.
    const second = await browser.newContext();
    const other = await second.newPage();
    await other.goto(url);
    await other.waitForFunction(() =>
      document.getElementById('signin-message').textContent.startsWith('Vexra Server is signed in from another page'));
    assert.ok(await other.isDisabled('#signin-ok'));
    const sent = await other.evaluate(async () => (await fetch('/api/signin', {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ password: 'manager', data_set: '' }),
    })).status);
    assert.equal(sent, 429, 'a sign-in sent anyway is refused');
    await other.waitForTimeout(2000);
    assert.ok(await other.isDisabled('#signin-ok'), 'still refused while the first page polls');

    // Once the first page has gone (about 10 s without a request), the sign-in is offered.
    const closed = Date.now();
    await first.close();
    await other.waitForFunction(() => !document.getElementById('signin-ok').disabled, null, { timeout: 30000 });
    assert.ok(Date.now() - closed >= 9000, `offered ${Date.now() - closed} ms after the page closed`);
    assert.match(await other.textContent('#signin-message'), /^The page signed in to Vexra Server has gone/);
    assert.equal(await other.inputValue('#username'), 'MANAGER');
    assert.ok(await other.isHidden('#signin-cancel'), 'a Cancel here would end nothing');
    assert.ok(await other.isDisabled('#dataset'));
    await other.fill('#password', 'wrong');
    await other.click('#signin-ok');
    await other.waitForFunction(() =>
      document.getElementById('signin-message').textContent === 'Invalid Password, try again!');
    await other.fill('#password', 'manager');
    await other.click('#signin-ok');
    await other.waitForSelector('#shell:not([hidden])');

    // The box that waits is shown to the new session; the old one's cookie and token are dead.
    await other.waitForFunction((t) => !document.getElementById('dialog-backdrop').hidden &&
      document.getElementById('dialog-text').textContent === t, box);
    const oldState = await fetch(new URL('/api/state', url), { headers: { Cookie: old.cookie } });
    assert.equal(oldState.status, 401);
    const oldChange = await fetch(new URL('/api/view', url), { method: 'POST', body: '{"key":"GENSETTINGS"}',
      headers: { Cookie: old.cookie, 'Content-Type': 'application/json', 'X-CSRF-Token': old.csrf } });
    assert.equal(oldChange.status, 401);
    const now = await session(second, other);
    assert.notEqual(now.csrf, old.csrf);

    // Answered, the start-up goes on to its end.
    await other.click('#dialog-ok');
    await settle(other);
    await other.waitForFunction(() => document.getElementById('cell-8').textContent === 'Data Set:');
    assert.equal(vexra.proc.exitCode, null, 'still running');
    await other.click('#mnuOptionsHeader');
    await other.click('#mnuOptionsExit');
    assert.equal(await vexra.exited, 0);
  } finally {
    await browser.close();
  }
});
