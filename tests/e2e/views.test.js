// Every view of the console driven in Chromium on one sample installation after a check: each
// test changes something through the page and reads what was stored from the site's database
// files. The tests share one vexra, one browser and one signed-in page, in this order.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { makeSite, startVexra, stopShared, launch, signIn, settle, waitFor, query, path } from './harness.js';

let site;
let browser;
let context;
let page;

const vexraDb = (sql) => query(site, path.join('data', 'Vexra.mdb'), sql);
const mainDb = (sql) => query(site, path.join('data', 'KRVDB.MDB'), sql);
const archiveDb = (sql) => query(site, path.join('data', 'ARCHDB.MDB'), sql);
const text = (selector) => page.textContent(selector);
const shot = (name) => page.screenshot({ path: path.join(process.env.VEXRA_E2E_SHOTS || site, `${name}.png`) });

async function openView(key, caption) {
  // Opening the view already shown renders it afresh: wait until the old box is gone, or the
  // test fills the old one while the new one is loading.
  const before = await page.$('#view > div');
  await page.click('#node-' + key);
  await page.waitForFunction((c) => document.getElementById('caption').textContent === c, caption);
  if (before) await page.waitForFunction((b) => !b.isConnected, before);
}

// Waits for the box of that text, then answers it with the button.
async function answerBox(boxText, button) {
  await page.waitForFunction((t) => !document.getElementById('dialog-backdrop').hidden &&
    document.getElementById('dialog-text').textContent === t, boxText);
  await page.click('#dialog-' + button);
}

const dialogGone = () => page.waitForSelector('#dialog-backdrop', { state: 'hidden' });

// Until the database answers what is wanted.
const stored = (read, want) => waitFor(async () => JSON.stringify(read()) === JSON.stringify(want));

// Holds the page's answers to a call back by `ms`, as a slow server would; the request itself
// reaches the server at once. Answers a function that ends the holding.
async function slowAnswers(call, ms) {
  const url = `**/api/call/${call}`;
  const hold = async (route) => {
    const response = await route.fetch();
    await new Promise((r) => setTimeout(r, ms));
    await route.fulfill({ response });
  };
  await page.route(url, hold);
  return () => page.unroute(url, hold);
}

// Whether the whole of an element lies within the window.
const inWindow = (selector) => page.$eval(selector, (node) => {
  const r = node.getBoundingClientRect();
  return r.height > 0 && r.top >= 0 && r.bottom <= window.innerHeight && r.left >= 0 && r.right <= window.innerWidth;
});

before(async () => {
  site = makeSite(2);
  vexraDb("INSERT INTO TASKLIST (TASKID, SUBID, TaskDateTime, TaskType, TaskSubType) VALUES " +
    "('E2E-1', 'SUBX', '2024-05-01 10:00:00', 'SYNC', ''), ('E2E-2', 'SUBY', '2024-05-02 11:00:00', 'SYNC', '')");
  const vexra = startVexra(site, [], { shared: true });
  browser = await launch();
  context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  page = await context.newPage();
  await signIn(page, await vexra.url);
  await page.click('#mnuActions');
  await page.click('#mnuActionsCheckSubMissions');
  await page.waitForFunction(() => document.getElementById('verbose').textContent.includes('Completed MailBox check'),
    null, { timeout: 60000 });
  await settle(page);
});

after(async () => {
  await browser?.close();
  stopShared();
});

test('general settings: a value too long for its column is refused by name and poisons nothing', async () => {
  await openView('GENSETTINGS', 'Vexra Server - General Settings');
  await page.waitForSelector('#setting-30');
  assert.equal(await text('#banner-title'), 'Vexra Server - General Settings');
  const [[hour]] = vexraDb('SELECT PromptTime FROM GENERALSETTINGS');
  assert.equal(await page.inputValue('#setting-30'), hour);

  await page.fill('#setting-30', '9'.repeat(60));
  await page.press('#setting-30', 'Enter');
  await page.waitForFunction(() => document.getElementById('view-error').textContent !== '');
  assert.equal(await text('#view-error'), 'Prompt Hour takes at most 50 characters; the value given has 60. Nothing was stored.');
  assert.ok(await inWindow('#view-error'), 'the reason is shown where the operator is looking');
  assert.equal(await page.inputValue('#setting-30'), hour, 'the stored value is shown again');

  // Typed back to what is stored, the field saves nothing and the refusal no longer applies.
  let saves = 0;
  const count = (r) => { if (r.url().endsWith('/api/call/settings.save')) saves++; };
  page.on('request', count);
  await page.click('#setting-30');
  await page.press('#setting-30', 'End');
  await page.keyboard.type('5');
  assert.notEqual(await text('#view-error'), '', 'the field does not hold what is stored yet');
  await page.keyboard.press('Backspace');
  await page.waitForFunction(() => document.getElementById('view-error').textContent === '');
  await page.press('#setting-30', 'Enter');
  await page.waitForTimeout(300);
  page.off('request', count);
  assert.equal(saves, 0);

  // The next save of the view goes through, and the refused value went nowhere.
  await page.fill('#setting-21', 'E2E Website');
  await page.press('#setting-21', 'Enter');
  await stored(() => vexraDb('SELECT ConfirmWebsiteName, PromptTime FROM GENERALSETTINGS'), [['E2E Website', hour]]);
  await page.waitForFunction(() => document.getElementById('view-error').textContent === '');
});

test('mailboxes: the profile and address are stored, a bad address refused, the password sealed', async () => {
  await openView('TRACKINGMAILSETTINGS', 'Tracking Mail Settings');
  await page.waitForSelector('#mailbox-1');
  const tracking = (column) => vexraDb(`SELECT ${column} FROM EMAILSETTINGS WHERE MAILTYPE = 'TRACKING'`)[0][0];

  await page.fill('#mailbox-1', 'E2E Profile');
  await page.press('#mailbox-1', 'Enter');
  await answerBox('You will have to restart Vexra Server for these changes to take effect', 'ok');
  await waitFor(() => tracking('EMAILUSERNAME') === 'E2E Profile');

  await dialogGone();
  await page.fill('#mailbox-2', 'nobody.example');
  await page.press('#mailbox-2', 'Enter');
  await answerBox('The mail address you have typed is not valid', 'ok');
  await page.waitForFunction(() => document.getElementById('mailbox-2').value === 'tracking@vexra.example');
  assert.equal(tracking('EMAILADDRESS'), 'tracking@vexra.example');

  await dialogGone();
  await page.click('#mailbox-password-change');
  await page.waitForSelector('#dialog[data-kind=password]');
  await page.fill('#dialog-answer', 'E2E-secret-1');
  await page.click('#dialog-ok');
  await waitFor(() => tracking('EMAILPASSWORD') !== '');
  assert.ok(!tracking('EMAILPASSWORD').includes('E2E-secret-1'), 'stored sealed');
  assert.equal(await text('#mailbox-password'), '****');
});

