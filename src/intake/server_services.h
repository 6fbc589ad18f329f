// The intake's services on a running Server: the status log, the error log, the attachment
// log, the template table and the ui host's event pump.
#pragma once

#include <functional>
#include <string>

#include "intake/services.h"

namespace vexra::intake {
struct Server;
}

namespace vexra::intake {

class ServerServices : public Services {
 public:
  // The register's field setter (SetDocValue with the copy flag off).
  using DocValueSetter =
      std::function<void(docreg::DocumentRecord& record, const std::string& column, const std::string& value)>;

  ServerServices(Server& server, DocValueSetter set_doc_value)
      : server_(server), set_doc_value_(std::move(set_doc_value)) {}

  void status(const std::string& line) override;
  void error_line(const std::string& line) override;
  void error_row(const std::string& type, const std::string& description, const std::string& sub_id,
                 const std::string& action) override;
  void set_doc_value(docreg::DocumentRecord& record, const std::string& column, const std::string& value) override;
  void save_attach_log(const AttachmentRecord& record) override;
  std::optional<store::TemplateRecord> template_for_docmap(const std::string& doc_map) override;
  void pump() override;

 private:
  Server& server_;
  DocValueSetter set_doc_value_;
};

// The context of the building blocks on the Server's settings, maps, templates, state and Env.
IntakeContext server_context(Server& server, Services& services);

}  // namespace vexra::intake
