/*
 * Decides the manager sign-in of a manual start: fnManagerLogin loads the MANAGER row into
 * docreg.CurrentUser, builds the form once, then loops on the window's answers until a cancel, a
 * data-set pick or a right password ends it. manager_password_again checks a later password
 * against that same loaded row, so it relies on fnManagerLogin having run.
 */
#include "console/sign_in.h"

#include "console/server.h"
#include "core/boxes.h"
#include "core/data_sets.h"
#include "core/password.h"
#include "docreg/users.h"
#include "platform/text/case.h"

namespace vexra::console {

namespace {

SignInForm form_for(Server& server) {
  SignInForm form;
  form.data_sets = core::subLoadDataSets(server);
  form.data_set = server.run.strCurrentDataSet;
  // With no current data set, the one fnFindDataSet finds from the local paths is shown.
  if (form.data_set.empty()) {
    form.data_set = core::fnFindDataSet(server, server.local.CentralPath, server.local.DataPath,
                                        server.local.DatabaseKind, "");
  }
  return form;
}

}  // namespace

bool fnManagerLogin(Server& server, SignInWindow& window) {
  // Only the MANAGER row of this data set counts, never what an earlier one left behind.
  server.docreg.CurrentUser = {};
  // A failed load is only logged; CurrentUser stays empty, so every password is refused.
  if (auto st = docreg::LoadUserDetails(server, "MANAGER"); !st.ok()) {
    core::log_failure(server, "fnManagerLogin", st.error());
  }
  const std::string stored(platform::text::trim_blanks(server.docreg.CurrentUser.Password));
  // Logged, not refused here: the window still opens, but every OK below is refused.
  if (stored.empty()) {
    core::log_error_line(server, "fnManagerLogin: MANAGER has no password; manual sign-in is refused");
  }
  const SignInForm form = form_for(server);
  for (;;) {
    SignInAttempt a = window.wait(form);
    switch (a.kind) {
      case SignInAttempt::Kind::cancel:
        window.closed(false, "Sign-in cancelled");
        return false;
      case SignInAttempt::Kind::pick:
        // An empty pick is refused with no message and the window waits again.
        if (a.data_set.empty()) {
          window.refused("");
          continue;
        }
        // A failed switch is only logged; the change is still flagged and the window closes
        // unsigned.
        if (auto st = core::fnSwitchDataSet(server, a.data_set); !st.ok()) {
          core::log_failure(server, "fnSwitchDataSet", st.error());
        }
        server.run.blnDataSetChanged = true;
        server.run.strCurrentDataSet = a.data_set;
        window.closed(false, "");
        return false;
      case SignInAttempt::Kind::ok:
        break;
    }
    if (stored.empty() || !core::verify_password(stored, a.password)) {
      window.refused(kInvalidPassword);
      continue;
    }
    // The form's data set becomes the current one only after the password is right.
    server.run.strCurrentDataSet = a.data_set;
    const bool super = server.docreg.CurrentUser.has(docreg::Right::SecSuper);
    if (!super) core::log_error_line(server, "fnManagerLogin: MANAGER has no supervisor right");
    window.closed(super, super ? "" : "MANAGER has no supervisor right");
    return super;
  }
}

bool manager_password_again(const Server& server, const std::string& password) {
  const docreg::CurrentUserRecord& user = server.docreg.CurrentUser;
  const std::string stored(platform::text::trim_blanks(user.Password));
  return !stored.empty() && core::verify_password(stored, password) && user.has(docreg::Right::SecSuper);
}

}  // namespace vexra::console