test('field maps: a cell edit is stored, Remove Entry keeps the submission map, an added row stored at its first edit and removed again', async () => {
  await openView('SUBFIELDMAP', 'Submission Field Mappings');
  await page.waitForSelector('#map-grid-0-1');
  await page.fill('#map-grid-0-1', 'Applicant name');
  await page.press('#map-grid-0-1', 'Enter');
  await stored(() => vexraDb('SELECT FIELDDESC, FIELDNAME FROM SUBMAP WHERE FIELDNO = 0'), [['Applicant name', 'ApplicantName']]);

  // Remove Entry leaves the submission field map as it is; Add Entry after it shows the click was taken.
  const mapRows = await page.locator('#map-grid tbody tr').count();
  const mapStored = vexraDb('SELECT FIELDNO, FIELDDESC FROM SUBMAP ORDER BY FIELDNO');
  let removals = 0;
  const countRemovals = (r) => { if (r.url().endsWith('/api/call/maps.remove')) removals++; };
  page.on('request', countRemovals);
  await page.click('#map-grid tbody tr:nth-child(1) td:first-child');
  assert.equal(await page.getAttribute('#map-grid tbody tr:nth-child(1)', 'class'), 'selected');
  await page.click('#tb-SUB');
  await page.click('#tb-ADD');
  await page.waitForSelector(`#map-grid-${mapRows}-1`);
  page.off('request', countRemovals);
  assert.equal(removals, 0);
  assert.equal(await page.locator('#map-grid tbody tr').count(), mapRows + 1);
  assert.equal(await text('#view-error'), '');
  assert.deepEqual(vexraDb('SELECT FIELDNO, FIELDDESC FROM SUBMAP ORDER BY FIELDNO'), mapStored);

  await openView('ATTACHFIELDMAP', 'Submission Attachment Mappings');
  await page.waitForSelector('#map-grid tbody tr');
  const rows = await page.locator('#map-grid tbody tr').count();
  await page.click('#tb-ADD');
  const added = `#map-grid-${rows}-1`;
  await page.waitForSelector(added);
  assert.deepEqual(vexraDb('SELECT COUNT(*) FROM ATTACHMAP'), [[String(rows)]], 'nothing stored before an edit');
  await page.fill(added, 'E2E DESC');
  await page.press(added, 'Enter');
  await stored(() => vexraDb("SELECT FIELDNO FROM ATTACHMAP WHERE FIELDDESC = 'E2E DESC'"), [[String(rows)]]);
  assert.equal(await page.getAttribute(`#map-grid tbody tr:nth-child(${rows + 1})`, 'class'), 'selected');
  await shot('map-selected');
  await page.click('#tb-SUB');
  await stored(() => vexraDb('SELECT COUNT(*) FROM ATTACHMAP'), [[String(rows)]]);
  await page.waitForFunction((n) => document.querySelectorAll('#map-grid tbody tr').length === n, rows);
});

test('rules: a rule built from its lists is stored and takes effect, then removed', async () => {
  await openView('WORKFLOWSETTINGS', 'Workflow Assignment Rules');
  await page.waitForSelector('#rules-grid tbody tr');
  await page.click('#tb-ADD');
  await page.waitForSelector('#rules-grid-1-1');
  await page.selectOption('#rules-grid-1-1', 'SYS');
  await page.fill('#rules-grid-1-2', 'SUBID');
  await page.press('#rules-grid-1-2', 'Enter');
  await page.selectOption('#rules-grid-1-3', 'CONTAINS');
  await page.fill('#rules-grid-1-4', 'E2E');
  await page.press('#rules-grid-1-4', 'Enter');
  await page.fill('#rules-grid-1-5', 'P1');
  await page.press('#rules-grid-1-5', 'Enter');
  await stored(() => vexraDb('SELECT FIELDFROM, FIELDNAME, OPERATOR, VALUE, PROJECT FROM WORKFLOWRULES WHERE ID = 1'),
    [['SYS', 'SUBID', 'CONTAINS', 'E2E', 'P1']]);
  await page.click('#tb-SUB');
  await stored(() => vexraDb('SELECT ID, PROJECT FROM WORKFLOWRULES'), [['0', 'P1']]);
});

test('rules and field maps: two quick edits of a new row store one row, the one the grid shows', async () => {
  const cases = [
    { key: 'WORKFLOWSETTINGS', caption: 'Workflow Assignment Rules', grid: 'rules-grid', call: 'rules.save',
      edits: [[2, 'FAST1'], [4, 'FAST2']],
      read: () => vexraDb("SELECT ID, FIELDNAME, VALUE FROM WORKFLOWRULES WHERE FIELDNAME = 'FAST1'") },
    { key: 'ATTACHFIELDMAP', caption: 'Submission Attachment Mappings', grid: 'map-grid', call: 'maps.save',
      edits: [[1, 'FAST1'], [2, 'FAST2']],
      read: () => vexraDb("SELECT FIELDNO, FIELDDESC, DVFIELD FROM ATTACHMAP WHERE FIELDDESC = 'FAST1'") },
  ];
  for (const c of cases) {
    await openView(c.key, c.caption);
    await page.waitForSelector(`#${c.grid} tbody tr`);
    const n = await page.locator(`#${c.grid} tbody tr`).count();
    await page.click('#tb-ADD');
    const release = await slowAnswers(c.call, 300);
    for (const [col, value] of c.edits) {
      await page.fill(`#${c.grid}-${n}-${col}`, value);
      await page.press(`#${c.grid}-${n}-${col}`, 'Enter');
    }
    // Both edits are in one row once the second is stored; then nothing else may come.
    await waitFor(() => c.read().some((r) => r[2] === 'FAST2'));
    const no = await page.locator(`#${c.grid} tbody tr:nth-child(${n + 1}) .entry-no`);
    await page.waitForFunction((tr) => tr.dataset.no !== '', await page.$(`#${c.grid} tbody tr:nth-child(${n + 1})`));
    await page.waitForTimeout(400);
    await release();
    assert.deepEqual(c.read(), [[await no.textContent(), 'FAST1', 'FAST2']], c.key);
    assert.equal(await page.locator(`#${c.grid} tbody tr`).count(), n + 1, c.key);
    await page.click(`#${c.grid} tbody tr:nth-child(${n + 1}) .entry-no`);
    await page.click('#tb-SUB');
    await stored(c.read, []);
  }
});

