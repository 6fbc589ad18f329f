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
// cannot be listed leaves the listing as it was, with the reason above it, to choose again.
// `f`: {d, field, list, said (the line above the list), listFolder}.
async function fileList(f, folder) {
  let r;
  try {
    r = await f.listFolder(folder, f.d.pattern);
  } catch (e) {
    f.said.textContent = e.message;
    f.said.hidden = false;
    return;
  }
  f.said.textContent = '';
  f.said.hidden = true;
  f.field.value = r.folder.replace(/\/?$/, '/');
  f.list.replaceChildren();
  const entries = [{ name: '..', folder: true }, ...r.entries];
  for (const e of entries) {
    const li = document.createElement('li');
    li.textContent = e.folder ? e.name + '/' : e.name;
    li.className = e.folder ? 'folder' : 'file';
    li.addEventListener('click', () => {
      if (e.folder) fileList(f, r.folder + '/' + e.name);
      else f.field.value = r.folder.replace(/\/?$/, '/') + e.name;
    });
    f.list.append(li);
  }
}

// Shows `d` (null: none open) and calls answer(body) with {id, button} or {id, text}; answer
// may give back (or resolve to) false when the answer did not land. listFolder(folder,
// pattern) gives what an open-file dialog lists.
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
  // An answered dialog leaves at once; one whose answer did not land shows again.
  const send = (body) => {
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
    let files = null;
    let said = null;
    if (d.kind === 'file') {
      $('dialog-text').textContent = `${d.filter || ''} (${d.pattern || '*'})`;
      said = document.createElement('p');
      said.id = 'dialog-files-error';
      said.hidden = true;
      files = document.createElement('ul');
      files.id = 'dialog-files';
      if (listFolder) fileList({ d, field, list: files, said, listFolder }, d.initial_folder || '/');
    }
    if (d.filter && d.kind === 'question') {
      field.addEventListener('input', () => { field.value = field.value.replace(filtered, ''); });
    }
    input.append(field);
    if (files) input.append(said, files);
    const ok = button('dialog-ok', 'OK', () => {
      if (d.max_length > 0 && field.value.length >= d.max_length) return;
      // An open-file dialog takes a file: with only a folder in it, OK does nothing.
      if (d.kind === 'file' && (!field.value.trim() || field.value.endsWith('/'))) return;
      send({ text: field.value });
    });
    buttons.append(ok, button('dialog-cancel', 'Cancel', () => send({ text: null })));
    setTimeout(() => field.focus());
  }
  $('dialog-backdrop').hidden = false;
  openModal($('dialog-backdrop'));
}
