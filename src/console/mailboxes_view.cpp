/*
 * Lets the console show and edit the mail account settings of one of three mailboxes. view_arg
 * maps the "mailbox" argument to a view and its caption, and list reads the settings held in
 * server.store.console_mailboxes. save and password each build a full profile, address and
 * password set from those settings with one value replaced, then hand it to store_mailbox.
 * store_mailbox checks the text widths against EMAILSETTINGS before store::SaveMailboxEdit writes
 * anything.
 */
#include "console/mailboxes_view.h"

#include "console/call_args.h"
#include "console/column_widths.h"
#include "store/mailbox_settings.h"
#include "store/row_io.h"

namespace vexra::console {

namespace ui = platform::ui;

namespace {

struct MailboxView {
  const char* type;
  const char* caption;
};
constexpr MailboxView kViews[] = {
    {"SUBMISSIONS", "Submission Mail Settings"},
    {"TRACKING", "Tracking Mail Settings"},
    {"INFORMATION", "Information Mail Settings"},
};

// The match is exact and case-sensitive, so "tracking" is refused with the list of the three
// names.
Result<const MailboxView*> view_arg(const Json& args) {
  auto type = text_arg(args, "mailbox");
  if (!type.ok()) return type.error();
  for (const MailboxView& v : kViews) {
    if (*type == v.type) return &v;
  }
  return Error(Errc::invalid_argument, "'" + *type + "' is not a mailbox (SUBMISSIONS, TRACKING or INFORMATION)");
}

Json list(Server& server, const MailboxView& view) {
  const store::MailboxSettings& m = *server.store.console_mailboxes.of(view.type);
  // The password row always shows "****", never the stored value; only rows 1 and 2 are edited
  // through save.
  Json rows = Json::array({setting_row(1, "Email User Name (Profile)", "TEXT", m.EmailUserName),
                           setting_row(2, "Email address to check", "EMAIL", m.EmailAddress),
                           setting_row(3, "Email Password", "PASSWORD", "****")});
  return Json{{"caption", view.caption}, {"rows", rows}};
}

// A missing EMAILSETTINGS row is an error for the page to show: nothing was stored.
Status store_mailbox(Server& server, const MailboxView& view, const std::string& profile, const std::string& address,
                     const std::string& password) {
  {
    // The table is opened only to check the widths. Its handle goes out of scope at the end of
    // this block, before SaveMailboxEdit runs.
    auto t = store::open_vexra_table(server, "EMAILSETTINGS");
    if (!t.ok()) return t.error();
    VEXRA_TRY(check_widths(*t, {{"Email User Name (Profile)", "EMAILUSERNAME", profile},
                                {"Email address to check", "EMAILADDRESS", address}}));
  }
  Status st = store::SaveMailboxEdit(server, view.type, profile, address, password);
  // Only not_found is replaced by the message naming the mailbox; every other failure is returned
  // as SaveMailboxEdit gave it.
  if (!st.ok() && st.error().code == Errc::not_found) {
    return Error(Errc::not_found, std::string("There are no mail settings for ") + view.type +
                                      " in the server database (EMAILSETTINGS): nothing was saved");
  }
  return st;
}

Result<Json> save(Server& server, const Json& args) {
  auto view = view_arg(args);
  if (!view.ok()) return view.error();
  auto row = whole_arg(args, "row");
  if (!row.ok()) return row.error();
  auto value = text_arg(args, "value");
  if (!value.ok()) return value.error();
  const store::MailboxSettings& m = *server.store.console_mailboxes.of((*view)->type);
  // Starts from the settings in memory, so the field not being edited is saved with its current
  // value; the stored password is passed through unchanged.
  std::string profile = m.EmailUserName, address = m.EmailAddress;
  if (*row == 1) {
    profile = *value;
  } else if (*row == 2) {
    // The only check on an address is that it contains '@'. A rejected address is not an error:
    // the page gets saved false and the old address back, so it can restore the cell.
    if (value->find('@') == std::string::npos) {
      server.host.message_box(
          ui::Box{"The mail address you have typed is not valid", "Docvane 2000", ui::Icon::exclamation});
      return Json{{"row", 2}, {"value", address}, {"saved", false}};
    }
    address = *value;
  } else {
    return Error(Errc::invalid_argument, "mailbox row " + std::to_string(*row) + " is not typed in");
  }
  VEXRA_TRY(store_mailbox(server, **view, profile, address, m.EmailPassword));
  server.host.message_box(ui::Box{"You will have to restart Vexra Server for these changes to take effect",
                                  "Vexra Server", ui::Icon::information});
  return Json{{"row", *row}, {"value", *value}, {"saved", true}};
}

Result<Json> password(Server& server, const Json& args) {
  auto view = view_arg(args);
  if (!view.ok()) return view.error();
  auto typed = server.host.ask_password("Email Password");
  // If the dialog returns no password, the call answers saved false and nothing is changed.
  if (!typed) return Json{{"saved", false}};
  const store::MailboxSettings& m = *server.store.console_mailboxes.of((*view)->type);
  VEXRA_TRY(store_mailbox(server, **view, m.EmailUserName, m.EmailAddress, *typed));
  return Json{{"saved", true}};
}

}  // namespace

void register_mailboxes_calls(ApiTable& table) {
  table.add("mailboxes.load", [](Server& server, const Json& args) -> Result<Json> {
    auto view = view_arg(args);
    if (!view.ok()) return view.error();
    return list(server, **view);
  });
  table.add("mailboxes.save", save);
  table.add("mailboxes.password", password);
}

}  // namespace vexra::console
