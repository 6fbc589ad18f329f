/*
 * Serves the maps and rules calls over numbered lists. Each call first resolves a ListView: maps
 * calls take it from the "map" argument (SUBMAP or ATTACHMAP), and rules calls always use the
 * workflow rules list. The call then loads the rows, saves one entry, or removes one. After a save
 * or removal on the rules view, the workflow rules are reloaded into the server, whether or not
 * the change succeeded.
 */
#include "console/list_views.h"

#include "console/call_args.h"
#include "console/numbered_lists.h"
#include "store/workflow_rules.h"

namespace vexra::console {

namespace {

struct ListView {
  // A reference, so the list it names must outlive the view.
  const NumberedList& list;
  const char* caption;
  bool rules;
  bool removable;  // Remove Entry does nothing on the submission field map
};

Result<Json> rows_json(const core::DbContext& dbs, const ListView& view) {
  auto entries = read_list(dbs, view.list);
  if (!entries.ok()) return entries.error();
  Json rows = Json::array();
  for (const ListEntry& e : *entries) rows.push_back(Json{{"no", e.number}, {"cells", e.cells}});
  // The rules always hold at least one (empty) rule; it is stored once edited.
  if (view.rules && rows.empty()) {
    // The placeholder has a null "no" and one empty cell per column of the list.
    rows.push_back(Json{{"no", nullptr}, {"cells", std::vector<std::string>(view.list.columns.size())}});
  }
  return rows;
}

Result<Json> load(const core::DbContext& dbs, const ListView& view) {
  auto rows = rows_json(dbs, view);
  if (!rows.ok()) return rows.error();
  Json out{{"caption", view.caption}, {"titles", view.list.titles}, {"rows", *rows}};
  // Only the rules view sends choices.
  if (view.rules) out["choices"] = view.list.choices;
  return out;
}

Result<Json> save(Server& server, const ListView& view, const Json& args) {
  // A missing or null "no" is passed to save_entry as nullopt; the answer carries the number
  // save_entry returns.
  auto no = optional_whole_arg(args, "no");
  if (!no.ok()) return no.error();
  auto cells = texts_arg(args, "cells");
  if (!cells.ok()) return cells.error();
  auto stored = save_entry(server, view.list, *no, *cells);
  // The reload runs before the error check, so it happens after a failed save as well.
  if (view.rules) store::LoadAllWorkflowRules(server);
  if (!stored.ok()) return stored.error();
  return Json{{"no", *stored}};
}

Result<Json> remove(Server& server, const ListView& view, const Json& args) {
  // The submission field map refuses every removal before any argument is read.
  if (!view.removable) return Error(Errc::invalid_argument, std::string("No entry of ") + view.caption + " is removed");
  auto no = whole_arg(args, "no");
  if (!no.ok()) return no.error();
  Status removed = remove_entry(server, view.list, *no);
  if (view.rules) store::LoadAllWorkflowRules(server);
  if (!removed.ok()) return removed.error();
  // After a removal the rows are read again and returned whole, including the rules' empty
  // placeholder once the last rule is gone.
  auto rows = rows_json(server, view);
  if (!rows.ok()) return rows.error();
  return Json{{"rows", *rows}};
}

Result<ListView> map_arg(const Json& args) {
  auto map = text_arg(args, "map");
  if (!map.ok()) return map.error();
  // The map name must match exactly, case included.
  if (*map == "SUBMAP") return ListView{submap_list(), "Submission Field Mappings", false, false};
  if (*map == "ATTACHMAP") return ListView{attachmap_list(), "Submission Attachment Mappings", false, true};
  return Error(Errc::invalid_argument, "'" + *map + "' is not a field map (SUBMAP or ATTACHMAP)");
}

using ViewCall = Result<Json> (*)(Server&, const ListView&, const Json&);

ApiHandler on_map(ViewCall call) {
  // The map is read on every call, so each maps call must carry a "map" text.
  return [call](Server& server, const Json& args) -> Result<Json> {
    auto view = map_arg(args);
    if (!view.ok()) return view.error();
    return call(server, *view, args);
  };
}

ApiHandler on_rules(ViewCall call) {
  return [call](Server& server, const Json& args) -> Result<Json> {
    return call(server, ListView{rules_list(), "Workflow Assignment Rules", true, true}, args);
  };
}

// Adapts load, which takes no arguments, to the ViewCall shape.
Result<Json> load_call(Server& server, const ListView& view, const Json&) { return load(server, view); }

}  // namespace

void register_maps_calls(ApiTable& table) {
  table.add("maps.load", on_map(load_call));
  table.add("maps.save", on_map(save));
  table.add("maps.remove", on_map(remove));
}

void register_rules_calls(ApiTable& table) {
  table.add("rules.load", on_rules(load_call));
  table.add("rules.save", on_rules(save));
  table.add("rules.remove", on_rules(remove));
}

}  // namespace vexra::console
