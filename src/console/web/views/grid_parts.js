// Small DOM pieces shared by the settings, mailbox, map, rule and template views.
// Every cell gets its text through textContent or an input's value, never as markup.

export function el(tag, attrs = {}, text) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs)) node.setAttribute(key, value);
  if (text !== undefined) node.textContent = text;
  return node;
}

// A table with a header row; returns { table, body }.
export function gridTable(id, titles) {
  const table = el('table', { id, class: 'grid' });
  const head = el('tr');
  for (const title of titles) head.appendChild(el('th', {}, title));
  table.appendChild(el('thead')).appendChild(head);
  const body = table.appendChild(el('tbody'));
  return { table, body };
}

// A line for errors from the server, under the grid; an error about one field (a refused
// save) is shown right under that field instead, where the operator is looking, since the
// grid's end may lie below the window's fold.
export function errorLine(id = 'view-error') {
  const line = el('div', { id, class: 'view-error', role: 'alert' });
  const home = document.createComment('errors');
  const goHome = () => { if (home.parentNode) home.replaceWith(line); };
  return {
    node: line,
    show(err, field) {
      goHome();
      line.textContent = err && err.message ? err.message : String(err || '');
      if (field && field.isConnected) {
        line.replaceWith(home);
        field.after(line);
        line.scrollIntoView({ block: 'nearest' });
      }
    },
    clear() {
      goHome();
      line.textContent = '';
    },
  };
}

// Runs async work one piece after the other: run(fn) starts fn once the pieces handed in
// before it have ended, and answers what fn answers.
export function oneAtATime() {
  let last = Promise.resolve();
  return (fn) => {
    const run = last.then(fn);
    last = run.catch(() => {});
    return run;
  };
}

// A text input that reports a finished edit (Enter or leaving it) once per change.
// onCommit(typed, show, input): show(text) puts what is stored in the box (the typed text once
// saved, the value as it was when the save was refused).
export function textInput(name, value, onCommit) {
  const input = el('input', { type: 'text', name, id: name });
  input.value = value;
  let committed = value;
  const commit = () => {
    if (input.value === committed) return;
    const typed = input.value;
    committed = typed;
    onCommit(typed, (shown) => { input.value = shown; committed = shown; }, input);
  };
  input.addEventListener('change', commit);
  input.addEventListener('keydown', (e) => { if (e.key === 'Enter') commit(); });
  return input;
}

// A list of fixed choices (an empty choice first when empty values are allowed).
export function choiceInput(name, value, choices, allowEmpty, onCommit) {
  const select = el('select', { name, id: name });
  const all = allowEmpty ? [''].concat(choices) : choices;
  if (!all.includes(value)) all.push(value);
  for (const choice of all) select.appendChild(el('option', { value: choice }, choice));
  select.value = value;
  select.addEventListener('change', () => onCommit(select.value, (shown) => { select.value = shown; }, select));
  return select;
}

// Runs a view's load call; on failure the view shows only the error and null comes back.
export async function loadView(root, ctx, name, args, errors) {
  try {
    return await ctx.call(name, args);
  } catch (err) {
    errors.show(err);
    root.replaceChildren(errors.node);
    return null;
  }
}
