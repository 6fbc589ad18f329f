/*
 * Builds ui host message boxes from plain arguments.
 */
#include "core/boxes.h"

#include "core/server.h"

namespace vexra::core {

platform::ui::Answer show_box(platform::ui::Host& host, const std::string& text, platform::ui::Icon icon,
                              const std::string& title, platform::ui::Buttons buttons,
                              int default_button) {
  platform::ui::Box box;
  box.text = text;
  box.icon = icon;
  box.title = title;
  box.buttons = buttons;
  box.default_button = default_button;
  return host.message_box(box);
}

// The fatal box's answer is not read. The returned Error carries the box text as its message, with
// the given code, Errc::internal by default.
Error fatal_box(Server& server, const std::string& text, platform::ui::Icon icon,
                const std::string& title, Errc code) {
  platform::ui::Box box;
  box.text = text;
  box.icon = icon;
  box.title = title;
  box.fatal = true;
  server.host.message_box(box);
  return Error(code, text);
}

}  // namespace vexra::core
