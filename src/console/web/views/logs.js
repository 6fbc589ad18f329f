// The log views of the tree: every row of one activity log, latest first, a page at a time.
import { pagedGrid } from './grid.js';

// Tree node -> the log it shows, and whether the view puts its caption in the banner.
const LOGS = {
  SUBMAILLOG: { log: 'SUBMISSIONLOG', caption: 'Incoming Submission Log', banner: true },
  SUBRECLOG: { log: 'RECLOG', caption: 'Outgoing Receipts Log' },
  SUBMAILATTACHLOG: { log: 'ATTACHLOG', caption: 'Submissions Attachment Log', banner: true },
  INTRACKMAILLOG: { log: 'TRACKINGLOG', caption: 'Inbound Tracking Requests' },
  OUTTRACKMAILLOG: { log: 'TRACKLOGOUT', caption: 'Outbound Tracking Responses' },
  ERRORLOG: { log: 'ERRORLOG', caption: 'Error Log' },
  WORKFLOWLOG: { log: 'CHASELOG', caption: 'Workflow Prompting' },
};

export function render(el, ctx) {
  el.replaceChildren();
  const view = LOGS[ctx.node];
  if (!view) {
    el.textContent = 'not available';
    return;
  }
  if (view.banner) ctx.setCaption(view.caption);
  const grid = pagedGrid(el, 'log-grid', (offset, limit) =>
    ctx.call('logs.list', { log: view.log, subId: '', offset, limit }));
  ctx.onToolbar(() => {});
  grid.reload();
}