test('templates: a description stored, a file chosen in the dialog, Cancel keeps the file, a user template added and removed', async () => {
  await openView('SUBTEMPLATE', 'Submission Document Template');
  assert.equal(await text('#banner-title'), 'Templates');
  await page.waitForSelector('#template-PAYMENTTEMPLATE-description');
  const payment = (column) => vexraDb(`SELECT ${column} FROM TEMPLATES WHERE TEMPLATETYPE = 'PAYMENTTEMPLATE'`)[0][0];

  await page.fill('#template-PAYMENTTEMPLATE-description', 'E2E Payment');
  await page.press('#template-PAYMENTTEMPLATE-description', 'Enter');
  await waitFor(() => payment('DESCRIPTION') === 'E2E Payment');

  // OK with only the folder in the dialog lists it; Cancel then takes nothing, the stored file
  // name stays.
  const folder = path.join(site, 'templates');
  await page.click('#template-PAYMENTTEMPLATE-browse');
  await page.waitForSelector('#dialog-files li.file');
  await page.fill('#dialog-answer', folder);
  await page.click('#dialog-ok');
  await page.waitForFunction((f) => document.getElementById('dialog-answer').value === f + '/', folder);
  await page.click('#dialog-cancel');
  await dialogGone();
  await page.waitForFunction(() => document.getElementById('template-PAYMENTTEMPLATE-file_name').value === 'payment.htm');
  assert.equal(payment('FILENAME'), 'payment.htm');

  // A file picked in the dialog's list.
  await page.click('#template-PAYMENTTEMPLATE-browse');
  await page.click('#dialog-files li.file:text-is("tracking.htm")');
  await page.click('#dialog-ok');
  await waitFor(() => payment('FILENAME') === 'tracking.htm');
  assert.equal(payment('Path'), folder + '/');
  assert.equal(payment('TEMPLATEFORMAT'), '.htm');

  await page.click('#tb-ADD');
  await page.waitForSelector('#template-TEMPLATE-1-description');
  assert.deepEqual(vexraDb("SELECT DESCRIPTION, TEMPLATEFORMAT FROM TEMPLATES WHERE TEMPLATETYPE = 'TEMPLATE-1'"),
    [['User defined form 1', '.XLS']]);
  await page.click('tr[data-type="TEMPLATE-1"] .template-type');
  await page.click('#tb-SUB');
  await answerBox('Are you sure you wish to delete the entry\r\nTEMPLATE-1', 'yes');
  await answerBox('TEMPLATE-1 Deleted', 'ok');
  await page.waitForSelector('tr[data-type="TEMPLATE-1"]', { state: 'detached' });
  assert.deepEqual(vexraDb("SELECT COUNT(*) FROM TEMPLATES WHERE TEMPLATETYPE = 'TEMPLATE-1'"), [['0']]);
});

test('templates: two quick edits of a row both stay stored', async () => {
  await openView('SUBTEMPLATE', 'Submission Document Template');
  await page.waitForSelector('#template-PAYMENTTEMPLATE-description');
  const release = await slowAnswers('templates.save', 300);
  await page.fill('#template-PAYMENTTEMPLATE-description', 'E2E Fast');
  await page.press('#template-PAYMENTTEMPLATE-description', 'Enter');
  await page.fill('#template-PAYMENTTEMPLATE-doc_map', 'E2E Map');
  await page.press('#template-PAYMENTTEMPLATE-doc_map', 'Enter');
  await page.waitForFunction(() => document.getElementById('template-PAYMENTTEMPLATE-doc_map').value === 'E2E Map');
  await page.waitForTimeout(800);
  await release();
  assert.deepEqual(vexraDb("SELECT DESCRIPTION, DOCMAP FROM TEMPLATES WHERE TEMPLATETYPE = 'PAYMENTTEMPLATE'"),
    [['E2E Fast', 'E2E Map']]);
  assert.equal(await page.inputValue('#template-PAYMENTTEMPLATE-description'), 'E2E Fast');
});

test('templates: a file name typed after Browse, or after a refused save, is stored', async () => {
  await openView('SUBTEMPLATE', 'Submission Document Template');
  await page.waitForSelector('#template-SUBRECTEMPLATE-file_name');
  const receipt = () => vexraDb("SELECT FILENAME FROM TEMPLATES WHERE TEMPLATETYPE = 'SUBRECTEMPLATE'")[0][0];
  const field = '#template-SUBRECTEMPLATE-file_name';
  const earlier = await page.inputValue(field);
  assert.equal(earlier, receipt());
  assert.notEqual(earlier, 'tracking.htm');
  let saves = 0;
  const count = (r) => { if (r.url().endsWith('/api/call/templates.save')) saves++; };
  page.on('request', count);
  try {
    // Browse, another file, OK: stored and shown.
    await page.click('#template-SUBRECTEMPLATE-browse');
    await page.click('#dialog-files li.file:text-is("tracking.htm")');
    await page.click('#dialog-ok');
    await dialogGone();
    await waitFor(() => receipt() === 'tracking.htm');
    await page.waitForFunction((f) => document.querySelector(f).value === 'tracking.htm', field);

    // The earlier name typed in: saved, and the view opened again shows it.
    saves = 0;
    await page.fill(field, earlier);
    await page.press(field, 'Enter');
    await waitFor(() => receipt() === earlier);
    assert.equal(saves, 1);
    await openView('SUBTEMPLATE', 'Submission Document Template');
    await page.waitForSelector(field);
    assert.equal(await page.inputValue(field), earlier);

    // A refused save shows the stored name again; the name before it typed in then is what is
    // stored (nothing sent, the refusal gone), and the one before that is saved.
    await page.fill(field, `${'x'.repeat(300)}.htm`);
    await page.press(field, 'Enter');
    await page.waitForFunction(() => document.getElementById('view-error').textContent !== '');
    assert.match(await text('#view-error'), /^File Name takes at most 255 characters/);
    assert.equal(await page.inputValue(field), earlier, 'the stored name is shown again');
    saves = 0;
    await page.fill(field, earlier);
    await page.press(field, 'Enter');
    await page.waitForFunction(() => document.getElementById('view-error').textContent === '');
    await page.waitForTimeout(300);
    assert.equal(saves, 0);
    await page.fill(field, 'tracking.htm');
    await page.press(field, 'Enter');
    await waitFor(() => receipt() === 'tracking.htm');
    await page.fill(field, earlier);
    await page.press(field, 'Enter');
    await waitFor(() => receipt() === earlier);
    assert.equal(saves, 2);
  } finally {
    page.off('request', count);
  }
  assert.equal(await page.inputValue(field), earlier);
});

// A sub-folder named in windows-1252 beside one in UTF-8 that reads the same: the dialog
// cannot tell which is meant, says so above its listing and keeps it, so another is chosen.
// What the open-file dialog lists.
const listing = () => page.$$eval('#dialog-files li', (items) => items.map((li) => li.textContent));

// Browse on the reject template, into a folder holding two sub-folders that read "dép" (one
// named in windows-1252). Answers that folder and the dialog's refusal of either sub-folder.
async function browseIntoAlike() {
  const alike = path.join(site, 'templates', 'alike');
  fs.mkdirSync(path.join(alike, 'd\u00e9p'), { recursive: true });
  const legacy = Buffer.concat([Buffer.from(alike + '/d'), Buffer.from([0xe9]), Buffer.from('p')]);
  if (!fs.existsSync(legacy)) fs.mkdirSync(legacy);
  await openView('SUBTEMPLATE', 'Submission Document Template');
  await page.waitForSelector('#template-REJECTTEMPLATE-browse');
  await page.click('#template-REJECTTEMPLATE-browse');
  await page.click('#dialog-files li.folder:text-is("alike/")');
  await page.waitForFunction(() => document.getElementById('dialog-answer').value.endsWith('/alike/'));
  const refusal = `The folder ${alike} holds 2 names that read "d\u00e9p": rename all but one of them, then choose ` +
    'again.';
  return { alike, refusal };
}

