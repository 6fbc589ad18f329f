// The submission removal window and the report's building-control registration. The report
// view calls openRemoval for its ARCHIVE and SUB (delete) buttons and bcRegister for BC-REG,
// on the Sub ID it remembers. Rows are built with textContent only. The window is modal, as
// the work thread's dialogs are: the console behind it takes no click until it closes.
import { openModal, closeModal } from '../dialogs.js';

function el(tag, props = {}, children = []) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === "text") node.textContent = value;
    else if (key === "className") node.className = value;
    else node.setAttribute(key, value);
  }
  for (const child of children) node.appendChild(child);
  return node;
}

function labelled(label, id, value) {
  const input = el("input", { id, name: id, type: "text", readonly: "readonly" });
  input.value = value;
  return el("div", { className: "field" }, [el("label", { for: id, text: label }), input]);
}

function outcomeRow(outcome) {
  const status = outcome.ok ? "Done" : "Failed: " + outcome.error;
  return el("tr", { "data-code": outcome.code, className: outcome.ok ? "ok" : "failed" }, [
    el("td", { text: outcome.caption }),
    el("td", { text: status }),
  ]);
}

// Opens the removal window for one Sub ID in mode "ARCHIVE" or "DELETE". Resolves when the
// window is closed, with the last run's result (or null when nothing ran).
export async function openRemoval(ctx, subId, subName, mode) {
  if (!subId) throw new Error("Select a sub from the list first");
  const info = await ctx.call("removal.tasks", { subId, mode });

  return new Promise((resolve) => {
    let lastResult = null;
    const overlay = el("div", { id: "removal-window", className: "modal-overlay", role: "dialog",
                                "aria-modal": "true", "aria-labelledby": "removal-caption" });
    const box = el("div", { className: "modal" });
    overlay.appendChild(box);
    box.appendChild(el("h2", { id: "removal-caption", text: info.caption }));
    box.appendChild(labelled("Action", "txtMode", info.mode));
    box.appendChild(labelled("Sub No", "txtSubNo", info.subId));
    if (subName) box.appendChild(el("div", { id: "removal-sub-name", text: subName }));

    const table = el("table", { id: "grdRemove" });
    const body = el("tbody");
    for (const task of info.tasks) {
      const tick = el("input", { type: "checkbox", name: "removal-task", value: task.code, id: "task-" + task.code });
      tick.checked = Boolean(task.ticked);
      body.appendChild(el("tr", { "data-code": task.code }, [
        el("td", {}, [el("label", { for: "task-" + task.code, text: task.caption })]),
        el("td", {}, [tick]),
      ]));
    }
    table.appendChild(body);
    box.appendChild(table);

    box.appendChild(el("div", { id: "lblHelp", className: "help", text: info.help }));
    const outcomes = el("table", { id: "removal-outcomes" });
    const message = el("div", { id: "removal-message", role: "status" });
    box.appendChild(outcomes);
    box.appendChild(message);

    const cancel = el("button", { id: "btnCancel", name: "btnCancel", type: "button", title: "Cancel operation",
                                  text: "Cancel" });
    const go = el("button", { id: "btnGO", name: "btnGO", type: "button", title: "Carry out selected tasks",
                              text: "GO" });
    box.appendChild(el("div", { className: "buttons" }, [cancel, go]));

    // Escape closes the window as Cancel does, unless a dialog is open over it.
    const onKey = (ev) => {
      if (ev.key !== "Escape" || overlay.inert) return;
      ev.preventDefault();
      cancel.click();
    };
    const close = () => {
      document.removeEventListener("keydown", onKey);
      closeModal(overlay);
      overlay.remove();
      resolve(lastResult);
    };
    cancel.addEventListener("click", close);
    document.addEventListener("keydown", onKey);
    go.addEventListener("click", async () => {
      const ticks = [...body.querySelectorAll("input[name=removal-task]")];
      const codes = ticks.filter((t) => t.checked).map((t) => t.value);
      go.disabled = true;
      message.textContent = "";
      outcomes.replaceChildren();
      try {
        const result = await ctx.call("removal.run", { subId: info.subId, mode: info.mode, codes });
        lastResult = result;
        if (!result.cancelled) {
          for (const o of result.outcomes) outcomes.appendChild(outcomeRow(o));
          // A task that ran is not run again by a second GO unless ticked again.
          for (const t of ticks) if (result.outcomes.some((o) => o.code === t.value)) t.checked = false;
        }
        message.textContent = result.cancelled ? "Nothing was done" : result.message;
      } catch (err) {
        message.textContent = err.message;
      } finally {
        go.disabled = false;
      }
    });
    document.body.appendChild(overlay);
    openModal(overlay);
    go.focus();
  });
}

// Registers the submission in the building-control system. bcRef, the reference the report
// shows for it, makes the server ask before registering again. Resolves with the new
// reference, or "" when nothing was registered.
export async function bcRegister(ctx, subId, bcRef = "") {
  const result = await ctx.call("removal.bcregister", { subId: subId || "", bcRef: bcRef || "" });
  return result.registered ? result.bcRef : "";
}

// The removal has no page of its own: it is opened from the submission report.
export function render(root) {
  root.textContent = "Choose a submission in the Submission Reports and use the toolbar's Archive or Remove button.";
}
