// The sample installation's content: the settings rows, templates and project a working
// intake needs (the mails to feed it are in sample_mails.h). Used by vexra-mksite for the
// demo and by the intake benchmark; two runs lay out the same site.
#pragma once

#include "platform/result.h"
#include "sample_mails.h"
#include "site.h"

namespace vexra::tools {

// Seeds an installation made by create_site (on SQLite or PostgreSQL) with the sample
// settings: mailbox settings naming the accounts Submissions, Tracking and Information;
// general settings with the temp folder and submission root under the site, project P1 by
// default and receipts on; the submission workbook and the HTML receipt and tracking
// templates written under root/templates (submission workbook, HTML receipt, tracking,
// approval, rejection and payment); field maps; document defaults; project P1 stored under
// root/store/P1 with a three-state workflow whose states are chased, the group PLANNERS it
// waits on and its supervisor; a routing rule; and the back-office gateway's schemas under
// root/schemas. The settings pass the configuration check.
Status seed_sample_settings(const SiteOptions& site);
// The same for a run that takes away what it made when it fails: each folder and file it
// makes is recorded in `made`; in SQL mode the rows and tables go in on `pg` (when given),
// whose transaction is the caller's. Asks made.go_on() between its steps.
Status seed_sample_settings(const SiteOptions& site, MadeRecord& made, platform::db::Connection* pg);

}  // namespace vexra::tools
