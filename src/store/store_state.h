// Server settings, maps, rules, templates and defaults held for the run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "store/tracking_columns.h"
#include "store/doc_defaults.h"
#include "store/field_maps.h"
#include "store/general_settings.h"
#include "store/mailbox_settings.h"
#include "store/templates.h"
#include "store/workflow_rules.h"

namespace vexra::store {

struct Server;

struct StoreState {
  TemplateSet templates;
  GeneralSettings general;
  DocDefaults DefaultDocRecord;
  MailboxSet console_mailboxes;  // the console's editor copies (with start commands)
  MailboxSet working_mailboxes;  // what the mail code logs on with
  std::vector<SubFieldRecord> SubFieldMap{1};
  std::vector<AttachFieldRecord> AttachFieldMap{1};
  std::vector<WorkflowRuleRecord> WorkflowRules{1};
  std::vector<store::TrackingColumnRecord> TrackingColumns;
  // SUBMISSIONLOG.PPREF could not be checked (a lock, a database out of reach): see
  // subCheckSubLogPPRef.
  bool sublog_ppref_unchecked = false;
  // The installation's key (installation_key), read on its first use in the run.
  std::string installation_key;
};

}  // namespace vexra::store