test('templates: the file dialog keeps its listing when two sub-folders read alike', async () => {
  const { alike, refusal } = await browseIntoAlike();
  const want = ['../', 'd\u00e9p/', 'd\u00e9p/'];
  assert.deepEqual(await listing(), want);
  for (const nth of [0, 1]) {
    await page.locator('#dialog-files li.folder').nth(nth + 1).click();
    await page.waitForFunction((t) => document.getElementById('dialog-files-error')?.textContent === t, refusal);
    assert.deepEqual(await listing(), want, `after clicking entry ${nth + 1}`);
    assert.equal(await page.inputValue('#dialog-answer'), alike + '/');
    const above = await page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect();
      return box('dialog-files-error').bottom <= box('dialog-files').top;
    });
    assert.ok(await page.isVisible('#dialog-files-error') && above, 'the sentence stands above the listing');
  }
  await shot('file-dialog-alike');
  // Up again: the sentence goes, and a file chosen there is taken.
  await page.click('#dialog-files li.folder:text-is("../")');
  await page.waitForSelector('#dialog-files li.file:text-is("approval.htm")');
  assert.ok(await page.isHidden('#dialog-files-error'));
  assert.equal(await text('#dialog-files-error'), '');
  await page.click('#dialog-files li.file:text-is("approval.htm")');
  await page.click('#dialog-ok');
  await dialogGone();
  await stored(() => vexraDb("SELECT FILENAME FROM TEMPLATES WHERE TEMPLATETYPE = 'REJECTTEMPLATE'"),
    [['approval.htm']]);
});

// Holds the open-file dialog's next listing back, as a slow server or a large folder would.
// Answers release(), which lets it go and resolves once it has reached the page.
async function holdNextListing() {
  const files = (url) => url.pathname === '/api/files';
  let letGo;
  const gate = new Promise((resolve) => { letGo = resolve; });
  let arrived;
  const answered = new Promise((resolve) => { arrived = resolve; });
  let held = false;
  const hold = async (route) => {
    if (held) return route.continue();
    held = true;
    const response = await route.fetch();
    await gate;
    await route.fulfill({ response });
    arrived();
  };
  await page.route(files, hold);
  return async () => {
    letGo();
    await answered;
    await page.unroute(files, hold);
  };
}

// Clicking quickly in the dialog: the first folder's listing answers late, after the second's.
// What stays shown is the second folder, with its own sentence or none.
test('templates: only the file dialog\'s latest listing counts', async () => {
  const { alike, refusal } = await browseIntoAlike();
  const cases = [
    { first: 'li.folder:nth-child(2)', second: 'li.folder:text-is("../")', folder: path.join(site, 'templates'),
      said: '' },
    { first: 'li.folder:text-is("../")', second: 'li.folder:nth-child(2)', folder: alike, said: refusal },
  ];
  for (const c of cases) {
    const release = await holdNextListing();
    await page.click(`#dialog-files ${c.first}`);
    await page.click(`#dialog-files ${c.second}`);
    await page.waitForTimeout(600);
    await release();
    await page.waitForTimeout(200);
    assert.equal(await page.inputValue('#dialog-answer'), c.folder + '/', c.first);
    assert.equal(await text('#dialog-files-error'), c.said, c.first);
    assert.equal(await page.isVisible('#dialog-files-error'), c.said !== '', c.first);
    if (c.folder === alike) assert.deepEqual(await listing(), ['../', 'd\u00e9p/', 'd\u00e9p/']);
    else assert.ok((await listing()).includes('approval.htm'), c.first);
    if (c.folder !== alike) await page.click('#dialog-files li.folder:text-is("alike/")');
    await page.waitForFunction(() => document.getElementById('dialog-answer').value.endsWith('/alike/'));
  }
  await page.click('#dialog-cancel');
  await dialogGone();
});

// The row's file name is stored without white space at its ends, and an input field drops line
// breaks: a file so named would be stored under a name of no file (or of another file).
test('templates: a file whose name has white space at an end or a line break is refused', async () => {
  const odd = path.join(site, 'templates', 'odd');
  fs.mkdirSync(odd, { recursive: true });
  for (const name of [' lead.htm', 'trail.htm ', 'trail.htm', 'line\nbreak.htm', 'tab.htm\t']) {
    fs.writeFileSync(path.join(odd, name), '<html/>');
  }
  await openView('SUBTEMPLATE', 'Submission Document Template');
  await page.waitForSelector('#template-TRACKTEMPLATE-browse');
  const tracking = () => vexraDb("SELECT FILENAME, Path FROM TEMPLATES WHERE TEMPLATETYPE = 'TRACKTEMPLATE'");
  const before = tracking();
  for (const name of [' lead.htm', 'trail.htm ', 'line\nbreak.htm', 'tab.htm\t']) {
    await page.click('#template-TRACKTEMPLATE-browse');
    await page.click('#dialog-files li.folder:text-is("odd/")');
    await page.waitForFunction(() => document.getElementById('dialog-answer').value.endsWith('/odd/'));
    await page.$$eval('#dialog-files li.file', (items, n) => items.find((li) => li.textContent === n).click(), name);
    await page.click('#dialog-ok');
    await dialogGone();
    await page.waitForFunction(() => document.getElementById('view-error').textContent !== '');
    assert.equal(await text('#view-error'), `The name of the file "${name}" in ${odd} begins or ends with white ` +
      'space or holds a line break, so it cannot be stored as it is: rename the file, then choose it again.');
    assert.deepEqual(tracking(), before, JSON.stringify(name));
  }
  // The plain name beside them is taken.
  await page.click('#template-TRACKTEMPLATE-browse');
  await page.click('#dialog-files li.folder:text-is("odd/")');
  await page.click('#dialog-files li.file:text-is("trail.htm")');
  await page.click('#dialog-ok');
  await stored(tracking, [['trail.htm', odd + '/']]);
  assert.equal(await text('#view-error'), '');
});

test('templates: a Select Map typed with white space around it is stored without it', async () => {
  await openView('SUBTEMPLATE', 'Submission Document Template');
  const field = '#template-PAYMENTTEMPLATE-doc_map';
  await page.waitForSelector(field);
  await page.fill(field, '  HouseholderApplicationForm2  ');
  await page.press(field, 'Enter');
  await stored(() => vexraDb("SELECT DOCMAP FROM TEMPLATES WHERE TEMPLATETYPE = 'PAYMENTTEMPLATE'"),
    [['HouseholderApplicationForm2']]);
  await page.waitForFunction((f) => document.querySelector(f).value === 'HouseholderApplicationForm2', field);
});

