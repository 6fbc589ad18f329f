/*
 * Holds the console's fixed tree and view table as function-local static vectors. They are built
 * once on first call and never changed, so references and pointers into them stay valid for the
 * whole run. tree_nodes lists every node with its parent ahead of it. view_table lists only the
 * nodes that open a view, and find_view searches it by key. Group and root nodes such as MAIL or
 * SETUPROOT have no entry, so find_view returns null for them and ViewState::open refuses them.
 */
#include "console/tree.h"

namespace vexra::console {

const std::vector<TreeNode>& tree_nodes() {
  // Each entry is {key, text, parent key, image}. A parent must come before any child that names
  // it, and the view-model test checks that order and that all 25 keys are distinct. Two nodes
  // share the text "Submissions", so nodes are told apart by key, not by text.
  static const std::vector<TreeNode> nodes = {
      {"SETUPROOT", "Setup", "", "SETTINGS"},
      {"TEMPLATES", "Templates", "SETUPROOT", "TEMPLATES"},
      {"SUBTEMPLATE", "All Templates", "TEMPLATES", "SUBMISSION"},
      {"GENERAL", "General", "SETUPROOT", "DOC"},
      {"GENSETTINGS", "General Settings", "GENERAL", "SETTINGS"},
      {"MAIL", "Mail", "SETUPROOT", "MAIL"},
      {"SUBMAILSETTINGS", "Submissions Settings", "MAIL", "SUBMISSION"},
      {"TRACKINGMAILSETTINGS", "Tracking Settings", "MAIL", "TRACKING"},
      {"INFOMAILSETTINGS", "Information Settings", "MAIL", "INFO"},
      {"MAPPINGS", "Mappings", "SETUPROOT", "SETTINGS"},
      {"SUBFIELDMAP", "Submissions", "MAPPINGS", "SUBMISSION"},
      {"ATTACHFIELDMAP", "Attachments", "MAPPINGS", "ATTACH"},
      {"WORKFLOWSET", "Workflow", "SETUPROOT", "WORKFLOW"},
      {"WORKFLOWSETTINGS", "Workflow Assignment", "WORKFLOWSET", "WORKFLOW"},
      {"LOGGINGROOT", "Logging", "", "LOG"},
      {"SUBMAILLOG", "Submissions Log", "LOGGINGROOT", "SUBMISSION"},
      {"SUBMAILATTACHLOG", "Submissions Attachments Log", "LOGGINGROOT", "ATTACH"},
      {"SUBRECLOG", "Submission Receipt Log", "LOGGINGROOT", "RECEIPT"},
      {"INTRACKMAILLOG", "Inbound Tracking Log", "LOGGINGROOT", "TRACKING"},
      {"OUTTRACKMAILLOG", "Outbound Tracking Log", "LOGGINGROOT", "TRACKING"},
      {"ERRORLOG", "Error Log", "LOGGINGROOT", "ERROR"},
      {"WORKFLOWLOG", "Workflow Log", "LOGGINGROOT", "WORKFLOW"},
      {"MANUALTASKS", "Manual Taks", "LOGGINGROOT", "SETTINGS"},
      {"REPORTINGROOT", "Reporting", "", "DOC"},
      {"SUBMISSIONREPORT", "Submissions", "REPORTINGROOT", "SUBMISSION"},
  };
  return nodes;
}

const std::vector<ViewEntry>& view_table() {
  // Each entry is {node key, caption, module, page, banner}. Entries without a fifth value put
  // their caption in the banner. SUBTEMPLATE puts "Templates" there, and entries marked unchanged
  // keep whatever banner the previous view left.
  static const std::vector<ViewEntry> views = {
      {"GENSETTINGS", "Vexra Server - General Settings", "settings", 0},
      {"SUBMAILSETTINGS", "Submission Mail Settings", "mailboxes", 0},
      {"TRACKINGMAILSETTINGS", "Tracking Mail Settings", "mailboxes", 0},
      {"INFOMAILSETTINGS", "Information Mail Settings", "mailboxes", 0},
      {"SUBTEMPLATE", "Submission Document Template", "templates", 2, BannerTitle::templates},
      {"SUBFIELDMAP", "Submission Field Mappings", "maps", 5},
      {"ATTACHFIELDMAP", "Submission Attachment Mappings", "maps", 5},
      {"WORKFLOWSETTINGS", "Workflow Assignment Rules", "rules", 5},
      {"SUBMAILLOG", "Incoming Submission Log", "logs", 3},
      {"SUBRECLOG", "Outgoing Receipts Log", "logs", 3, BannerTitle::unchanged},
      {"SUBMAILATTACHLOG", "Submissions Attachment Log", "logs", 3},
      {"INTRACKMAILLOG", "Inbound Tracking Requests", "logs", 3, BannerTitle::unchanged},
      {"OUTTRACKMAILLOG", "Outbound Tracking Responses", "logs", 3, BannerTitle::unchanged},
      {"ERRORLOG", "Error Log", "logs", 3, BannerTitle::unchanged},
      {"WORKFLOWLOG", "Workflow Prompting", "logs", 3, BannerTitle::unchanged},
      {"MANUALTASKS", "Manual Task List", "tasks", 0},
      {"SUBMISSIONREPORT", "Submission Reports", "report", 4},
  };
  return views;
}

const ViewEntry* find_view(std::string_view key) {
  // Linear, case-sensitive comparison of the whole key, so "gensettings" or "" finds nothing.
  for (const auto& v : view_table()) {
    if (v.key == key) return &v;
  }
  return nullptr;
}

}  // namespace vexra::console
