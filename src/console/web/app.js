// The console's shell: sign-in, the tree and its views, menus, toolbar, status bar, verbose
// list and the work thread's dialogs. Views are ES modules under views/ (render(el, ctx)).
import { showDialog, closeAllModals } from './dialogs.js';

const $ = (id) => document.getElementById(id);
let csrf = '';
let shell = null;
let toolbarHandler = null;
let polling = null;

async function request(method, path, body, signal) {
  const headers = { 'Content-Type': 'application/json' };
  if (csrf) headers['X-CSRF-Token'] = csrf;
  const res = await fetch(path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body),
    credentials: 'same-origin', signal });
  let data = null;
  try { data = await res.json(); } catch { data = { ok: false, error: `HTTP ${res.status}` }; }
  // The run has ended on its own (a start-up that failed after the sign-in); the answer says why.
  if (res.status === 410) ended(data.error);
  if (!data.ok) {
    const e = new Error(data.error || `HTTP ${res.status}`);
    e.status = res.status;
    e.busy = data.busy === true;  // refused because a job runs
    throw e;
  }
  return data.result;
}
const get = (path) => request('GET', path);
const post = (path, body) => request('POST', path, body ?? {});

// The views' calls go one after the other: the server runs one at a time and refuses a second
// as busy, so an edit made while the last one is still being stored waits its turn instead.
let lastCall = Promise.resolve();
function callInTurn(name, args) {
  const run = lastCall.then(() => post('/api/call/' + name, args ?? {}));
  lastCall = run.catch(() => {});
  return run;
}

function show(section) {
  for (const id of ['signin', 'shell', 'ended']) $(id).hidden = id !== section;
}

function ended(text) {
  clearInterval(polling);
  showDialog(null);
  closeAllModals();
  $('ended-text').textContent = text || 'Vexra Server has ended.';
  show('ended');
}

// A page whose session has ended (another page signed in after this one had stopped asking,
// or the cookie went) stops; a reload offers the sign-in again once no other page is open.
const SESSION_ENDED = 'Your console session has ended: Vexra Server was signed in from another page while this one ' +
  'was closed or not asking, or this browser\'s cookies were cleared. Vexra Server is still running: reload this ' +
  'page to sign in again.';

// Once the run has signed in, its sign-in window never opens again; a new page may sign in
// with the MANAGER password in place of a page that has gone (it has asked nothing for about
// 10 seconds), which ends that page's session.
const IN_USE = 'Vexra Server is signed in from another page that is still open. This page offers the sign-in ' +
  'once that one has been closed for about 10 seconds.';
const TAKE_OVER = 'The page signed in to Vexra Server has gone. Sign in to take its place: its session ends, ' +
  'and whatever Vexra Server is asking shows here.';

// --- Sign-in ---

let signinShownFor = null;

function pollSignIn() {
  return poll('/api/signin', showSignIn, () => {});
}

let takeOverShown = null;  // what the sign-in after the run's own shows: 'in-use' or 'open'

// The sign-in after the run's own: no Cancel (it would end nothing) and no other data set.
function showTakeOver(s) {
  showDialog(null);
  $('signin-cancel').disabled = true;
  $('signin-cancel').hidden = true;
  $('dataset').disabled = true;
  const mode = s.take_over ? 'open' : 'in-use';
  if (mode === takeOverShown) {
    if (mode === 'open') $('signin-ok').disabled = false;
    return;
  }
  takeOverShown = mode;
  if (mode === 'in-use') {
    $('signin-message').textContent = IN_USE;
    $('signin-ok').disabled = true;
    return;
  }
  const o = document.createElement('option');
  o.value = o.textContent = s.data_set;
  $('dataset').replaceChildren(o);
  $('username').value = s.user;
  $('signin-message').textContent = TAKE_OVER;
  $('signin-ok').disabled = false;
  $('password').focus();
}

function showSignIn(s) {
  if ($('signin').hidden || csrf) return;  // signed in meanwhile
  if (!s.open && s.signed_in) return showTakeOver(s);
  if (!s.open) {
    $('signin-message').textContent = 'Waiting for Vexra Server…';
    $('signin-ok').disabled = true;
    return;
  }
  $('signin-ok').disabled = false;
  const key = JSON.stringify([s.data_sets, s.data_set]);
  if (key !== signinShownFor) {
    signinShownFor = key;
    const list = $('dataset');
    list.replaceChildren();
    const names = s.data_sets.includes(s.data_set) || !s.data_set ? s.data_sets : [s.data_set, ...s.data_sets];
    for (const name of names) {
      const o = document.createElement('option');
      o.value = o.textContent = name;
      list.append(o);
    }
    list.value = s.data_set;
    $('username').value = s.user;
    if ($('signin-message').textContent.startsWith('Waiting')) $('signin-message').textContent = '';
  }
  showDialog(s.dialog || null, (body) => post('/api/signin/answer', body).then(() => true, () => false));
}

