#include "app/assembly.h"

#include "app/listener_log.h"
#include "app/schema.h"
#include "app/server.h"
#include "intake/planning.h"
#include "intake/stored_files.h"
#include "intake/submission_table.h"
#include "intake/submissions.h"
#include "mail/tracking_reply.h"
#include "platform/gateway/result_codes.h"
#include "tasks/gateway_connection.h"
#include "tasks/gateway_registration.h"
#include "tasks/id_updates.h"

namespace vexra::app {

void connect_subsystems(Server& server) {
  // Connecting again (Main after a test's own set-up) starts the schema over.
  server.db.schema = platform::db::SchemaRegistry();
  register_tables(server.db.schema);
}

mail::MailHandlers mail_handlers(Server& server) {
  // Each handler is called with the mail layer's view of this same server.
  mail::MailHandlers h;
  h.submission = [&server](mail::Server&, mail::MailSession& session, const platform::mailbox::Message& message,
                           const std::string& profile, bool queue_receipts) {
    intake::subActionSubmissions(server, session, message, profile, queue_receipts);
  };
  h.planning = [&server](mail::Server&, mail::MailSession& session, const platform::mailbox::Message& message,
                         const std::string& profile, bool queue_receipts) {
    intake::subActionSubPlanning(server, session, message, profile, queue_receipts);
  };
  h.tracking = [](mail::Server& s, mail::MailSession& session, const platform::mailbox::Message& message) {
    mail::answer_tracking_request(s, session, message);
  };
  h.clear_interrupted = [&server](mail::Server&) { intake::clear_interrupted_submissions(server); };
  h.site_address = [&server](mail::Server&, store::SubmissionRecord& record) { intake::fill_site_address(server, record); };
  // Between mails and tasks a waiting back-office request is served, not made to resend.
  h.safe_point = [&server] {
    if (server.work) server.work->safe_point();
  };
  return h;
}

Status start_gateway(Server& server) {
  tasks::GetLinkra(server);
  // The task list registers only through a gateway that answered.
  if (server.tasks.gateway.blnLinkraOn) server.tasks.registration = std::make_shared<tasks::GatewayRegistration>();
  // The back office's own requests are served on the work thread; one that cannot get in
  // within the gateway's time-out is asked to come again. Without a work thread (a test's
  // start-up) none can get in.
  WorkThread* work = server.work;
  const std::chrono::milliseconds wait = std::chrono::seconds(server.installation.GatewayTimeout);
  auto serve = [&server, work, wait](int kind, const platform::gateway::Request& request) {
    if (!work) return platform::gateway::kResend;
    auto served = server.inbound_gate.serve(*work, [&] { return tasks::DataWrite(server, kind, request); }, wait);
    return served.value_or(platform::gateway::kResend);
  };
  auto fault = [&server, work](const std::string& what) {
    if (work) log_from_listener(*work, server, "Linkra listener", what);
  };
  // A listener that cannot start is logged there; outbound registrations still work. But
  // whatever else listens on its address gets the back office's requests, token and all:
  // then the start ends.
  auto listening = tasks::start_inbound(server, serve, fault);
  if (!listening.ok() && listening.error().code == Errc::busy) return listening;
  ignore_failure(listening, "logged by start_inbound");
  return ok_status();
}

void stop_gateway(Server& server) {
  server.inbound_gate.close();
  tasks::stop_inbound(server);
}

}  // namespace vexra::app