// The sentence above the open-file dialog's listing; null when none is shown.
const said = () => page.$eval('#dialog-files-error', (p) => (p.hidden ? null : p.textContent));

// Adds a user template in the templates view and answers its key. Its Path is the server
// folder's BORDERS, which a new installation lacks.
async function addUserTemplate() {
  await openView('SUBTEMPLATE', 'Submission Document Template');
  await page.waitForSelector('#template-SUBTEMPLATE-browse');
  const types = () => page.$$eval('#templates-grid tbody tr', (trs) => trs.map((tr) => tr.dataset.type));
  const earlier = await types();
  await page.click('#tb-ADD');
  await page.waitForFunction((n) => document.querySelectorAll('#templates-grid tbody tr').length === n + 1,
    earlier.length);
  return (await types()).find((t) => !earlier.includes(t));
}

async function removeUserTemplate(key) {
  await page.click(`tr[data-type="${key}"] .template-type`);
  await page.click('#tb-SUB');
  await answerBox(`Are you sure you wish to delete the entry\r\n${key}`, 'yes');
  await answerBox(`${key} Deleted`, 'ok');
}

test('templates: the file dialog lists the nearest folder above one it cannot list, and opens a folder on Enter or OK',
  async () => {
    const central = path.join(site, 'central');
    fs.writeFileSync(path.join(central, 'form.xls'), 'x');
    const key = await addUserTemplate();
    assert.equal(await text(`#template-${key}-path`), `${central}/BORDERS/`);
    const cannot = `cannot read the folder ${central}/BORDERS: No such file or directory`;

    await page.click(`#template-${key}-browse`);
    await page.waitForSelector('#dialog-files li.file:text-is("form.xls")');
    assert.equal(await said(), cannot);
    assert.equal(await page.inputValue('#dialog-answer'), central + '/');
    assert.equal((await listing())[0], '../');
    await shot('file-dialog-nearest-above');

    // A folder typed in, then Enter; the same with OK; with or without its last separator.
    const templates = path.join(site, 'templates');
    for (const [typed, how] of [[templates, 'Enter'], [central + '/', 'OK'], [templates + '/', 'Enter'],
      [central, 'OK']]) {
      await page.fill('#dialog-answer', typed);
      if (how === 'Enter') await page.press('#dialog-answer', 'Enter');
      else await page.click('#dialog-ok');
      const folder = typed.replace(/\/$/, '');
      await page.waitForFunction((f) => document.getElementById('dialog-answer').value === f + '/', folder);
      assert.equal(await said(), null, typed);
      assert.ok(await page.isVisible('#dialog-backdrop'), typed);
    }
    // A folder that cannot be listed, typed in: the one above, with the sentence; a file picked
    // there takes the sentence away.
    await page.fill('#dialog-answer', `${central}/BORDERS/`);
    await page.press('#dialog-answer', 'Enter');
    await page.waitForFunction((t) => document.getElementById('dialog-files-error').textContent === t, cannot);
    assert.equal(await page.inputValue('#dialog-answer'), central + '/');
    await page.click('#dialog-files li.file:text-is("form.xls")');
    assert.equal(await said(), null);
    await page.click('#dialog-ok');
    await dialogGone();
    await stored(() => vexraDb(`SELECT FILENAME, Path FROM TEMPLATES WHERE TEMPLATETYPE = '${key}'`),
      [['form.xls', central + '/']]);
    await removeUserTemplate(key);
  });

// Folders for names typed in the open-file dialog: templates/typed/ holds sheet.xls, a file
// whose name ends in a blank and the folder inner/, which holds deep.xls.
function typedFolders() {
  const templates = path.join(site, 'templates');
  const typed = path.join(templates, 'typed');
  const inner = path.join(typed, 'inner');
  fs.mkdirSync(inner, { recursive: true });
  for (const file of [path.join(typed, 'sheet.xls'), path.join(typed, 'pad.xls '), path.join(inner, 'deep.xls')]) {
    fs.writeFileSync(file, 'x');
  }
  return { templates, typed, inner };
}

// Types into the open-file dialog's answer field and gives Enter or OK; a `listed` folder is
// then shown (the dialog stays, no sentence), a `stored` [file name, Path] is the row's.
async function typeInDialog(c, row) {
  await page.fill('#dialog-answer', c.typed);
  if (c.how === 'OK') await page.click('#dialog-ok');
  else await page.press('#dialog-answer', 'Enter');
  const what = JSON.stringify(c.typed);
  if (c.listed) {
    await page.waitForFunction((f) => document.getElementById('dialog-answer').value === f + '/', c.listed);
    assert.equal(await said(), null, what);
    assert.ok(await page.isVisible('#dialog-backdrop'), what);
  } else {
    await dialogGone();
    await stored(row, [c.stored]);
  }
}

// Browse on the row; resolves once the dialog lists `folder`.
async function browseFrom(key, folder) {
  await page.click(`#template-${key}-browse`);
  await page.waitForFunction((f) => !document.getElementById('dialog-backdrop').hidden &&
    document.getElementById('dialog-answer').value === f + '/', folder);
}

const templateRow = (key) => () => vexraDb(`SELECT FILENAME, Path FROM TEMPLATES WHERE TEMPLATETYPE = '${key}'`);

// A name typed without a leading "/" is taken from the folder the dialog lists, not from the
// server's working folder; so is one of a file not made yet.
test('templates: a name typed in the file dialog is taken from the folder it lists', async () => {
  const { templates, typed, inner } = typedFolders();
  const key = await addUserTemplate();
  const row = templateRow(key);
  await browseFrom(key, path.join(site, 'central'));
  for (const c of [
    { typed: '../templates/', listed: templates },
    { typed: 'SUBFORM.XLS', stored: ['SUBFORM.XLS', templates + '/'] },
    { typed: 'typed', how: 'OK', listed: typed },
    { typed: 'inner/deep.xls', stored: ['deep.xls', inner + '/'] },
    { typed: 'new.xls', how: 'OK', stored: ['new.xls', inner + '/'] },
    { typed: '../sheet.xls', stored: ['sheet.xls', typed + '/'] },
  ]) {
    if (await page.isHidden('#dialog-backdrop')) await browseFrom(key, row()[0][1].replace(/\/$/, ''));
    await typeInDialog(c, row);
  }
  await removeUserTemplate(key);
});

test('templates: a folder typed in the file dialog with white space around it is listed without it', async () => {
  const { templates, typed, inner } = typedFolders();
  const key = await addUserTemplate();
  await browseFrom(key, path.join(site, 'central'));
  for (const c of [
    { typed: `  ${typed}  `, listed: typed },
    { typed: ` ${templates}/\t`, how: 'OK', listed: templates },
    { typed: '  typed/ ', listed: typed },
    { typed: '\tinner ', how: 'OK', listed: inner },
    // A file name so typed is the file's.
    { typed: ' deep.xls ', stored: ['deep.xls', inner + '/'] },
  ]) {
    await typeInDialog(c, templateRow(key));
  }
  await removeUserTemplate(key);
});

