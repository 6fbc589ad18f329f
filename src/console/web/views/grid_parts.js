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

// What a text input (textInput) tells when it holds what is stored again.
const BACK_TO_STORED = 'back-to-stored';

// A line for errors from the server, under the grid; an error about one field (a refused
// save) is shown right under that field instead, where the operator is looking, since the
// grid's end may lie below the window's fold. It goes once that field holds what is stored
// again: the refusal no longer applies to what it shows.
export function errorLine(id = 'view-error') {
  const line = el('div', { id, class: 'view-error', role: 'alert' });
  const home = document.createComment('errors');
  let owner = null;  // the field the line is under
  const clear = () => {
    if (owner) owner.removeEventListener(BACK_TO_STORED, clear);
    owner = null;
    if (home.parentNode) home.replaceWith(line);
    line.textContent = '';
  };
  return {
    node: line,
    show(err, field) {
      clear();
      line.textContent = err && err.message ? err.message : String(err || '');
      if (field && field.isConnected) {
        line.replaceWith(home);
        field.after(line);
        owner = field;
        field.addEventListener(BACK_TO_STORED, clear);
        line.scrollIntoView({ block: 'nearest' });
      }
    },
    clear,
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

// The fields of the views (textInput, choiceInput) each keep what counts as stored beside
// what they show: the value last stored, or handed in to be stored by a finished edit. The
// view's own code sets a field only through field.setStored(value), from the database (a
// save's answer, a refused save's reload) or from a dialog (a file chosen after Browse), so
// that what the field shows and what counts as stored never part: an edit typed back to a
// value it no longer holds is saved. An edit the operator is still typing in the field stays
// when what is stored has not changed under it. field.storedValue() answers what counts as
// stored.
function keepsStored(field, value, show, shown) {
  let stored = value;
  field.setStored = (next) => {
    const typing = shown() !== stored && next === stored;
    stored = next;
    if (!typing) show(next);
  };
  field.storedValue = () => stored;
  return {
    get: () => stored,
    // A finished edit hands its value in to be stored.
    take: (next) => { stored = next; },
  };
}

// A text input that reports a finished edit (Enter or leaving it) once per change.
// onCommit(typed, show, input): show(text) is input.setStored (see keepsStored): it puts what
// is stored in the box (the typed text once saved, the value as it was when the save was
// refused). Typed back to what is stored, it tells its error line (errorLine), which then goes.
export function textInput(name, value, onCommit) {
  const input = el('input', { type: 'text', name, id: name });
  input.value = value;
  const stored = keepsStored(input, value, (shown) => { input.value = shown; }, () => input.value);
  const commit = () => {
    if (input.value === stored.get()) {
      input.dispatchEvent(new Event(BACK_TO_STORED));
      return;
    }
    const typed = input.value;
    stored.take(typed);
    onCommit(typed, input.setStored, input);
  };
  input.addEventListener('input', () => {
    if (input.value === stored.get()) input.dispatchEvent(new Event(BACK_TO_STORED));
  });
  input.addEventListener('change', commit);
  input.addEventListener('keydown', (e) => { if (e.key === 'Enter') commit(); });
  return input;
}

// A list of fixed choices (an empty choice first when empty values are allowed). A stored
// value that is not among the choices is added to the list, so that it shows as it is.
export function choiceInput(name, value, choices, allowEmpty, onCommit) {
  const select = el('select', { name, id: name });
  const all = allowEmpty ? [''].concat(choices) : [...choices];
  const show = (shown) => {
    if (!all.includes(shown)) {
      all.push(shown);
      select.appendChild(el('option', { value: shown }, shown));
    }
    select.value = shown;
  };
  for (const choice of all) select.appendChild(el('option', { value: choice }, choice));
  show(value);
  const stored = keepsStored(select, value, show, () => select.value);
  select.addEventListener('change', () => {
    stored.take(select.value);
    onCommit(select.value, select.setStored, select);
  });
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
