// The console's views on a sample installation after a check: a setting saved and read back, a log
// listing what the check logged, the report finding a submission and opening its removal window,
// and a removal carried out in the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makeSite, startVexra, launch, settle } from './harness.js';

async function openView(page, key, caption) {
  await page.click('#node-' + key);
  await page.waitForFunction((c) => document.getElementById('caption').textContent === c, caption);
}

test('views show what a check filed, save a setting and remove a submission', async () => {
  const site = makeSite(2);
  const vexra = startVexra(site);
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await page.goto(await vexra.url);
    await page.waitForSelector('#signin:not([hidden])');
    await page.waitForFunction(() => !document.getElementById('signin-ok').disabled);
    await page.fill('#password', 'manager');
    await page.click('#signin-ok');
    await page.waitForSelector('#shell:not([hidden])');
    await settle(page);

    await page.click('#mnuActions');
    await page.click('#mnuActionsCheckSubMissions');
    await page.waitForFunction(() => document.getElementById('verbose').textContent.includes('Completed MailBox check'),
      null, { timeout: 60000 });
    await settle(page);

    // A text setting saved, then read back by opening the view again.
    await openView(page, 'GENSETTINGS', 'Vexra Server - General Settings');
    await page.waitForSelector('#settings-grid tbody tr');
    assert.equal(await page.locator('#settings-grid tbody tr').count(), 35);
    const text = page.locator('#settings-grid tbody input[type=text]').first();
    const name = await text.getAttribute('name');
    await text.fill('E2E VALUE');
    await text.press('Enter');
    await page.waitForTimeout(500);
    await openView(page, 'SUBMAILLOG', 'Incoming Submission Log');
    await openView(page, 'GENSETTINGS', 'Vexra Server - General Settings');
    await page.waitForSelector('#settings-grid tbody tr');
    assert.equal(await page.inputValue(`#${name}`), 'E2E VALUE');

    // The submission log lists both filed mails.
    await openView(page, 'SUBMAILLOG', 'Incoming Submission Log');
    await page.waitForFunction(() => document.querySelectorAll('[id^=log-grid] tbody tr').length >= 2);

    // The report finds them by Sub ID; a chosen one is remembered by name.
    await openView(page, 'SUBMISSIONREPORT', 'Submission Reports');
    await page.waitForSelector('#report-days option[value="1"]', { state: 'attached' });
    await page.fill('#report-search', 'SUB');
    await page.press('#report-search', 'Enter');
    await page.waitForFunction(() => document.querySelectorAll('#report-results-table tbody tr').length >= 2);
    const listed = await page.locator('#report-results-table tbody tr').count();
    const subId = (await page.textContent('#report-results-table tbody tr:first-child td:first-child')).trim();
    await page.click('#report-results-table tbody tr:first-child td:first-child');
    await page.waitForFunction((s) => document.getElementById('report-current').textContent.startsWith('Sub ID: ' + s), subId);

    // Delete from the toolbar: nothing ticked, GO asks again, the outcome is shown in the window.
    await page.click('#tb-SUB');
    await page.waitForSelector('#removal-window');
    assert.equal(await page.locator('input[name=removal-task]:checked').count(), 0);
    await page.check('#task-DELSUB');
    await page.click('#btnGO');
    await page.waitForSelector('#dialog-backdrop:not([hidden])');
    assert.match(await page.textContent('#dialog-text'), new RegExp(subId.replace(/[/]/g, '\\/')));
    await page.click('#dialog-yes');
    // The removal ends with its own box ("DELETE Operation Complete"), answered on the way.
    await page.waitForTimeout(500);
    await settle(page);
    await page.waitForFunction(() => document.querySelectorAll('#removal-outcomes tr').length > 0, null, { timeout: 30000 });
    if (await page.isVisible('#btnCancel')) await page.click('#btnCancel');
    await page.fill('#report-search', 'SUB');
    await page.press('#report-search', 'Enter');
    await page.waitForFunction((n) => document.querySelectorAll('#report-results-table tbody tr').length === n - 1, listed);

    await page.click('#mnuOptionsHeader');
    await page.click('#mnuOptionsExit');
    assert.equal(await vexra.exited, 0);
  } finally {
    await browser.close();
  }
});
