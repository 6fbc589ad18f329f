/*
 * Implements the intake's Services on a running Server by passing each call to the server's status
 * log, error log, attachment log, template table or ui host. server_context builds the
 * IntakeContext that gives the building blocks the Server's settings, field maps, templates,
 * intake state and Env tools.
 */
#include "intake/server_services.h"

#include "intake/server.h"
#include "core/status_log.h"
#include "store/attach_log.h"
#include "mail/error_log.h"
#include "store/templates.h"

namespace vexra::intake {

void ServerServices::status(const std::string& line) { core::log_line(server_, line); }

void ServerServices::error_line(const std::string& line) { core::log_error_line(server_, line); }

void ServerServices::error_row(const std::string& type, const std::string& description, const std::string& sub_id,
                               const std::string& action) {
  mail::subLogError(server_, type, description, server_.now(), sub_id, action);
}

void ServerServices::set_doc_value(docreg::DocumentRecord& record, const std::string& column,
                                   const std::string& value) {
  // Without a setter supplied at construction, the call does nothing.
  if (set_doc_value_) set_doc_value_(record, column, value);
}

void ServerServices::save_attach_log(const AttachmentRecord& record) {
  // A failed save is not passed on; the note says SaveAttachLog has already logged it.
  ignore_failure(store::SaveAttachLog(server_, attach_log_entry(record)), "SaveAttachLog has logged it");
}

std::optional<store::TemplateRecord> ServerServices::template_for_docmap(const std::string& doc_map) {
  store::TemplateRecord t;
  // Nullopt for an empty doc_map, a failed load or a row with no file name, so the caller can fall
  // back to another template.
  if (doc_map.empty() || !store::LoadTemplate(server_, t, doc_map).ok() || t.FileName.empty()) return std::nullopt;
  return t;
}

void ServerServices::pump() { server_.host.pump(); }

// IntakeContext holds references, so the Server and services must outlive the context returned.
IntakeContext server_context(Server& server, Services& services) {
  return {services,
          server.intake,
          server.store.general,
          server.store.SubFieldMap,
          server.store.AttachFieldMap,
          server.store.templates,
          server.env.extractor(),
          server.env.runner()};
}

}  // namespace vexra::intake