// The operator types while a listing is on its way: the listing, when it comes, shows but
// leaves the answer field as typed. A click in the list is no typing: its folder fills the field.
test('templates: what is typed in the file dialog stays when a listing arrives', async () => {
  const { templates, typed, inner } = typedFolders();
  const key = await addUserTemplate();
  await browseFrom(key, path.join(site, 'central'));
  await typeInDialog({ typed: templates, listed: templates });
  await page.fill('#dialog-answer', 'half typed');
  await page.click('#dialog-files li.folder:text-is("typed/")');
  await page.waitForFunction((f) => document.getElementById('dialog-answer').value === f + '/', typed);
  await page.click('#dialog-files li.folder:text-is("../")');
  await page.waitForFunction((f) => document.getElementById('dialog-answer').value === f + '/', templates);

  const release = await holdNextListing();
  await page.click('#dialog-files li.folder:text-is("typed/")');
  await page.focus('#dialog-answer');
  await page.keyboard.press('Control+A');
  const answer = `${inner}/deep.xls`;
  const half = answer.length >> 1;
  await page.keyboard.type(answer.slice(0, half));
  await release();
  await page.waitForSelector('#dialog-files li.file:text-is("sheet.xls")');
  assert.equal(await page.inputValue('#dialog-answer'), answer.slice(0, half));
  await page.keyboard.type(answer.slice(half));
  await page.keyboard.press('Enter');
  await dialogGone();
  await stored(templateRow(key), [['deep.xls', inner + '/']]);
  await removeUserTemplate(key);
});

// A double click on "…" asks for one file; after each outcome (a file, Cancel, a refusal) the
// next click asks again.
test('templates: a second click on "…" while its dialog is open does nothing', async () => {
  const { typed } = typedFolders();
  const key = await addUserTemplate();
  const row = templateRow(key);
  let browses = 0;
  const count = (r) => { if (r.url().endsWith('/api/call/templates.browse')) browses++; };
  page.on('request', count);
  try {
    const browse = `#template-${key}-browse`;
    await page.dblclick(browse);
    await page.waitForSelector('#dialog-backdrop', { state: 'visible' });
    await typeInDialog({ typed, listed: typed });
    await page.click('#dialog-files li.file:text-is("sheet.xls")');
    await page.click('#dialog-ok');
    await dialogGone();
    await stored(row, [['sheet.xls', typed + '/']]);
    assert.equal(browses, 1);
    await page.waitForTimeout(500);
    assert.ok(await page.isHidden('#dialog-backdrop'), 'no second dialog');

    await browseFrom(key, typed);
    await page.click('#dialog-cancel');
    await dialogGone();
    await browseFrom(key, typed);
    await page.fill('#dialog-answer', 'pad.xls ');
    await page.click('#dialog-ok');
    await page.waitForFunction(() => document.getElementById('view-error').textContent
      .startsWith('The name of the file "pad.xls "'));
    await browseFrom(key, typed);
    await page.click('#dialog-cancel');
    await dialogGone();
    assert.equal(browses, 4);
    assert.deepEqual(row(), [['sheet.xls', typed + '/']]);
  } finally {
    page.off('request', count);
  }
  await removeUserTemplate(key);
});

// "..." of two rows: the second click, before the first row's dialog shows or while it is
// open, opens nothing; the first pick is saved when its dialog is answered.
test('templates: while one row\'s file dialog is on its way or open, no "…" opens another', async () => {
  const { typed } = typedFolders();
  const key = await addUserTemplate();
  const row = templateRow(key);
  const others = () => vexraDb(`SELECT TEMPLATETYPE, FILENAME, Path FROM TEMPLATES WHERE TEMPLATETYPE <> '${key}'
    ORDER BY TEMPLATETYPE`);
  const before = others();
  let browses = 0;
  const count = (r) => { if (r.url().endsWith('/api/call/templates.browse')) browses++; };
  page.on('request', count);
  const click = (ids) => page.evaluate((all) => all.forEach((id) => document.getElementById(id).click()), ids);
  try {
    await click([`template-${key}-browse`, 'template-SUBRECTEMPLATE-browse']);
    await page.waitForSelector('#dialog-backdrop', { state: 'visible' });
    await click(['template-SUBTEMPLATE-browse', 'template-SUBRECTEMPLATE-browse']);
    await typeInDialog({ typed, listed: typed });
    await page.click('#dialog-files li.file:text-is("sheet.xls")');
    await page.click('#dialog-ok');
    await dialogGone();
    await stored(row, [['sheet.xls', typed + '/']]);
    await page.waitForTimeout(500);
    assert.ok(await page.isHidden('#dialog-backdrop'), 'no second dialog');
    assert.equal(browses, 1);
    assert.deepEqual(others(), before);

    // Answered, it lets another row's "..." open its own.
    await page.click('#template-SUBRECTEMPLATE-browse');
    await page.waitForSelector('#dialog-backdrop', { state: 'visible' });
    await page.click('#dialog-cancel');
    await dialogGone();
    assert.equal(browses, 2);
  } finally {
    page.off('request', count);
  }
  await removeUserTemplate(key);
});

// F5 while the dialog is open: the page comes back signed in and the server, still waiting,
// shows the same dialog again; its answer is stored in its row, which the view then shows, and
// the row's "..." opens a new dialog as before.
test('templates: a file dialog shown again after a reload stores its answer in its row', async () => {
  const { typed, inner } = typedFolders();
  const key = await addUserTemplate();
  const row = templateRow(key);
  const central = path.join(site, 'central');
  await browseFrom(key, central);
  await page.reload();
  await page.waitForSelector('#shell:not([hidden])');
  await page.waitForFunction((f) => !document.getElementById('dialog-backdrop').hidden &&
    document.getElementById('dialog-answer').value === f + '/', central);
  await typeInDialog({ typed, listed: typed });
  await page.click('#dialog-files li.file:text-is("sheet.xls")');
  await page.click('#dialog-ok');
  await dialogGone();
  await stored(row, [['sheet.xls', typed + '/']]);

  await settle(page);
  await openView('SUBTEMPLATE', 'Submission Document Template');
  const field = `#template-${key}-file_name`;
  await page.waitForFunction((f) => document.querySelector(f)?.value === 'sheet.xls', field);
  assert.equal(await text(`#template-${key}-path`), typed + '/');
  await browseFrom(key, typed);
  await typeInDialog({ typed: 'inner/deep.xls', stored: ['deep.xls', inner + '/'] }, row);
  await page.waitForFunction((f) => document.querySelector(f).value === 'deep.xls', field);
  await removeUserTemplate(key);
});

