// The grid of a numbered list (field maps, workflow rules): every finished cell edit saves
// its whole row under the row's stored number; Add Entry adds an empty row stored at its first
// edit; Remove Entry removes the selected row and shows the list as renumbered.
import { el, gridTable, errorLine, loadView, textInput, choiceInput, oneAtATime } from './grid_parts.js';

// calls: { load, save, remove } call names; args: extra arguments of every call.
export async function renderNumberedGrid(root, ctx, gridId, calls, args) {
  const errors = errorLine();
  const view = await loadView(root, ctx, calls.load, args, errors);
  if (!view) return;
  const choices = view.choices || [];
  const { table, body } = gridTable(gridId, view.titles);
  let selected = null;

  const select = (tr) => {
    if (selected) selected.classList.remove('selected');
    selected = tr;
    if (tr) tr.classList.add('selected');
  };

  const nextNumber = () => {
    let next = 0;
    for (const tr of body.rows) if (tr.dataset.no !== '') next = Math.max(next, Number(tr.dataset.no) + 1);
    return next;
  };

  const addRow = (row) => {
    const tr = el('tr', { 'data-no': row.no === null ? '' : String(row.no) });
    const numberCell = tr.appendChild(el('td', { class: 'entry-no' }, String(row.no === null ? nextNumber() : row.no)));
    const inputs = [];
    let stored = [...row.cells];
    // The row's saves go one at a time: a new row gets its number from its first save, and
    // every later edit must update that row instead of storing another one.
    const inTurn = oneAtATime();
    // The row saved is what its cells count as stored, the edit just finished among them (not
    // what another cell shows while it is still being typed). A refused save puts the row's
    // stored cells back beside the reason, in the cells it sent (an edit finished since then
    // waits for its own save).
    const save = (_value, _show, field) => inTurn(async () => {
      errors.clear();
      const cells = inputs.map((input) => input.storedValue());
      const no = tr.dataset.no === '' ? null : Number(tr.dataset.no);
      try {
        const saved = await ctx.call(calls.save, { ...args, no, cells });
        tr.dataset.no = String(saved.no);
        numberCell.textContent = String(saved.no);
        stored = cells;
      } catch (err) {
        errors.show(err, field);
        inputs.forEach((input, i) => { if (input.storedValue() === cells[i]) input.setStored(stored[i]); });
      }
    });
    row.cells.forEach((value, i) => {
      const name = `${gridId}-${body.rows.length}-${i + 1}`;
      const list = choices[i] || [];
      const input = list.length ? choiceInput(name, value, list, true, save) : textInput(name, value, save);
      inputs.push(input);
      tr.appendChild(el('td')).appendChild(input);
    });
    tr.addEventListener('click', () => select(tr));
    tr.addEventListener('focusin', () => select(tr));
    body.appendChild(tr);
    return tr;
  };

  const show = (rows) => {
    body.replaceChildren();
    select(null);
    for (const row of rows) addRow(row);
  };
  show(view.rows);

  ctx.onToolbar(async (key) => {
    errors.clear();
    if (key === 'ADD') {
      select(addRow({ no: null, cells: view.titles.slice(1).map(() => '') }));
    } else if (key === 'SUB' && selected) {
      if (selected.dataset.no === '') {
        selected.remove();
        select(null);
        return;
      }
      try {
        const left = await ctx.call(calls.remove, { ...args, no: Number(selected.dataset.no) });
        show(left.rows);
      } catch (err) {
        errors.show(err);
      }
    }
  });
  root.replaceChildren(table, errors.node);
}
