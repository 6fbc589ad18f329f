/*
 * Registers one planning application from a Planning Portal proposal file with the back office,
 * returning the ID it gives or "" on any failure. PlanningXmlReader reads the proposal, and a
 * request is built from the schema named after the application. The request is filled with the
 * reference numbers, the date and that application's own XML, then sent. Each failure is logged
 * and ends the call early.
 */
#include "tasks/registration_pp.h"

#include "core/status_log.h"
#include "platform/gateway/result_codes.h"
#include "tasks/gateway_connection.h"
#include "tasks/gateway_results.h"
#include "tasks/planning_xml_reader.h"
#include "tasks/server.h"
#include "tasks/stored_file.h"

namespace vexra::tasks {

namespace gw = platform::gateway;

namespace {

constexpr const char* kWhere = "subPP_RegisterApp:";

void log_detail(const core::LogContext& ctx, const gw::Client& client) {
  // Adds the gateway's last error text to the log when there is one.
  if (!client.last_error().empty()) core::log_line(ctx, std::string(kWhere) + client.last_error());
}

}  // namespace

std::string subPP_RegisterApp(Server& server, const std::filesystem::path& planning_file, const std::string& application) {
  core::log_line(server, "Initialising Linkra for Planning");
  gw::Client* client = server.tasks.gateway.vxLinkra;
  if (!client) {
    core::log_error_line(server, std::string(kWhere) + "no back-office gateway; nothing registered");
    return "";
  }
  stamp_registration_identity(*client);
  core::log_line(server, "Extracting from file:" + planning_file.string());
  core::log_line(server, "About to Register App Type:" + application);

  PlanningXmlReader reader;
  // Any Load code other than 1 is turned into its text and logged, and nothing is sent.
  if (const int loaded = reader.Load(stored_file(planning_file)); loaded != 1) {
    core::log_error_line(server, planning_load_text(loaded));
    return "";
  }
  const int count = reader.ApplicationCount();

  core::log_line(server, "Sending Register Request To Planning");
  // For application "Householder" the schema is "LKPPHouseholder1_0".
  const std::string schema = "LKPP" + application + "1_0";
  core::log_line(server, "About to create LinkraXML from Schema");
  gw::Request request = client->RequestFromSchema(schema);
  if (request.State() != gw::Request::kReady) {
    switch (request.ErrorCode()) {
      case gw::Request::kInvalidSchema: core::log_error_line(server, "Invalid Schema"); break;
      case gw::Request::kSchemaNotFound: core::log_error_line(server, "Schema not found path" + request.SchemaPath()); break;
      default: core::log_error_line(server, "Error setting LKXML Error " + std::to_string(request.ErrorCode()));
    }
    log_detail(server, *client);
    return "";
  }

  int index = 0;
  // The first application whose type equals the name exactly is used, and the loop stops there.
  for (int i = 1; i <= count && index == 0; ++i)
    if (reader.ApplicationType(i) == application) index = i;
  if (index == 0) {
    // Sending whatever stands at no index would register the wrong application.
    core::log_error_line(server, std::string(kWhere) + "the proposal holds no application of type " + application +
                                     "; nothing sent");
    return "";
  }
  core::log_line(server, "App Form Index =" + std::to_string(index));

  core::log_line(server, "Setting Planning Request Values");
  const std::string ref = std::to_string(reader.RefNum());
  // SubID and RefNum both take the portal reference number as text, such as "42".
  const std::pair<const char*, std::string> values[] = {
      {"SubID", ref},
      {"RefNum", ref},
      {"FormattedRefNum", reader.FormattedRefNum()},
      {"DateSubmittedToPortal", reader.DateSubmitted()},
      {"Description", application},
      {"PlanningPortalXML", reader.ApplicationXml(index)},
  };
  for (const auto& [name, value] : values) {
    const int i = request.IndexOf(name);
    // A field the schema lacks is logged with the schema and field name, and the loop goes on to
    // the next value.
    if (i == 0) core::log_error_line(server, std::string(kWhere) + "the schema " + schema + " has no field " + name);
    request.SetValue(i, value);
  }

  core::log_line(server, "Requesting Unique ID from Planning System");
  const int result = client->SendRequest(request, gw::kRegisterRequest);
  if (result != gw::kSuccess) {
    core::log_error_line(server, kWhere + planning_result_text(result));
    log_detail(server, *client);
    return "";
  }
  // The ID is read back from the request's APPNO field after the send; an empty value counts as a
  // failure even when the send succeeded.
  const std::string id = request.GetValue(request.IndexOf("APPNO"));
  if (id.empty()) {
    core::log_error_line(server, std::string(kWhere) + "the planning system answered without an APPNO");
    return "";
  }
  core::log_line(server, "Got Unique ID '" + id + "' Register Doc In Docvane");
  return id;
}

}  // namespace vexra::tasks
