// Plain text from an HTML mail body, for mails that carry no text part.
#pragma once

#include <string>
#include <string_view>

namespace vexra::platform::mailbox {

// Tags dropped (script and style with their content), block ends and <br> become line
// breaks, list items start with "- ", character references decoded, runs of blanks
// collapsed and at most one empty line kept between paragraphs.
std::string html_to_text(std::string_view html);

}  // namespace vexra::platform::mailbox
