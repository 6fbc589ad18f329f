// The log views of the tree: every row of one activity log, latest first, a page at a time.
// The banner is the server's (some log views leave it as the view before set it).
import { pagedGrid } from './grid.js';

// Tree node -> the log it shows.
const LOGS = {
  SUBMAILLOG: 'SUBMISSIONLOG',
  SUBRECLOG: 'RECLOG',
  SUBMAILATTACHLOG: 'ATTACHLOG',
  INTRACKMAILLOG: 'TRACKINGLOG',
  OUTTRACKMAILLOG: 'TRACKLOGOUT',
  ERRORLOG: 'ERRORLOG',
  WORKFLOWLOG: 'CHASELOG',
};

export function render(el, ctx) {
  el.replaceChildren();
  const log = LOGS[ctx.node];
  if (!log) {
    el.textContent = 'not available';
    return;
  }
  const grid = pagedGrid(el, 'log-grid', (offset, limit) =>
    ctx.call('logs.list', { log, subId: '', offset, limit }), { selectable: true });
  ctx.onToolbar(() => {});
  grid.reload();
}
