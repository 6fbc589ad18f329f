// A read-only grid that shows one page of rows at a time, as the console's calls answer them:
// { header, columns: [{caption, left}], rows: [[cell, ...]], total, offset, limit, wide }.
// Cells are set one by one as text, so no value can add markup or shift a column.

export const PAGE_SIZE = 100;

// An element with attributes; `text` sets its text content.
export function el(tag, props = {}) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === 'text') node.textContent = v;
    else node.setAttribute(k, v);
  }
  return node;
}

// Builds a grid under `parent`. `load(offset, limit)` answers a page (a Promise).
// Options: onCellClick(rowIndex, colIndex, row), selectable (a click selects its row, which is
// shown as selected), keyOf(row) (the selection follows the row of that key through reloads;
// without it a reload clears it), cellTitle(colIndex) for a hint on the cells of a column.
export function pagedGrid(parent, id, load, options = {}) {
  const box = el('div', { id, class: 'grid-box' });
  const table = el('table', { id: `${id}-table`, class: 'grid' });
  const pager = el('div', { id: `${id}-pager`, class: 'grid-pager' });
  const prev = el('button', { id: `${id}-prev`, name: 'prev', type: 'button', text: 'Previous' });
  const next = el('button', { id: `${id}-next`, name: 'next', type: 'button', text: 'Next' });
  const info = el('span', { id: `${id}-info`, class: 'grid-info' });
  const error = el('div', { id: `${id}-error`, class: 'grid-error', role: 'alert' });
  pager.append(prev, info, next);
  // The pager shows with a drawn table only: no Previous and Next under a table that is not there.
  pager.hidden = true;
  box.append(error, table, pager);
  parent.append(box);

  let offset = 0;
  let current = null;
  let shown = '';  // the page drawn, as its JSON
  let selected = -1;
  let selectedKey = null;
  let request = 0;

  function mark() {
    table.querySelectorAll('tbody tr').forEach((tr, i) => {
      tr.classList.toggle('selected', i === selected);
      tr.setAttribute('aria-selected', i === selected ? 'true' : 'false');
    });
  }

  function select(index) {
    selected = index;
    const row = current && index >= 0 ? current.rows[index] : null;
    selectedKey = row && options.keyOf ? options.keyOf(row) : null;
    mark();
  }

  function draw(page) {
    current = page;
    shown = JSON.stringify(page);
    selected = selectedKey === null ? -1 : page.rows.findIndex((r) => options.keyOf(r) === selectedKey);
    table.replaceChildren();
    const head = el('thead');
    const headRow = el('tr');
    page.columns.forEach((c) => {
      const th = el('th', { text: c.caption });
      th.style.textAlign = c.left ? 'left' : 'right';
      headRow.append(th);
    });
    head.append(headRow);
    const body = el('tbody');
    page.rows.forEach((cells, r) => {
      const tr = el('tr', { 'data-row': String(r) });
      cells.forEach((cell, c) => {
        const td = el('td', { text: cell });
        const col = page.columns[c];
        td.style.textAlign = col && !col.left ? 'right' : 'left';
        if (c === page.wide) {
          td.style.whiteSpace = 'pre-wrap';
          td.style.maxWidth = '30em';
        }
        if (options.cellTitle && options.cellTitle(c)) {
          td.title = options.cellTitle(c);
          td.classList.add('pick');
        }
        td.addEventListener('click', () => {
          if (options.selectable) select(r);
          if (options.onCellClick) options.onCellClick(r, c, cells);
        });
        tr.append(td);
      });
      body.append(tr);
    });
    table.append(head, body);
    mark();
    const first = page.rows.length ? page.offset + 1 : 0;
    info.textContent = `${first}-${page.offset + page.rows.length} of ${page.total}`;
    prev.disabled = page.offset <= 0;
    next.disabled = page.offset + page.rows.length >= page.total;
    pager.hidden = false;
  }

  // Answers whether the page asked for is the one shown now (not refused, nor overtaken by a
  // later request).
  async function show(at) {
    const mine = ++request;
    error.textContent = '';
    try {
      const page = await load(Math.max(0, at), PAGE_SIZE);
      if (mine !== request) return false;  // a later request has been made since
      offset = page.offset;
      // The same rows again keep the table as it is, so that a click on it is not lost.
      if (JSON.stringify(page) !== shown) draw(page);
      return true;
    } catch (e) {
      if (mine !== request) return false;
      error.textContent = e.message;
      return false;
    }
  }

  prev.addEventListener('click', () => show(offset - PAGE_SIZE));
  next.addEventListener('click', () => show(offset + PAGE_SIZE));

  return {
    // Shows the first page (or, with keepPage, the page shown now) again; answers whether it
    // is shown (see show).
    reload: (keepPage = false) => show(keepPage ? offset : 0),
    selectedIndex: () => selected,
    rowAt: (i) => (current && i >= 0 && i < current.rows.length ? current.rows[i] : null),
    // Selects the row of a key (keyOf), also before it is listed; null clears the selection.
    selectKey(key) {
      selectedKey = key;
      selected = key === null || !current ? -1 : current.rows.findIndex((r) => options.keyOf(r) === key);
      mark();
    },
    // Takes one row off the screen (after its deletion), leaving the others as they are.
    removeRow(i) {
      if (!current || i < 0 || i >= current.rows.length) return;
      current.rows.splice(i, 1);
      current.total = Math.max(0, current.total - 1);
      draw(current);
    },
    clear() {
      request++;
      current = null;
      shown = '';
      selected = -1;
      table.replaceChildren();
      pager.hidden = true;
      info.textContent = '';
      error.textContent = '';
      prev.disabled = true;
      next.disabled = true;
    },
    showError(message) { error.textContent = message; },
  };
}
