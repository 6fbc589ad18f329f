// The manual task view: the task list in the order the task job takes it; Remove Entry
// (toolbar SUB) deletes the selected task after the operator confirms it.
import { pagedGrid } from './grid.js';

export function render(el, ctx) {
  el.replaceChildren();
  const grid = pagedGrid(el, 'tasks-grid', (offset, limit) => ctx.call('tasks.list', { offset, limit }),
    { selectable: true });
  ctx.onToolbar(async (key) => {
    if (key !== 'SUB') return;
    const index = grid.selectedIndex();
    const row = grid.rowAt(index);
    if (!row) return;  // no task selected: nothing to do
    try {
      const answer = await ctx.call('tasks.delete', { taskId: row[0] });
      if (answer.deleted) grid.removeRow(index);
    } catch (e) {
      grid.showError(e.message);
    }
  });
  grid.reload();
}
