// The sample installation's content: the settings rows, templates and project a working
// e-submission intake needs, and realistic incoming mails to feed it. Used by vexra-mksite
// for the demo; everything is deterministic so that two runs lay out the same site.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"

namespace vexra::tools {

// One attachment of a sample mail.
struct SamplePart {
  std::string name;
  std::string data;
};

// Seeds an installation made by create_site (SQLite mode) with the sample settings: mailbox
// settings naming the accounts Submissions, Tracking and Information; general settings with
// the temp folder and submission root under the site, project P1 by default and receipts on;
// the submission workbook and the HTML receipt and tracking templates written under
// root/templates; field maps; document defaults; project P1 stored under root/store/P1 with a
// three-state workflow; and a routing rule.
Status seed_sample_settings(const std::filesystem::path& root);

// The parts of a complete e-submission tagged `tag` (e.g. "{DEMO1}"): the detail file (.CSV),
// the attachment list (.INV), two PDFs and a third PDF carried zipped.
Result<std::vector<SamplePart>> sample_submission_parts(const std::string& tag, const std::string& applicant,
                                                         const std::string& email, const std::string& postcode);

// A whole mail with the parts attached (base64).
std::string sample_mail(const std::string& from, const std::string& subject, const std::vector<SamplePart>& parts,
                        const std::string& body);

// Drops `submissions` e-submissions, one tracking request for the first of them and one mail
// of no recognised type into the Maildir folder `maildir` (its new/). The same seed gives
// the same mails. Returns the number of files written.
Result<int> write_sample_mails(const std::filesystem::path& maildir, int submissions, unsigned seed = 1);

}  // namespace vexra::tools
