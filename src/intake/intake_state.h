// Submission intake state held for the run.
#pragma once

#include <map>
#include <string>

#include "platform/text/charset.h"
#include "platform/text/xml.h"

namespace vexra::intake {

struct IntakeState {
  // True when an attachment of the mail in hand could not be expanded. Set only by the
  // attachment expansion; the submission road clears it when it starts on a mail.
  bool blnBadSubmission = false;

  // The form file of the current e-submission, loaded by the detail reader and read again
  // by the attachment-list reader of the same mail. Empty when the last load failed.
  platform::text::XmlDocument form_document;

  // Charset of detail files and attachment lists.
  std::string detail_charset{platform::text::kDefaultCharset};

  // AppsTable's answer per extension, read once per run: nothing in this process writes that
  // table. A look-up that failed is not kept.
  std::map<std::string, std::string> app_for_extension;
};

}  // namespace vexra::intake
