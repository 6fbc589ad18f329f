// The modal dialogs of the work thread: boxes, questions, the text editor, the password and
// the open-file dialog. Each is answered once; the work thread goes on when the answer lands.
// Also the page's stack of modal windows, which the removal window joins.
const $ = (id) => document.getElementById(id);

// Modal windows, the topmost last. While one is open everything else in the page is inert: no
// click, key or focus reaches it.
const modals = [];

function applyModals() {
  const top = modals[modals.length - 1];
  for (const child of document.body.children) child.inert = Boolean(top) && child !== top;
}

// `el`, a child of the body, becomes the topmost modal window.
export function openModal(el) {
  closeModal(el);
  modals.push(el);
  applyModals();
}

export function closeModal(el) {
  const i = modals.indexOf(el);
  if (i < 0) return applyModals();
  modals.splice(i, 1);
  applyModals();
  // The window now on top takes the keys again.
  const top = modals[modals.length - 1];
  if (top && !top.contains(document.activeElement)) top.querySelector('button:enabled, input, select')?.focus();
}

// Closes every modal window (the page has ended): the page's own ones leave it.
export function closeAllModals() {
  for (const el of modals.splice(0)) if (el.id !== 'dialog-backdrop') el.remove();
  $('dialog-backdrop').hidden = true;
  applyModals();
}

// Escape answers the open dialog as its Cancel button does, or as OK when OK is its only
// button; a box without either (Yes/No) waits for its answer.
document.addEventListener('keydown', (ev) => {
  if (ev.key !== 'Escape' || $('dialog-backdrop').hidden) return;
  const buttons = [...$('dialog-buttons').querySelectorAll('button:enabled')];
  const cancel = buttons.find((b) => b.id === 'dialog-cancel') || (buttons.length === 1 && buttons[0].id === 'dialog-ok'
    ? buttons[0] : null);
  ev.preventDefault();
  ev.stopImmediatePropagation();
  if (cancel) cancel.click();
}, true);

let shownId = null;
// Who takes the answer: the sign-in page or the shell, whichever showed the dialog last.
let answerTo = null;