function startSignIn() {
  show('signin');
  clearInterval(polling);
  answered();
  pollSignIn();
  polling = setInterval(pollSignIn, 1000);
  $('password').focus();
}

$('signin-form').addEventListener('submit', async (ev) => {
  ev.preventDefault();
  $('signin-ok').disabled = true;
  try {
    const r = await post('/api/signin', { password: $('password').value, data_set: $('dataset').value });
    $('password').value = '';
    csrf = r.csrf;
    startShell();
  } catch (e) {
    $('signin-message').textContent = e.message;
    $('password').select();
    $('signin-ok').disabled = false;
  }
});

// Escape cancels the sign-in as the Cancel button does (a dialog open over it takes its own
// Escape first).
document.addEventListener('keydown', (ev) => {
  if (ev.key !== 'Escape' || $('signin').hidden || $('signin-cancel').disabled) return;
  ev.preventDefault();
  $('signin-cancel').click();
});

// The verbose list's Save List: the server writes the file and its box names it.
$('verbose-save').addEventListener('click', () => {
  callInTurn('verbose.save').catch((e) => notice(e.message));
});

$('signin-cancel').addEventListener('click', async () => {
  $('signin-cancel').disabled = true;
  try { await post('/api/signin/cancel'); } catch { /* ends either way */ }
  ended('Sign-in cancelled: Vexra Server has ended.');
});

$('dataset').addEventListener('change', async () => {
  const name = $('dataset').value;
  if (!name) return;
  $('signin-message').textContent = `Switching to data set ${name}…`;
  signinShownFor = null;
  try { await post('/api/signin/dataset', { name }); } catch (e) { $('signin-message').textContent = e.message; }
});

// --- Shell ---

// The sentence under the view. One that says a menu item was refused because a job runs
// stays while that job runs and goes when it ends: the first state asked for after the
// refusal names the job, and the first state without that job clears it.
let busyNotice = null;  // { after: the last poll sent before the refusal, job }

function notice(text, busy = false) {
  $('notice').textContent = text;
  busyNotice = busy ? { after: pollsSent, job: undefined } : null;
}

function followBusyNotice(s, sent) {
  if (!busyNotice || sent <= busyNotice.after) return;
  if (busyNotice.job === undefined && s.job) busyNotice.job = s.job;
  else if (s.job !== busyNotice.job) notice('');
}

function menuBar(menus) {
  const bar = $('menubar');
  bar.replaceChildren();
  for (const m of menus) {
    const wrap = document.createElement('div');
    wrap.className = 'menu';
    const head = document.createElement('button');
    head.id = m.id;
    head.textContent = m.caption.replace('&', '');
    const list = document.createElement('ul');
    list.hidden = true;
    head.addEventListener('click', () => {
      for (const other of bar.querySelectorAll('.menu ul')) if (other !== list) other.hidden = true;
      list.hidden = !list.hidden;
    });
    for (const item of m.items) {
      const li = document.createElement('li');
      if (!item.id) {
        li.className = 'sep';
      } else {
        const b = document.createElement('button');
        b.id = item.id;
        b.textContent = item.caption.replace('&', '');
        b.addEventListener('click', () => { list.hidden = true; runItem(item.id); });
        li.append(b);
      }
      list.append(li);
    }
    wrap.append(head, list);
    bar.append(wrap);
  }
}

async function runItem(id) {
  notice('');
  try {
    await post('/api/action/' + id);
    if (id === 'mnuOptionsExit') ended('Vexra Server has ended.');
  } catch (e) {
    notice(e.message, e.busy);
  }
}

function treeView(nodes) {
  const root = $('tree');
  root.replaceChildren();
  const lists = { '': root };
  for (const n of nodes) {
    const li = document.createElement('li');
    const label = document.createElement('span');
    label.className = 'node';
    label.id = 'node-' + n.key;
    label.dataset.key = n.key;
    label.dataset.image = n.image;
    label.setAttribute('role', 'treeitem');
    label.textContent = n.text;
    label.addEventListener('click', () => openView(n.key));
    const children = document.createElement('ul');
    li.append(label, children);
    lists[n.parent].append(li);
    lists[n.key] = children;
  }
}

function applyView(v) {
  $('caption').textContent = v.caption;
  $('help').textContent = v.help;
  const t = v.toolbar;
  $('toolbar').hidden = !t.shown;
  for (const key of ['ADD', 'SUB', 'BC-REG', 'BC-SYNC', 'ARCHIVE']) $('tb-' + key).disabled = !t[key];
  $('banner-title').textContent = v.banner;
}

