/*
 * Derives the main window's side state from a node key. open looks the key up in the view table,
 * then sets caption, banner and toolbar from the entry. help is recomputed from the caption on
 * every call.
 */
#include "console/view_state.h"

namespace vexra::console {

// The toolbar arrives by value and each branch sets only the buttons it names. Any other caption
// hides the bar but keeps add, archive and bc_reg, e.g. Manual Task List followed by Error Log
// leaves add false.
Toolbar subSetToolbarForNode(const std::string& caption, Toolbar t) {
  if (caption == "Submission Field Mappings" || caption == "Submission Attachment Mappings" ||
      caption == "Workflow Assignment Rules" || caption == "Submission Document Template") {
    t.shown = true;
    t.add = true;
    t.archive = t.bc_reg = false;
  } else if (caption == "Submission Reports") {
    t.shown = true;
    t.add = true;
    t.archive = t.bc_reg = true;
  } else if (caption == "Manual Task List") {
    t.shown = true;
    t.add = false;
    t.archive = t.bc_reg = false;
  } else {
    t.shown = false;
  }
  return t;
}

std::string subSetHelpText(const std::string& caption) {
  if (caption == "Submission Field Mappings") {
    return "The Submission mapping table allows you to configure which field in your submission file needs "
           "mapping to which field in Vexra Server";
  }
  return std::string("Vexra Server V ") + VEXRA_VERSION + "    With Planning Portal Integration\n" +
         "Copyright Vexra Server developers. All rights reserved.";
}

bool ViewState::open(const std::string& key) {
  const ViewEntry* v = find_view(key);
  // Returning before any assignment means a refused key leaves every member as it was.
  if (!v) return false;
  view_ = v;
  caption_ = v->caption;
  // BannerTitle::unchanged matches neither test and leaves banner_ as it was.
  if (v->banner == BannerTitle::caption) banner_ = caption_;
  if (v->banner == BannerTitle::templates) banner_ = "Templates";
  // Every view change refreshes the toolbar, also when the page stays the same.
  toolbar_ = subSetToolbarForNode(caption_, toolbar_);
  return true;
}

}  // namespace vexra::console
