// Users, groups and rights of the document system: NAMESTBL (users and groups), GROUPTABLE
// (membership), SECPROJECT and SECURITYTBL (rights per project and per document), all in the
// system database. Every look-up is read-only; the searched value is always bound.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/db_context.h"
#include "docreg/document_record.h"
#include "platform/result.h"

namespace vexra::docreg {
struct Server;
}

namespace vexra::docreg {

// The 31 rights of a user, in the order the user row is read.
enum class Right : std::size_t {
  SecDel, SecViewDoc, SecEditDoc, SecCreateDoc, SecViewPart, SecEditPart, SecCreatePart,
  SecRelease, SecCheck, SecIssue, SecViewPartL, SecEditPartL, SecAssy, SecGenRep, SecEditRep,
  SecSuper, SecEditDB, SecViewHist, SecViewDist, SecApprove, SecUser1, SecUser2, SecUser3,
  SecUser4, SecUser5, SecUser6, SecUser7, SecTiming, SecIssuedDocOnly, SecCreateMarkup,
  SecViewMarkup,
};
inline constexpr std::size_t kRightCount = 31;
// The NAMESTBL column of each right, by the order above.
extern const std::array<const char*, kRightCount> kRightColumns;

// The signed-in user. A load overwrites what it reads and leaves the rest alone.
struct CurrentUserRecord {
  std::string Password;  // as stored: a one-way hash, checked with core::verify_password; never logged
  std::string MailType;
  std::string UserType;
  std::array<bool, kRightCount> rights{};
  std::string Interface;
  std::string InterfaceStyle;
  std::string FullName;
  std::string EmailAddress;
  std::string EmailPassword;  // the user's mail profile password; never logged
  std::string RedlineExt;
  std::string Preferences;
  std::int32_t REDLINECOLOUR = 0;
  std::int32_t REDLINEWIDTH = 0;
  std::int16_t REDLINELAYER = 0;
  std::string EMAILPROFILE;
  bool ENABLEREFERENCES = false;

  bool has(Right r) const { return rights[static_cast<std::size_t>(r)]; }
};

// Rights on one project or document.
struct DocRights {
  bool Exist = false, View = false, Edit = false, Issue = false, Supervise = false;
  static DocRights all() { return {true, true, true, true, true}; }
  bool operator==(const DocRights&) const = default;
};

// Loads the user into server.docreg.CurrentUser, then merges the rights of the user's
// groups. An empty name does nothing. No row: the box "Username Not Found" and no field set,
// but the default profile and the groups still apply. Columns added to NAMESTBL in later
// versions (REDLINECOLOUR, REDLINEWIDTH, REDLINELAYER, EMAILPROFILE, ENABLEREFERENCES, and
// WORKFLOWENTRIES.COMMENT) are added when missing; their fields are then read at the next
// load. An empty EMAILPROFILE becomes the default profile's name. Returns the first failure
// met (each is also logged); the load still goes on past it.
Status LoadUserDetails(Server& server, const std::string& name);

// ORs the rights of every group of `name` into CurrentUser, and fills an empty Preferences
// from the first group that has some. A group missing from NAMESTBL shows "UserName Not
// Found in group" and the merge goes on.
Status MergeGroupSecurity(Server& server, const std::string& name);

// The UserType of the row of `name` as stored ("GROUP" for a group), "" when there is none.
Result<std::string> GetUserType(const core::DbContext& dbs, const std::string& name);

// The non-empty members of a group (trimmed), in GroupMember order.
Result<std::vector<std::string>> ReadGroupMembers(const core::DbContext& dbs, const std::string& group);

// The groups (trimmed) that list `member`, in GroupName order.
Result<std::vector<std::string>> ReadMemberGroups(const core::DbContext& dbs, const std::string& member);

// What the rights look-ups read besides SECPROJECT and SECURITYTBL of KRVDB: the server
// settings' two switches and the name list that rows about a group ("G") are looked up in.
struct RightsContext {
  const core::DbContext& dbs;
  bool project_security = false;   // ServerSettingsRecord::ProjectSecurity
  bool document_security = false;  // ServerSettingsRecord::DocumentSecurity
  const std::vector<std::string>& name_list;  // the server's NameList
};

// Rights of a user on a project: all when the project has no SECPROJECT rows; else the OR of
// the rows about the user (trimmed name, exact case) or about a group in the name list.
Result<DocRights> ReadProjectRights(const RightsContext& ctx, const std::string& project, const std::string& user);

// The document asked about, and whose rights.
struct DocRightsQuery {
  std::string dwgno, sheet, project;  // a number that is empty when cleaned: the record's three
  std::string user;
};

// Rights of a user on one document: the project's rights under project security; under
// document security all for "MANAGER", else the OR of the document's SECURITYTBL rows that
// apply (replacing the project's when the document has any); neither switch: all. `rights`
// comes in as the caller's starting value and stays where no step sets it.
Status CheckDocRights(const RightsContext& ctx, const DocumentRecord& record, const DocRightsQuery& query,
                      DocRights& rights);

}  // namespace vexra::docreg