async function openView(key) {
  notice('');
  let v;
  try { v = await post('/api/view', { key }); } catch (e) { notice(e.message); return; }
  if (!v.opened) return;  // a group node: nothing changes
  for (const el of document.querySelectorAll('#tree .node.current')) el.classList.remove('current');
  $('node-' + key).classList.add('current');
  applyView(v);
  toolbarHandler = null;
  // Each opening renders into its own box: a slower view still loading from an earlier click
  // then fills a box no longer shown instead of replacing the view opened after it.
  const el = document.createElement('div');
  $('view').replaceChildren(el);
  $('view').dataset.module = v.module;
  const current = () => el.isConnected;
  const ctx = {
    node: key,
    call: callInTurn,
    onToolbar: (fn) => { if (current()) toolbarHandler = fn; },
  };
  let mod;
  try {
    mod = await import(`./views/${v.module}.js`);
  } catch {
    el.textContent = 'This view is not available.';
    return;
  }
  try { await mod.render(el, ctx); } catch (e) { if (current()) notice(e.message); }
}

for (const b of document.querySelectorAll('#toolbar button')) {
  b.addEventListener('click', () => { if (toolbarHandler) toolbarHandler(b.dataset.key); });
}

function showState(s, sent) {
  for (const [col, text] of Object.entries(s.cells)) {
    const cell = $('cell-' + col);
    if (cell) cell.textContent = text;
  }
  const p = s.progress;
  $('progress').hidden = p.max <= 0;
  $('progress').max = Math.max(p.max, 1);
  $('progress').value = p.value;
  $('progress-text').textContent = p.max > 0 ? `${p.value} of ${p.max}` : '';
  const body = $('verbose').tBodies[0];
  body.replaceChildren();
  for (const [time, message] of s.verbose) {
    const tr = body.insertRow();
    tr.insertCell().textContent = time;
    tr.insertCell().textContent = message;
  }
  document.body.dataset.job = s.job || '';
  followBusyNotice(s, sent);
  showDialog(s.dialog, (answer) => post('/api/answer', answer).then(() => true, (e) => {
    notice(e.message);
    return false;
  }),
    (folder, pattern, from) => get('/api/files?' + new URLSearchParams({ folder, pattern, from })));
}

// A poll that gets no answer is not yet the server's end: a flood of connections or a busy
// machine can cut or hold one request while the server runs on. The page says the server has
// ended only when no request has had an answer for ENDED_AFTER_MS, and polls on meanwhile.
const ENDED_AFTER_MS = 20000;
const POLL_TIMEOUT_MS = 8000;  // longer than the server's own wait for the state
let lastAnswer = 0;
let pollRunning = false;
let pollsSent = 0;

// Sends one poll, none while the last is still out. onAnswer takes the result and the poll's
// number (polls are numbered as sent), onRefused an error the server answered with; a poll
// without an answer counts towards the end.
async function poll(path, onAnswer, onRefused) {
  if (pollRunning) return;
  pollRunning = true;
  const sent = ++pollsSent;
  const stop = new AbortController();
  const timer = setTimeout(() => stop.abort(), POLL_TIMEOUT_MS);
  try {
    const result = await request('GET', path, undefined, stop.signal);
    answered();
    if ($('ended').hidden) onAnswer(result, sent);
  } catch (e) {
    if (e.status !== undefined) {
      answered();
      onRefused(e);
    } else {
      unanswered();
    }
  } finally {
    clearTimeout(timer);
    pollRunning = false;
  }
}

function answered() {
  lastAnswer = Date.now();
  $('no-answer').hidden = true;
}

function unanswered() {
  if (Date.now() - lastAnswer >= ENDED_AFTER_MS) ended('Vexra Server has ended.');
  else $('no-answer').hidden = false;
}

function pollState() {
  return poll('/api/state', showState, (e) => { if (e.status === 401) ended(SESSION_ENDED); });
}

// The shell is asked for as the state is polled: a server that ends before it answers is said
// to have ended, with the reason when it gave one.
function startShell() {
  clearInterval(polling);
  answered();
  const load = () => poll('/api/shell', openShell, (e) => { if (e.status === 401) ended(SESSION_ENDED); });
  load();
  polling = setInterval(load, 1000);
}

function openShell(s) {
  clearInterval(polling);
  shell = s;
  show('shell');
  menuBar(shell.menus);
  treeView(shell.tree);
  applyView(shell.view);
  polling = setInterval(pollState, 400);
  setTimeout(pollState);
}

document.addEventListener('click', (ev) => {
  if (!ev.target.closest('.menu')) for (const l of document.querySelectorAll('.menu ul')) l.hidden = true;
});

async function boot() {
  try {
    csrf = (await get('/api/session')).csrf;
  } catch (e) {
    if (e.status !== 410) startSignIn();
    return;
  }
  startShell();
}
boot();