// "..." clicked while edits of its row are still being stored: they go first, and the file
// then chosen is what the row keeps and shows.
test('templates: a file chosen while edits of its row are being stored is what the row keeps', async () => {
  const { typed } = typedFolders();
  const key = await addUserTemplate();
  const row = templateRow(key);
  const calls = /\/api\/call\/templates\.(save|browse)$/;
  let answered = 0;
  const count = (r) => { if (calls.test(r.url())) answered++; };
  page.on('response', count);
  const release = await slowAnswers('templates.save', 500);
  try {
    for (const [part, value] of [['description', 'E2E Slow'], ['file_name', 'typed.xls']]) {
      await page.fill(`#template-${key}-${part}`, value);
      await page.press(`#template-${key}-${part}`, 'Enter');
    }
    await page.click(`#template-${key}-browse`);
    await page.waitForSelector('#dialog-backdrop', { state: 'visible' });
    await typeInDialog({ typed, listed: typed });
    await page.click('#dialog-files li.file:text-is("sheet.xls")');
    await page.click('#dialog-ok');
    await dialogGone();
    await waitFor(() => answered === 3);
  } finally {
    await release();
    page.off('response', count);
  }
  assert.deepEqual(row(), [['sheet.xls', typed + '/']]);
  assert.equal(await page.inputValue(`#template-${key}-file_name`), 'sheet.xls');
  assert.equal(await page.inputValue(`#template-${key}-description`), 'E2E Slow');
  await removeUserTemplate(key);
});

test('tasks: the selected task is marked and Remove Entry deletes that one', async () => {
  await openView('MANUALTASKS', 'Manual Task List');
  assert.equal(await text('#banner-title'), 'Manual Task List');
  await page.waitForFunction(() => document.querySelectorAll('#tasks-grid-table tbody tr').length === 2);
  await page.click('#tasks-grid-table tbody tr:nth-child(2) td:first-child');
  assert.equal(await page.getAttribute('#tasks-grid-table tbody tr:nth-child(2)', 'aria-selected'), 'true');
  assert.equal(await page.getAttribute('#tasks-grid-table tbody tr:nth-child(1)', 'aria-selected'), 'false');
  await shot('task-selected');
  await page.click('#tb-SUB');
  await answerBox('Are you sure you would like to delete task :E2E-2', 'yes');
  await answerBox('Task :E2E-2 Deleted', 'ok');
  await page.waitForFunction(() => document.querySelectorAll('#tasks-grid-table tbody tr').length === 1);
  assert.deepEqual(vexraDb('SELECT TASKID FROM TASKLIST'), [['E2E-1']]);
});

test('logs: a clicked row is marked, the banner is what each view sets, the status bar shows the last status line', async () => {
  assert.notEqual(await text('#cell-1'), '');
  await openView('SUBMAILLOG', 'Incoming Submission Log');
  assert.equal(await text('#banner-title'), 'Incoming Submission Log');
  await page.waitForFunction(() => document.querySelectorAll('#log-grid-table tbody tr').length >= 2);
  await page.click('#log-grid-table tbody tr:nth-child(2) td:nth-child(3)');
  assert.equal(await page.getAttribute('#log-grid-table tbody tr:nth-child(2)', 'class'), 'selected');
  // The wide log scrolls inside its pane: the page itself never gets wider than the window.
  await page.setViewportSize({ width: 800, height: 800 });
  const widths = await page.evaluate(() => ({ page: document.documentElement.scrollWidth, window: innerWidth,
    table: document.getElementById('log-grid-table').scrollWidth, tree: document.getElementById('tree').offsetWidth }));
  await shot('log-narrow');
  await page.setViewportSize({ width: 1280, height: 800 });
  assert.ok(widths.table > widths.window - widths.tree, 'the log is wider than its pane');
  assert.ok(widths.page <= widths.window, JSON.stringify(widths));
  await openView('ERRORLOG', 'Error Log');
  assert.equal(await text('#banner-title'), 'Incoming Submission Log', 'the error log leaves the banner');
});

test('report: the days list, a search on every loss of focus, a marked selection and the archive window', async () => {
  await openView('SUBMISSIONREPORT', 'Submission Reports');
  assert.equal(await text('#banner-title'), 'Submission Reports');
  await page.waitForSelector('#report-days option[value="1"]', { state: 'attached' });
  const logged = vexraDb('SELECT SUBID FROM SUBMISSIONLOG').length;
  await page.selectOption('#report-days', '1');
  await page.waitForFunction((n) => document.querySelectorAll('#report-results-table tbody tr').length === n, logged);

  let finds = 0;
  page.on('request', (r) => { if (r.url().endsWith('/api/call/report.find')) finds++; });
  await page.fill('#report-search', 'SUB');
  await page.press('#report-search', 'Enter');
  await waitFor(() => finds === 1);
  await page.click('#caption');  // leaving the box lists again, with the text unchanged
  await waitFor(() => finds === 2);
  await page.click('#report-search');
  await page.click('#caption');
  await waitFor(() => finds === 3);

  // A click on the From cell selects the row for the toolbar; the logs below stay as they were,
  // every submission's, and the line above them names none.
  const row = '#report-results-table tbody tr:nth-child(2)';
  const subId = (await text(`${row} td:first-child`)).trim();
  const other = (await text('#report-results-table tbody tr:nth-child(1) td:first-child')).trim();
  await page.click('#report-tab-0');
  const allAttachments = Number(vexraDb('SELECT COUNT(*) FROM ATTACHLOG')[0][0]);
  await page.waitForFunction((n) => document.querySelectorAll('#report-info-table tbody tr').length === n, allAttachments);
  await page.click(`${row} td:nth-child(3)`);
  assert.equal(await page.getAttribute(row, 'aria-selected'), 'true');
  await page.waitForTimeout(300);
  assert.match(await text('#report-current'), /^No submission chosen/);
  assert.equal(await page.locator('#report-info-table tbody tr').count(), allAttachments);
  // A click on another row's Sub ID shows its logs and names it; the From click's row stays the
  // toolbar's.
  await page.click('#report-results-table tbody tr:nth-child(1) td:first-child');
  await page.waitForFunction((s) => document.getElementById('report-current').textContent.startsWith('Sub ID: ' + s), other);
  const otherAttachments = Number(vexraDb(`SELECT COUNT(*) FROM ATTACHLOG WHERE SUBID = '${other}'`)[0][0]);
  await page.waitForFunction((n) => document.querySelectorAll('#report-info-table tbody tr').length === n, otherAttachments);
  await page.click(`${row} td:nth-child(3)`);
  await page.waitForTimeout(300);
  assert.ok((await text('#report-current')).startsWith('Sub ID: ' + other), 'the line names what the pages show');

  const attachments = () => vexraDb(`SELECT COUNT(*) FROM ATTACHLOG WHERE SUBID = '${subId}'`)[0][0];
  assert.notEqual(attachments(), '0');
  await page.click('#tb-ARCHIVE');
  await page.waitForSelector('#removal-window');
  assert.equal(await page.inputValue('#txtMode'), 'ARCHIVE');
  assert.equal(await page.inputValue('#txtSubNo'), subId);
  assert.ok(await page.evaluate(() => document.getElementById('shell').inert), 'the console behind is modal');
  const box = await page.locator('#removal-window .modal').boundingBox();
  assert.ok(box.y >= 0 && box.y + box.height <= 800 && box.x >= 0 && box.x + box.width <= 1280, 'in view');
  await shot('archive-window');
  await page.check('#task-DELATT');
  await page.check('#task-ARCHIVEORIGINALDOC');
  await page.click('#btnGO');
  await answerBox(`You are about to ARCHIVE submission ${subId}.\nThis cannot be undone. Do you wish to go on ?`, 'yes');
  await answerBox('ARCHIVE Operation Complete', 'ok');
  await page.waitForFunction(() => document.querySelectorAll('#removal-outcomes tr.ok').length === 2);
  assert.equal(attachments(), '0');
  assert.deepEqual(vexraDb(`SELECT COUNT(*) FROM SUBMISSIONLOG WHERE SUBID = '${subId}'`), [['1']], 'not ticked');
  assert.deepEqual(mainDb(`SELECT COUNT(*) FROM NEWMAIN WHERE DWGNO = '${subId}/A'`), [['0']]);
  assert.deepEqual(archiveDb(`SELECT COUNT(*) FROM NEWMAIN WHERE DWGNO = '${subId}/A'`), [['1']]);
  await page.click('#btnCancel');
  await page.waitForSelector('#removal-window', { state: 'detached' });
  assert.ok(!(await page.evaluate(() => document.getElementById('shell').inert)));
});

