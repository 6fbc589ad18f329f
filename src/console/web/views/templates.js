// The templates: each finished edit saves its row at once; the file is chosen through the
// server's open-file dialog, which stores it in the row; Add Entry adds a user template,
// Remove Entry deletes the selected one (the server refuses the fixed templates and asks
// before deleting).
import { el, gridTable, errorLine, loadView, textInput, oneAtATime } from './grid_parts.js';

const TITLES = ['Name', 'Description', 'File Name', 'Path', 'File Type', 'Select Map', ''];

export async function render(root, ctx) {
  const errors = errorLine();
  const view = await loadView(root, ctx, 'templates.load', {}, errors);
  if (!view) return;
  const { table, body } = gridTable('templates-grid', TITLES);
  // One open-file dialog at a time in the whole view: while one is on its way or open, no
  // row's "..." opens another.
  const browseButtons = [];
  let browsing = false;
  const setBrowsing = (on) => {
    browsing = on;
    for (const b of browseButtons) b.disabled = on;
  };
  let selected = null;
  const select = (tr) => {
    if (selected) selected.classList.remove('selected');
    selected = tr;
    if (tr) tr.classList.add('selected');
  };

  const addRow = (row) => {
    const tr = el('tr', { 'data-type': row.type });
    const id = (part) => `template-${row.type}-${part}`;
    let current = { ...row };
    tr.appendChild(el('td', { class: 'template-type' }, row.type));
    const cells = {};
    // The row as stored: every field shows it and counts it as stored (setStored), whether it
    // comes from a save's answer, a refused save's reload or the file chosen after Browse.
    const refresh = (saved) => {
      current = saved;
      cells.description.setStored(saved.description);
      cells.file_name.setStored(saved.file_name);
      path.textContent = saved.path;
      fileType.textContent = saved.file_type;
      cells.doc_map.setStored(saved.doc_map);
    };
    // The row's saves go one at a time, each from the row as the one before stored it: a
    // quick second edit must not put back what the first one changed.
    const inTurn = oneAtATime();
    const save = (changes, field) => inTurn(async () => {
      errors.clear();
      const next = { ...current, ...changes };
      try {
        const saved = await ctx.call('templates.save', {
          type: next.type, description: next.description, file_name: next.file_name, path: next.path,
          doc_map: next.doc_map,
        });
        refresh(saved.row);
      } catch (err) {
        errors.show(err, field);
        refresh(current);
      }
    });
    const field = (key) => textInput(id(key), row[key], (value, _show, input) => save({ [key]: value }, input));

    cells.description = tr.appendChild(el('td')).appendChild(field('description'));
    const fileCell = tr.appendChild(el('td'));
    cells.file_name = fileCell.appendChild(field('file_name'));
    const browse = fileCell.appendChild(el('button', { type: 'button', id: id('browse') }, '...'));
    browse.disabled = browsing;
    browseButtons.push(browse);
    const path = tr.appendChild(el('td', { id: id('path') }, row.path));
    const fileType = tr.appendChild(el('td', { id: id('file_type') }, row.file_type));
    cells.doc_map = tr.appendChild(el('td')).appendChild(field('doc_map'));
    tr.appendChild(el('td'));

    browse.addEventListener('click', async () => {
      if (browsing) return;
      setBrowsing(true);
      errors.clear();
      try {
        // The server stores the file chosen in the row itself (the page may be reloaded while
        // the dialog is open); it goes in the row's turn, after an edit still being stored.
        await inTurn(async () => {
          const chosen = await ctx.call('templates.browse', { type: current.type, path: current.path });
          if (chosen.chosen) refresh(chosen.row);
        });
      } catch (err) {
        errors.show(err);
      } finally {
        setBrowsing(false);
      }
      cells.file_name.focus();
    });
    tr.addEventListener('click', () => select(tr));
    tr.addEventListener('focusin', () => select(tr));
    body.appendChild(tr);
    return tr;
  };
  for (const row of view.rows) addRow(row);

  ctx.onToolbar(async (key) => {
    errors.clear();
    try {
      if (key === 'ADD') {
        const added = await ctx.call('templates.add', {});
        select(addRow(added.row));
      } else if (key === 'SUB' && selected) {
        const done = await ctx.call('templates.remove', { type: selected.dataset.type });
        if (done.removed) {
          selected.remove();
          select(null);
        }
      }
    } catch (err) {
      errors.show(err);
    }
  });
  root.replaceChildren(table, errors.node);
}
