// While a check runs: a click that the busy server refuses leaves the page as it was, and the
// next click after the check shows what it asks for; a menu item refused says so for as long
// as the check runs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import os from 'node:os';
import { makeSite, startVexra, launch, signIn, settle, query, fs, path } from './harness.js';

// Enough mails for the second check to run while the page is clicked.
const MAILS = 100;

async function checkSubmissions(page) {
  await page.click('#mnuActions');
  await page.click('#mnuActionsCheckSubMissions');
}

// Until the line above the pages names the submission (and its sender, if any).
function naming(page, subId) {
  return page.waitForFunction((s) => {
    const t = document.getElementById('report-current').textContent;
    return t === `Sub ID: ${s}` || t.startsWith(`Sub ID: ${s} (`);
  }, subId);
}

test('a Sub ID clicked while a check runs changes neither the line nor the pages', async () => {
  const site = makeSite(MAILS);
  // The first check takes a few mails; the rest come before the second.
  const inbox = path.join(site, 'mail', 'submissions', 'new');
  const aside = fs.mkdtempSync(path.join(os.tmpdir(), 'vexra-e2e-aside-'));
  for (const f of fs.readdirSync(inbox).sort().slice(4)) fs.renameSync(path.join(inbox, f), path.join(aside, f));
  const vexra = startVexra(site);
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await signIn(page, await vexra.url);
    // A check of four mails may begin and end between two polls: wait for its last line.
    await checkSubmissions(page);
    await page.waitForFunction(() => document.getElementById('verbose').textContent.includes('Completed MailBox check'),
      null, { timeout: 60000 });
    await settle(page);

    await page.click('#node-SUBMISSIONREPORT');
    await page.waitForSelector('#report-days option[value="1"]', { state: 'attached' });
    await page.fill('#report-search', 'SUB');
    await page.press('#report-search', 'Enter');
    await page.waitForFunction(() => document.querySelectorAll('#report-results-table tbody tr').length >= 2);
    const subId = async (n) => (await page.textContent(`#report-results-table tbody tr:nth-child(${n}) td:first-child`)).trim();
    const [first, second] = [await subId(1), await subId(2)];
    await page.click('#report-tab-0');
    await page.click('#report-results-table tbody tr:nth-child(1) td:first-child');
    await naming(page, first);
    const line = await page.textContent('#report-current');
    const rows = await page.textContent('#report-info-table');

    for (const f of fs.readdirSync(aside)) fs.renameSync(path.join(aside, f), path.join(inbox, f));
    fs.rmdirSync(aside);
    await checkSubmissions(page);
    await page.waitForFunction(() => document.body.dataset.job !== '');
    await page.click('#report-results-table tbody tr:nth-child(2) td:first-child');
    await page.waitForFunction(() => document.getElementById('report-info-error').textContent ===
      'Vexra Server is busy: Check Submissions is running');
    assert.ok(await page.evaluate(() => document.body.dataset.job !== ''), 'the check ran throughout');
    assert.equal(await page.textContent('#report-current'), line);
    assert.equal(await page.textContent('#report-info-table'), rows);

    await settle(page);
    assert.equal(await page.textContent('#report-current'), line, 'nothing changes on its own');
    await page.click('#report-results-table tbody tr:nth-child(2) td:first-child');
    await naming(page, second);
    assert.equal(await page.textContent('#report-info-error'), '');
    const attachments = Number(query(site, path.join('data', 'Vexra.mdb'),
      `SELECT COUNT(*) FROM ATTACHLOG WHERE SUBID = '${second}'`)[0][0]);
    assert.equal(await page.locator('#report-info-table tbody tr').count(), attachments);
  } finally {
    await browser.close();
  }
});

test('Exit chosen during a check says the check runs, until it ends', async () => {
  const site = makeSite(MAILS);
  const vexra = startVexra(site);
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await signIn(page, await vexra.url);
    await checkSubmissions(page);
    await page.waitForFunction(() => document.body.dataset.job !== '');
    await page.click('#mnuOptionsHeader');
    await page.click('#mnuOptionsExit');
    const busy = 'Vexra Server is busy: Check Submissions is running';
    await page.waitForFunction((t) => document.getElementById('notice').textContent === t, busy);
    // The sentence stays while the check runs (the page polls several times a second)...
    const seen = [];
    for (let i = 0; i < 10; i++) {
      seen.push(await page.evaluate(() => [document.body.dataset.job, document.getElementById('notice').textContent]));
      await page.waitForTimeout(150);
    }
    assert.ok(seen.some(([job]) => job === 'Check Submissions'), 'the check ran on');
    for (const [job, notice] of seen) if (job === 'Check Submissions') assert.equal(notice, busy);
    // ... and goes when it has ended.
    await settle(page);
    assert.equal(await page.textContent('#notice'), '');
    assert.equal(vexra.proc.exitCode, null, 'Exit was refused');
    await page.click('#mnuOptionsHeader');
    await page.click('#mnuOptionsExit');
    assert.equal(await vexra.exited, 0);
  } finally {
    await browser.close();
  }
});
