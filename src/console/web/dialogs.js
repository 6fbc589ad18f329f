// The modal dialogs of the work thread: boxes, questions, the text editor, the password and
// the open-file dialog. Each is answered once; the work thread goes on when the answer lands.
const $ = (id) => document.getElementById(id);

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

// The open-file dialog's folder list: sub-folders open, a file fills the answer.
async function fileList(d, field, list, listFolder, folder) {
  let r;
  try { r = await listFolder(folder, d.pattern); } catch (e) { list.textContent = e.message; return; }
  field.value = r.folder.replace(/\/?$/, '/');
  list.replaceChildren();
  const entries = [{ name: '..', folder: true }, ...r.entries];
  for (const e of entries) {
    const li = document.createElement('li');
    li.textContent = e.folder ? e.name + '/' : e.name;
    li.className = e.folder ? 'folder' : 'file';
    li.addEventListener('click', () => {
      if (e.folder) fileList(d, field, list, listFolder, r.folder + '/' + e.name);
      else field.value = r.folder.replace(/\/?$/, '/') + e.name;
    });
    list.append(li);
  }
}

// Shows `d` (null: none open) and calls answer(body) with {id, button} or {id, text};
// listFolder(folder, pattern) gives what an open-file dialog lists.
export function showDialog(d, answer, listFolder) {
  answerTo = answer;
  if (!d) {
    shownId = null;
    $('dialog-backdrop').hidden = true;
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
  const send = (body) => {
    for (const b of buttons.querySelectorAll('button')) b.disabled = true;
    answerTo({ id: d.id, ...body });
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
    if (d.kind === 'file') {
      $('dialog-text').textContent = `${d.filter || ''} (${d.pattern || '*'})`;
      files = document.createElement('ul');
      files.id = 'dialog-files';
      if (listFolder) fileList(d, field, files, listFolder, d.initial_folder || '/');
    }
    if (d.filter && d.kind === 'question') {
      field.addEventListener('input', () => { field.value = field.value.replace(filtered, ''); });
    }
    input.append(field);
    if (files) input.append(files);
    const ok = button('dialog-ok', 'OK', () => {
      if (d.max_length > 0 && field.value.length >= d.max_length) return;
      send({ text: field.value });
    });
    buttons.append(ok, button('dialog-cancel', 'Cancel', () => send({ text: null })));
    setTimeout(() => field.focus());
  }
  $('dialog-backdrop').hidden = false;
}
