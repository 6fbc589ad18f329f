// The document system's server settings: the one SERVERSETTINGS row of the system database,
// read at start-up (and again after a data-set switch) into server.settings, which the
// register code consults for the rest of the run.
#pragma once

#include <string>
#include <vector>

#include "platform/result.h"

namespace vexra::core {

struct Server;

struct ServerSettingsRecord {
  bool ApprovalRequiresChange = false;
  bool RealNames = false;
  bool WindowsLogin = false;
  bool MapDwgToPartno = false;
  bool MapShortDwgToPartno = false;
  bool Developmentrevisions = false;
  bool PartsEnabled = false;         // only ever true with the edition "DVPLUS"
  bool PartsFromReg = false;
  bool groupnopartprefix = false;
  bool Owners = false;
  bool WORKFLOW = false;
  std::string TransPrefix;
  std::string MailPrefix;
  std::string ChangeReqPrefix;
  std::string ChangeNotePrefix;
  std::string IssuePrefix;
  std::string ScanPrefix;
  std::string ChangeRequestWorkPath;
  bool ProjectSecurity = false;
  bool DocumentSecurity = false;
  std::string InternalDocFormat;
  std::string InternalDocExt;        // ".HTM", ".RTF" or ".PDF", from InternalDocFormat
  std::string partslistsheet;
  std::string distlistsheet;
  std::string histlistsheet;
  std::string inspsheet;
  std::string revnotesheet;
  bool NamedPlots = false;
  std::string PrinterFont;
  std::string PrinterFontSize;
  std::string TransMittalDoc;
  std::string ChangeReqDoc;
  std::string IssueNoteDoc;
  std::string RevNoteDoc;
  bool MultiEdit = false;
  bool ViewWhileEdit = false;
  bool ForceRefIssue = false;
  bool WorkflowUser = false;         // DVUSER4WORKFLOW.DAT exists in the server folder
  // <local folder>/TEMP/TEMPPRINT.<ext>; set with InternalDocExt, read by nothing here.
  std::string TempPrintFile;

  bool operator==(const ServerSettingsRecord&) const = default;
};

// mode "SET" (exact) loads the row(s) into server.settings; "ALL" appends the listing
// lines (label TAB value TAB type TAB KEY) of the current record to `listing`; any other mode
// reads nothing. Every mode sets the workflow-user flag.
// A missing column or a Null keeps the field's value and is logged. Only a system database
// that cannot be reached, or a missing SERVERSETTINGS table, fails the load (fatal to start-up).
Status LoadServerSettings(Server& server, const std::string& mode,
                          std::vector<std::string>* listing = nullptr);

}  // namespace vexra::core