test('report: a submission removed through the window leaves the list', async () => {
  await openView('SUBMISSIONREPORT', 'Submission Reports');
  await page.waitForSelector('#report-days option[value="1"]', { state: 'attached' });
  await page.fill('#report-search', 'SUB');
  await page.press('#report-search', 'Enter');
  await page.waitForFunction(() => document.querySelectorAll('#report-results-table tbody tr').length >= 2);
  const listed = await page.locator('#report-results-table tbody tr').count();
  const subId = (await text('#report-results-table tbody tr:first-child td:first-child')).trim();
  await page.click('#report-results-table tbody tr:first-child td:first-child');
  await page.waitForFunction((s) => document.getElementById('report-current').textContent.startsWith('Sub ID: ' + s), subId);

  await page.click('#tb-SUB');
  await page.waitForSelector('#removal-window');
  assert.equal(await page.locator('input[name=removal-task]:checked').count(), 0);
  await page.check('#task-DELSUB');
  await page.click('#btnGO');
  await answerBox(`You are about to DELETE submission ${subId}.\nThis cannot be undone. Do you wish to go on ?`, 'yes');
  await answerBox('DELETE Operation Complete', 'ok');
  await page.waitForFunction(() => document.querySelectorAll('#removal-outcomes tr').length > 0);
  assert.deepEqual(vexraDb(`SELECT COUNT(*) FROM SUBMISSIONLOG WHERE SUBID = '${subId}'`), [['0']]);
  await page.keyboard.press('Escape');  // the window closes as with Cancel
  await page.waitForSelector('#removal-window', { state: 'detached' });
  await page.fill('#report-search', 'SUB');
  await page.press('#report-search', 'Enter');
  await page.waitForFunction((n) => document.querySelectorAll('#report-results-table tbody tr').length === n - 1, listed);
});

test('verbose: Save List writes the rows to a file of the server folder and names it', async () => {
  await page.click('#verbose-save');
  await page.waitForFunction(() => !document.getElementById('dialog-backdrop').hidden &&
    document.getElementById('dialog-text').textContent.startsWith('File saved as '));
  const file = (await text('#dialog-text')).slice('File saved as '.length);
  await page.click('#dialog-ok');
  await dialogGone();
  assert.match(path.basename(file), /^VEXRA-REPORT\d\d-\d\d-\d\d\.TXT$/);
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  assert.ok(lines.some((l) => /^\d\d:\d\d:\d\d,.*Completed MailBox check/.test(l)), lines.slice(0, 5).join('\n'));
});

test('a view opened while a job runs names the job by its menu caption', async () => {
  await page.click('#mnuActions');
  await page.click('#mnuActionsClearTasks');
  await page.waitForFunction(() => document.getElementById('dialog-text').textContent === 'Are you sure you wish to delete all tasks');
  const refused = await page.evaluate(async () => {
    const { csrf } = (await (await fetch('/api/session')).json()).result;
    const res = await fetch('/api/call/settings.load', { method: 'POST', body: '{}',
      headers: { 'Content-Type': 'application/json', 'X-CSRF-Token': csrf } });
    return (await res.json()).error;
  });
  assert.equal(refused, 'Vexra Server is busy: Clear All Manual Tasks is running');
  // The report opened meanwhile says why it is empty, with no pager under a table not drawn.
  await page.dispatchEvent('#node-SUBMISSIONREPORT', 'click');
  await page.waitForFunction(() => document.getElementById('report-error')?.textContent.includes('is busy'));
  assert.equal(await page.locator('.grid-pager:visible').count(), 0);
  await page.click('#dialog-no');
  await dialogGone();
  assert.deepEqual(vexraDb('SELECT TASKID FROM TASKLIST'), [['E2E-1']]);
});

test('a page that stops asking is taken over from another browser, and then says its session has ended', async () => {
  const url = page.url();
  const second = await browser.newContext();
  try {
    const other = await second.newPage();
    await other.goto(url);
    await other.waitForFunction(() =>
      document.getElementById('signin-message').textContent.startsWith('Vexra Server is signed in from another page'));
    assert.ok(await other.isDisabled('#signin-ok'));
    // The signed-in page's requests go nowhere for a while, as a page asleep or cut off: after
    // about 10 s the other browser is offered the sign-in, and takes the console over.
    const cutOff = (route) => route.abort();
    await page.route('**/api/**', cutOff);
    await other.waitForFunction(() => !document.getElementById('signin-ok').disabled, null, { timeout: 30000 });
    await other.fill('#password', 'manager');
    await other.click('#signin-ok');
    await other.waitForSelector('#shell:not([hidden])');
    // Back in reach, the first page learns that its session has ended, and how to get back in.
    await page.unroute('**/api/**', cutOff);
    await page.waitForSelector('#ended:not([hidden])');
    assert.match(await text('#ended-text'), /session has ended/);
    assert.match(await text('#ended-text'), /reload this page to sign in again/);
    // Reloaded while the other page is open, it waits.
    await page.reload();
    await page.waitForFunction(() =>
      document.getElementById('signin-message').textContent.startsWith('Vexra Server is signed in from another page'));
    assert.ok(await page.isDisabled('#signin-ok'));
  } finally {
    await second.close();
  }
});
