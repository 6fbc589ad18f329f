// Services that record what the building blocks asked for, for tests of the intake.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "intake/services.h"

namespace vexra::testing {

struct ErrorRow {
  std::string type, description, sub_id, action;
  bool operator==(const ErrorRow&) const = default;
};

class FakeServices : public intake::Services {
 public:
  void status(const std::string& line) override { lines.push_back(line); }
  void error_line(const std::string& line) override { errors.push_back(line); }
  void error_row(const std::string& type, const std::string& description, const std::string& sub_id,
                 const std::string& action) override {
    rows.push_back({type, description, sub_id, action});
  }
  // Records the call and sets the few fields the tests look at (DWGNO, SHEETNO, TITLE,
  // REVDESCRIPTION, PROJECT, NOTES, DRGTYPE, DVUSER1..3); others are only recorded.
  void set_doc_value(docreg::DocumentRecord& record, const std::string& column,
                     const std::string& value) override;
  void save_attach_log(const intake::AttachmentRecord& record) override { attach_log.push_back(record); }
  std::optional<store::TemplateRecord> template_for_docmap(const std::string& doc_map) override;
  void pump() override { ++pumps; }

  // Whether some status line (or error line) contains the text.
  bool logged(const std::string& text) const;
  bool logged_error(const std::string& text) const;

  std::vector<std::string> lines;
  std::vector<std::string> errors;
  std::vector<ErrorRow> rows;
  std::vector<std::pair<std::string, std::string>> doc_values;  // column, value
  std::vector<intake::AttachmentRecord> attach_log;
  std::map<std::string, store::TemplateRecord> docmaps;
  int pumps = 0;
};

}  // namespace vexra::testing
