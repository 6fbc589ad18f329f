/*
 * Registers one submission with the building-control back office through the gateway client.
 * bc_schema_name picks the schema from the drawing type, and the request is filled field by field
 * from the submission table and sent. The returned APPNO is then written to SUBMISSIONLOG, the
 * submission table and each document with its spreadsheet. Failures after the APPNO only set
 * partial.
 */
#include "tasks/registration_bc.h"

#include "core/status_log.h"
#include "intake/submission_table.h"
#include "mail/lookups.h"
#include "platform/gateway/result_codes.h"
#include "store/submission_log.h"
#include "tasks/gateway_connection.h"
#include "tasks/gateway_results.h"
#include "tasks/reply_updates.h"
#include "tasks/server.h"

namespace vexra::tasks {

namespace gw = platform::gateway;

namespace {

constexpr const char* kXmlSchema = "XMLSchema";

bool plain_lk_type(const std::string& type) {
  return !type.empty() && type.find("LGP") != std::string::npos && type.find("FullPlansSubmission") == std::string::npos;
}

}  // namespace

bool drawing_type_may_be_cut(const std::string& type) {
  // Only a type of exactly kDrawingTypeSize characters can have been cut, and the two types that
  // bc_schema_name mends by name are excluded.
  return plain_lk_type(type) && type.size() == kDrawingTypeSize && type != "LGPReplacementDoorsAndWindows1" &&
         type != "LGPRegularisationCertificate1_";
}

std::string bc_schema_name(const std::string& drawing_type, const std::vector<std::string>& known_schemas) {
  std::string type = drawing_type;
  if (!plain_lk_type(type)) return kXmlSchema;
  // These two cut types are mended by name before the "LK" prefix is added.
  if (type == "LGPReplacementDoorsAndWindows1") type = "LGPReplacementDoorsAndWindows1_0";
  if (type == "LGPRegularisationCertificate1_") type = "LGPRegularisationCertificate1_0";
  const std::string schema = "LK" + type;
  if (!drawing_type_may_be_cut(drawing_type)) return schema;
  std::string whole;
  // An exact name returns at once, and a single longer name starting with the schema is taken. A
  // second such name means the list cannot decide, so the short name is kept. For
  // "LKLGPHouseholderPlanningConsent1" with {"LKLGPHouseholderPlanningConsent1_0", "XMLSchema"}
  // the result is the _0 name.
  for (const auto& name : known_schemas) {
    if (name == schema) return schema;
    if (name.size() > schema.size() && name.compare(0, schema.size(), schema) == 0) {
      if (!whole.empty()) return schema;  // more than one: no way to tell
      whole = name;
    }
  }
  return whole.empty() ? schema : whole;
}

BcRegistration subBC_RegisterApp(Server& server, const std::string& sub_id) {
  BcRegistration out;
  core::log_line(server, "Initialising Linkra");
  // Logs why and returns out as it stands, which before the APPNO is still the empty, unsuccessful
  // result.
  auto fail = [&](const std::string& why) {
    core::log_error_line(server, sub_id + " Failed to get BC_ID from Linkra " + why);
    return out;
  };
  gw::Client* client = server.tasks.gateway.vxLinkra;
  if (!client) return fail("no back-office gateway");

  auto type = mail::FindSubDocEntry(server, sub_id);
  if (!type) return fail(type.error().message);
  const std::string schema = bc_schema_name(
      *type, drawing_type_may_be_cut(*type) ? client->schema_names() : std::vector<std::string>());
  core::log_line(server, "About to call Linkra using Schema:" + schema);

  gw::Request request = client->RequestFromSchema(schema);
  if (request.State() != gw::Request::kReady) {
    core::log_line(server, sub_id + " Failed to get a response from Linkra");
    core::log_error_line(server, sub_id + " " + schema + ": " +
                                     (client->last_error().empty() ? "schema error " + std::to_string(request.ErrorCode())
                                                                   : client->last_error()));
    return out;
  }
  core::log_line(server, "Populating Values");
  if (request.Count() == 1) core::log_line(server, "ER:Unable to find schema - " + schema);
  const std::string table = server.store.general.VEXRASUBTABLE;
  // Request fields are 1-based; each takes the submission table value stored under the field's own
  // name.
  for (int i = 1; i <= request.Count(); ++i) {
    request.SetValue(i, intake::GetSubTableValue(server, table, sub_id, request.NameOf(i)));
  }
  stamp_registration_identity(*client);
  core::log_line(server, "About to send request to BC System with SUBID=" + request.ValueByName("SUBID"));
  core::log_line(server, "Waiting for response from BC System");
  const int result = client->SendRequest(request, gw::kRegisterRequest);
  core::log_line(server, "Result=" + std::to_string(result));
  // building_control_result_text decides whether a non-success code is logged as an error or as an
  // ordinary line.
  if (result != gw::kSuccess) {
    const BcResultText line = building_control_result_text(result);
    if (line.is_error) core::log_error_line(server, sub_id + line.text);
    else core::log_line(server, sub_id + line.text);
    if (!client->last_error().empty()) core::log_line(server, sub_id + " " + client->last_error());
    return out;
  }
  out.bc_id = request.ValueByName("APPNO");
  // success is set only once an APPNO exists, and nothing after this clears it; later failures
  // only add to failed.
  if (out.bc_id.empty()) return fail("the building-control system answered without an APPNO");
  out.success = true;

  // The ID first: should anything after it fail, the submission still shows it registered.
  std::vector<std::string> failed;
  {
    std::string id = sub_id, bc_ref;
    store::SubmissionRecord record;
    record.SubID = sub_id;
    Status loaded = store::LoadSubLog(server, id, record, bc_ref);
    record.BCREF = out.bc_id;
    // A record that failed to load is not saved, so a mostly empty record never overwrites
    // SUBMISSIONLOG; the load error is reported instead.
    Status saved = loaded.ok() ? store::subSaveSubLog(server, record) : loaded;
    if (!saved.ok()) failed.push_back("SUBMISSIONLOG (" + saved.error().message + ")");
  }
  core::log_line(server, "Updating Submission Values");
  if (Status st = SAVELKXML(server, sub_id, request, false); !st.ok()) {
    failed.push_back("the submission table (" + st.error().message + ")");
  }
  core::log_line(server, "Updating Document Values");
  auto docs = subGetSubDocuments(server, sub_id);
  if (!docs) {
    failed.push_back("the documents (" + docs.error().message + ")");
  } else {
    core::log_line(server, "Attachments to update =" + std::to_string(docs->size()));
    for (const auto& doc : *docs) {
      // An error skips the spreadsheet step, and an empty result leaves no spreadsheet to update.
      auto sheet = subUpdateDocFromReply(server, doc, sub_id, out.bc_id, request);
      if (!sheet) failed.push_back("document " + doc.DWGNO + " (" + sheet.error().message + ")");
      else if (*sheet && !subUpdateXLSubmissionDoc(server, **sheet, request).ok()) {
        failed.push_back("the spreadsheet of " + doc.DWGNO);
      }
    }
  }
  if (!failed.empty()) {
    out.partial = true;
    std::string list;
    for (const auto& f : failed) list += (list.empty() ? "" : ", ") + f;
    core::log_error_line(server, sub_id + " Registered as " + out.bc_id + " but not updated: " + list);
  }
  return out;
}

}  // namespace vexra::tasks
