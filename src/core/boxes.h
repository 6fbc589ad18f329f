// Message boxes through the ui host, and the box that ends the run.
#pragma once

#include <string>

#include "platform/result.h"
#include "platform/ui/host.h"

namespace vexra::core {

struct Server;

platform::ui::Answer show_box(platform::ui::Host& host, const std::string& text,
                              platform::ui::Icon icon = platform::ui::Icon::none,
                              const std::string& title = "",
                              platform::ui::Buttons buttons = platform::ui::Buttons::ok,
                              int default_button = 1);

// Shows a box after which the program ends, and returns the error that carries that end
// up to main (which closes what is open, flushes the log and exits with status 1).
Error fatal_box(Server& server, const std::string& text, platform::ui::Icon icon,
                const std::string& title, Errc code = Errc::internal);

}  // namespace vexra::core
