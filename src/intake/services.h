// What the intake's building blocks need of the rest of the server, and the context they run
// in. The blocks never reach for the Server themselves, so each can be driven by the road on
// a real Server (ServerServices) or by a test with FakeServices.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "docreg/document_record.h"
#include "intake/attachment_record.h"
#include "intake/intake_state.h"
#include "platform/archive/archive.h"
#include "platform/proc/process.h"
#include "store/field_maps.h"
#include "store/general_settings.h"
#include "store/templates.h"

namespace vexra::intake {

class Services {
 public:
  virtual ~Services() = default;

  // A plain status line, and an error line (the log writes it as "ER:" + upper case).
  virtual void status(const std::string& line) = 0;
  virtual void error_line(const std::string& line) = 0;

  // One error-log entry at the current time (type, description, Sub ID, action).
  virtual void error_row(const std::string& type, const std::string& description,
                         const std::string& sub_id, const std::string& action) = 0;

  // Sets the register field named by `column` (a register column name) from mapped text.
  virtual void set_doc_value(docreg::DocumentRecord& record, const std::string& column,
                             const std::string& value) = 0;

  // Writes (or rewrites) the attachment's ATTACHLOG row.
  virtual void save_attach_log(const AttachmentRecord& record) = 0;

  // The TEMPLATES row whose DOCMAP is doc_map, or nullopt.
  virtual std::optional<store::TemplateRecord> template_for_docmap(const std::string& doc_map) = 0;

  // Lets pending events run.
  virtual void pump() = 0;
};

// Everything one call of a building block reads or changes besides its own arguments.
struct IntakeContext {
  Services& services;
  IntakeState& state;
  const store::GeneralSettings& settings;
  std::vector<store::SubFieldRecord>& sub_fields;
  const std::vector<store::AttachFieldRecord>& attach_fields;
  const store::TemplateSet& templates;
  platform::archive::Extractor& extractor;
  platform::proc::Runner& runner;  // for workbooks that LibreOffice converts
};

}  // namespace vexra::intake