const captions = { ok: 'OK', cancel: 'Cancel', abort: 'Abort', retry: 'Retry', ignore: 'Ignore', yes: 'Yes', no: 'No' };
// Characters a filtered question refuses.
const filtered = /[,\t\n\r"';]/g;

function button(id, text, onClick) {
  const b = document.createElement('button');
  b.type = 'button';
  b.id = id;
  b.textContent = text;
  b.addEventListener('click', onClick);
  return b;
}

// The open-file dialog's folder list: sub-folders open, a file fills the answer. A folder that
// cannot be listed gives the nearest one above it that can be, with the reason above the list
// (`said`); when none can, the listing stays as it was, with the reason. Answers may come out
// of order: only the latest request's counts, and a pick since counts as later. A listing
// fills the answer field only when nothing was typed there since it was asked for.
// `f`: {d, field, list, said (the line above the list), listFolder, asked (requests so far),
// edits (typed changes of the field so far), folder (the folder listed), picked (the file
// picked, while the field shows it)}.
function say(f, text) {
  f.said.textContent = text;
  f.said.hidden = !text;
}

// {r} (the listing) or {error}, and whether the operator has typed since; null when a later
// request or a pick has come since. A relative `folder` is taken from `from`.
async function askListing(f, folder, from = '') {
  const asked = ++f.asked;
  const edits = f.edits;
  let got;
  try {
    got = { r: await f.listFolder(folder, f.d.pattern, from) };
  } catch (error) {
    got = { error };
  }
  return asked === f.asked ? { ...got, typed: f.edits !== edits } : null;
}

function showListing(f, got) {
  if (got.error) {
    say(f, got.error.message);
    return;
  }
  const { r } = got;
  say(f, r.said || '');
  const folder = r.folder.replace(/\/?$/, '/');
  f.folder = folder;
  f.picked = null;
  if (!got.typed) f.field.value = folder;
  f.list.replaceChildren();
  const entries = [{ name: '..', folder: true }, ...r.entries];
  for (const e of entries) {
    const li = document.createElement('li');
    li.textContent = e.folder ? e.name + '/' : e.name;
    li.className = e.folder ? 'folder' : 'file';
    li.addEventListener('click', () => {
      if (e.folder) fileList(f, folder + e.name);
      else pick(f, folder + e.name);
    });
    f.list.append(li);
  }
}

async function fileList(f, folder) {
  const got = await askListing(f, folder);
  if (got) showListing(f, got);
}

// A file picked: the sentence goes, and a listing still to come counts for nothing. The answer
// field drops line breaks, so the name picked is kept, to be the answer while the field still
// shows it: the server sees the name as it is.
function pick(f, name) {
  f.asked++;
  say(f, '');
  f.field.value = name;
  f.picked = { name, shown: f.field.value };
}

// OK or Enter: a folder in the answer field is listed (one ending in "/" is meant as a folder,
// listed or not); anything else is the answer. The server reads the text as the path it names
// (`asked`): from the folder listed, without blanks around it unless it names something with them.
async function openOrAnswer(f, answer) {
  const text = f.field.value;
  if (!text.trim()) return;
  if (f.picked && f.picked.shown === text) {
    answer(f.picked.name);
    return;
  }
  const got = await askListing(f, text, f.folder || '');
  if (!got) return;
  const asked = got.r ? got.r.asked : text;
  if (asked.endsWith('/') || (got.r && !got.r.said)) showListing(f, got);
  else answer(asked);
}

// Shows `d` (null: none open) and calls answer(body) with {id, button} or {id, text}; answer
// may give back (or resolve to) false when the answer did not land. listFolder(folder,
// pattern, from) gives what an open-file dialog lists (a relative folder taken from `from`).
export function showDialog(d, answer, listFolder) {
  answerTo = answer;
  if (!d) {
    shownId = null;
    $('dialog-backdrop').hidden = true;
    closeModal($('dialog-backdrop'));
    return;
  }
  if (d.id === shownId) return;
  shownId = d.id;
  $('dialog').dataset.kind = d.kind;
  $('dialog-title').textContent = d.title || 'Vexra Server';
  $('dialog-text').textContent = d.text || '';
  const input = $('dialog-input');
  const buttons = $('dialog-buttons');
  input.replaceChildren();
  buttons.replaceChildren();
  let files = null;
  // An answered dialog leaves at once; one whose answer did not land shows again.
  const send = (body) => {
    if (files) files.asked++;  // a listing still to come is for nothing
    for (const b of buttons.querySelectorAll('button')) b.disabled = true;
    $('dialog-backdrop').hidden = true;
    closeModal($('dialog-backdrop'));
    Promise.resolve(answerTo({ id: d.id, ...body })).then((landed) => {
      if (landed === false && shownId === d.id) shownId = null;
    });
  };
  if (d.kind === 'box') {
    d.buttons.forEach((name, i) => {
      const b = button('dialog-' + name, captions[name] || name, () => send({ button: name }));
      buttons.append(b);
      if (i + 1 === d.default_button) setTimeout(() => b.focus());
    });
  } else {
    let field;
    if (d.kind === 'editor') {
      field = document.createElement('textarea');
    } else {
      field = document.createElement('input');
      field.type = d.kind === 'password' ? 'password' : 'text';
    }
    field.id = 'dialog-answer';
    field.value = d.default_answer || '';
    if (d.kind === 'file') {
      $('dialog-text').textContent = `${d.filter || ''} (${d.pattern || '*'})`;
      const said = document.createElement('p');
      said.id = 'dialog-files-error';
      said.hidden = true;
      const list = document.createElement('ul');
      list.id = 'dialog-files';
      files = { d, field, list, said, listFolder, asked: 0, edits: 0, folder: null, picked: null };
      field.addEventListener('input', () => { files.edits++; });
      if (listFolder) fileList(files, d.initial_folder || '/');
    }
    if (d.filter && d.kind === 'question') {
      field.addEventListener('input', () => { field.value = field.value.replace(filtered, ''); });
    }
    input.append(field);
    if (files) input.append(files.said, files.list);
    const ok = button('dialog-ok', 'OK', () => {
      if (d.max_length > 0 && field.value.length >= d.max_length) return;
      // An open-file dialog takes a file: a folder in it is opened instead.
      if (files && listFolder) openOrAnswer(files, (text) => send({ text }));
      else send({ text: field.value });
    });
    if (files) {
      field.addEventListener('keydown', (ev) => {
        if (ev.key !== 'Enter') return;
        ev.preventDefault();
        ok.click();
      });
    }
    buttons.append(ok, button('dialog-cancel', 'Cancel', () => send({ text: null })));
    setTimeout(() => field.focus());
  }
  $('dialog-backdrop').hidden = false;
  openModal($('dialog-backdrop'));
}
