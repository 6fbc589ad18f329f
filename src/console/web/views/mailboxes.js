// One mailbox's settings (the tree node says which). The password is never sent to the page:
// the grid shows "****" and the change goes through the server's password dialog.
import { el, gridTable, errorLine, loadView, textInput } from './grid_parts.js';

const MAILBOXES = {
  SUBMAILSETTINGS: 'SUBMISSIONS',
  TRACKINGMAILSETTINGS: 'TRACKING',
  INFOMAILSETTINGS: 'INFORMATION',
};

export async function render(root, ctx) {
  const mailbox = MAILBOXES[ctx.node];
  const errors = errorLine();
  const view = await loadView(root, ctx, 'mailboxes.load', { mailbox }, errors);
  if (!view) return;
  const { table, body } = gridTable('mailbox-grid', ['Name', 'Setting']);
  for (const row of view.rows) {
    const tr = body.appendChild(el('tr', { 'data-row': String(row.row) }));
    tr.appendChild(el('td', { class: 'setting-name' }, row.label));
    const cell = tr.appendChild(el('td', { class: 'setting-value' }));
    if (row.type === 'PASSWORD') {
      cell.appendChild(el('span', { id: 'mailbox-password' }, '****'));
      const button = cell.appendChild(el('button', { type: 'button', id: 'mailbox-password-change' }, 'Change'));
      button.addEventListener('click', async () => {
        errors.clear();
        button.disabled = true;
        try {
          await ctx.call('mailboxes.password', { mailbox });
        } catch (err) {
          errors.show(err);
        } finally {
          button.disabled = false;
        }
      });
      continue;
    }
    cell.appendChild(textInput(`mailbox-${row.row}`, row.value, async (value, show, field) => {
      errors.clear();
      try {
        const saved = await ctx.call('mailboxes.save', { mailbox, row: row.row, value });
        row.value = saved.value;
      } catch (err) {
        errors.show(err, field);
      }
      show(row.value);
    }));
  }
  root.replaceChildren(table, errors.node);
}
