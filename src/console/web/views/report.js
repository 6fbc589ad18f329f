// The submission report: submissions received within a number of days, or those whose Sub ID
// holds the search text, latest first; below, the logs of a submission, one page per log.
// A click on a row selects it (shown as selected); the toolbar's removal, archiving and BC-REG
// act on the selected Sub ID, which a relist of the list never changes. Only a click in the
// Sub ID column shows that submission's logs below, and the line above the pages names it.
import { el, pagedGrid } from './grid.js';

// The removal window comes with its own module; a console without it says so.
async function removal() {
  try {
    return await import('./removal.js');
  } catch {
    throw new Error('The submission removal is not available');
  }
}

export async function render(root, ctx) {
  root.replaceChildren();
  const bar = el('div', { class: 'report-bar' });
  const daysLabel = el('label', { for: 'report-days', text: 'Sub within (days)' });
  const days = el('select', { id: 'report-days', name: 'days' });
  days.append(el('option', { value: '', text: '' }));
  const searchLabel = el('label', { for: 'report-search', text: 'Sub ID' });
  const search = el('input', { id: 'report-search', name: 'search', type: 'text', autocomplete: 'off' });
  bar.append(daysLabel, days, searchLabel, search);

  const chosen = el('div', { id: 'report-current', class: 'report-current', 'aria-live': 'polite' });
  const message = el('div', { id: 'report-error', class: 'grid-error', role: 'alert' });
  const listLabel = el('div', { class: 'grid-label', text: 'SubMissions' });
  root.append(bar, message, listLabel);

  // What the list shows: a day count, or a search text.
  let listing = null;
  // The listing under way, which a click on the list waits for.
  let relisted = Promise.resolve();
  // The selected submission: the toolbar acts on it.
  let current = { subId: '', from: '' };
  // What the pages below show: the log (its tab) and the submission (every submission while
  // empty) with its sender; and what they are being loaded for.
  let pagesFor = { tab: 0, subId: '', from: '' };
  let wanted = pagesFor;

  const results = pagedGrid(root, 'report-results', (offset, limit) =>
    ctx.call('report.find', { ...listing, offset, limit }), {
    selectable: true,
    keyOf: (cells) => cells[0],
    async onCellClick(r, c, cells) {
      await relisted;  // leaving the search box for the list lists again first
      current = { subId: cells[0], from: cells[2] };
      results.selectKey(cells[0]);
      if (c === 0) showPages({ ...wanted, subId: cells[0], from: cells[2] });  // only the Sub ID column shows its logs
    },
    cellTitle: (c) => (c === 0 ? 'Show this submission' : ''),
  });

  const tabs = el('div', { id: 'report-tabs', class: 'tabs', role: 'tablist' });
  root.append(chosen, tabs);
  const info = pagedGrid(root, 'report-info', (offset, limit) =>
    ctx.call('logs.list', { log: pages[wanted.tab].log, subId: wanted.subId, offset, limit }), { selectable: true });

  // Names the submission of the pages below, never the row selected for the toolbar, and marks
  // their tab.
  function showChosen() {
    tabs.querySelectorAll('button').forEach((x, j) => x.setAttribute('aria-selected', j === pagesFor.tab ? 'true' : 'false'));
    const { subId, from } = pagesFor;
    chosen.textContent = subId
      ? `Sub ID: ${subId}${from ? ` (${from})` : ''}`
      : 'No submission chosen: the pages show the rows of every submission';
  }

  // Loads the pages for a tab and submission; the line and tabs above them say so once they
  // show those rows. A load refused (the server busy with a job) leaves all as it was.
  async function showPages(next, keepPage = false) {
    wanted = next;
    if (await info.reload(keepPage)) {
      pagesFor = next;
      showChosen();
    } else if (wanted === next) {
      wanted = pagesFor;
    }
  }

  function list(next) {
    listing = next;
    relisted = results.reload();
  }

  let pages = [];
  try {
    const open = await ctx.call('report.open', {});
    for (const d of open.days) days.append(el('option', { value: d, text: d }));
    pages = open.pages;
  } catch (e) {
    message.textContent = e.message;
    return;
  }
  pages.forEach((p, i) => {
    const b = el('button', { id: `report-tab-${i}`, name: `tab-${i}`, type: 'button', role: 'tab', text: p.caption });
    b.addEventListener('click', () => showPages({ ...wanted, tab: i }));
    tabs.append(b);
  });
  showChosen();
  info.clear();
  results.clear();

  days.addEventListener('change', () => {
    const n = parseInt(days.value, 10);
    if (!Number.isNaN(n)) list({ days: n, search: '' });
  });
  const searchNow = () => list({ days: 0, search: search.value });
  search.addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter') {
      ev.preventDefault();
      searchNow();
    }
  });
  // Every loss of focus searches again, also with the text unchanged.
  search.addEventListener('blur', searchNow);

  async function act(key) {
    message.textContent = '';
    const action = key === 'SUB' ? 'DELETE' : key;
    const subId = current.subId;
    const { proceed } = await ctx.call('report.confirm', { action, subId });
    if (!proceed) return;
    const m = await removal();
    if (action === 'BC-REG') await m.bcRegister(ctx, subId);
    else await m.openRemoval(ctx, subId, current.from, action);
    if (listing) results.reload(true);
    showPages(wanted, true);
  }

  ctx.onToolbar(async (key) => {
    if (!['SUB', 'ARCHIVE', 'BC-REG'].includes(key)) return;
    try {
      await act(key);
    } catch (e) {
      message.textContent = e.message;
    }
  });
}
