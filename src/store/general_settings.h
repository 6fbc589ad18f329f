// General settings: the one GENERALSETTINGS row of the server database, held for the run.
#pragma once

#include <filesystem>
#include <string>

#include "platform/result.h"

namespace vexra::store {
struct Server;
}

namespace vexra::store {

// Every text is trimmed on load, so a blank value means unset.
struct GeneralSettings {
  std::string SUBSROOTDIR;
  std::string TEMPDIR;  // never blank after a load: the system temporary folder by default
  std::string VEXRASUBTABLE;
  std::string SUBMISSIONFILE;
  bool SUBFILEHASDESC = false;
  std::string ATTACHFILENAME;
  bool ATTACHFILEHASDESC = false;
  std::string DEFAULTPROJECT;
  std::string ForwardReceiptsTo;
  bool AutoTempDelete = false;
  bool SendReceipts = false;
  std::string ReportErrorsTo;
  bool RegisterInDocvane = false;
  std::string ReceiptText;
  bool FileNamesTruncated = false;
  std::string SubFrom;
  std::string SubFromEmail;
  std::string DvSubIDField;
  std::string ConfirmWebsiteName;
  std::string ConfirmWebsiteEmail;
  bool SendResults = false;
  bool SendWebsiteReceipts = false;
  bool SendWebSiteResults = false;
  std::string TrackText;
  std::string ApproveText;
  std::string RejectText;
  std::string PromptText;
  std::string OverdueText;
  std::string PaymentText;
  std::string PromptTime;
  bool PromptEnabled = false;
  std::string DvBcIDField;
  std::string LGPREFField;
  std::string BADEMAILSTO;
  std::string NOTIFY;
};

// Reads the row into server.store.general. A missing table is made empty; missing late
// columns (NOTIFY, DvBcIdField, BadEmailsTo, LGPREFFIELD, PAYMENTTEXT) are added and the row
// read again. Failures are logged ("LoadGeneralSettings:") and the load goes on; TEMPDIR gets
// its default whatever happened.
void LoadGeneralSettings(Server& server);

// A submission's working folder: TEMPDIR / "VEXRA" / sub_id. A blank TEMPDIR and a Sub ID
// that is empty or not a plain name are refused.
Result<std::filesystem::path> submission_work_folder(const GeneralSettings& settings,
                                                     const std::string& sub_id);

}  // namespace vexra::store
