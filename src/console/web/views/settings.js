// General settings: one row per setting; each finished edit is saved at once. Long texts
// (and the submission prefix) are edited in the server's text editor dialog.
import { el, gridTable, errorLine, loadView, textInput, choiceInput } from './grid_parts.js';

export async function render(root, ctx) {
  const errors = errorLine();
  const view = await loadView(root, ctx, 'settings.load', {}, errors);
  if (!view) return;
  const { table, body } = gridTable('settings-grid', ['Name', 'Setting']);
  for (const row of view.rows) body.appendChild(settingRow(row, ctx, errors));
  root.replaceChildren(table, errors.node);
}

function settingRow(row, ctx, errors) {
  const tr = el('tr', { 'data-row': String(row.row) });
  tr.appendChild(el('td', { class: 'setting-name' }, row.label));
  const cell = tr.appendChild(el('td', { class: 'setting-value' }));
  const name = `setting-${row.row}`;
  // A refused save shows the stored value again beside the reason.
  const save = async (value, show, field) => {
    errors.clear();
    try {
      const saved = await ctx.call('settings.save', { row: row.row, value });
      row.value = saved.value;
    } catch (err) {
      errors.show(err, field);
    }
    show(row.value);
  };
  if (row.type === 'BOOLEAN') {
    cell.appendChild(choiceInput(name, row.value, ['True', 'False'], false, save));
  } else if (row.type === 'TEXTEDIT') {
    const text = cell.appendChild(el('div', { id: name, class: 'setting-text' }, row.value));
    const button = cell.appendChild(el('button', { type: 'button', id: `${name}-edit`, name: `${name}-edit` }, 'Edit'));
    button.addEventListener('click', async () => {
      errors.clear();
      button.disabled = true;
      try {
        const edited = await ctx.call('settings.edit', { row: row.row });
        row.value = edited.value;
        text.textContent = edited.value;
      } catch (err) {
        errors.show(err);
      } finally {
        button.disabled = false;
      }
    });
  } else {
    cell.appendChild(textInput(name, row.value, save));
  }
  return tr;
}
