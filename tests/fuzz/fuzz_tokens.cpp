// The token filler: text tokens and HTML tokens over any text, with values that look like
// tokens themselves (they must never be scanned again).
#include <cstdlib>

#include "harness.h"
#include "mail/template_tokens.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexra;
  const std::string_view text = fuzz::as_view(data, size);
  mail::TokenValues values;
  values.set("SUBID", "[SUBID]").set("name", "<b>&\"'").set("EMPTY", "").set("d^:x", "[D^:x]");
  values.set("A B", "blank").set_markup("TABLE", "<table></table>");

  const std::string filled = mail::FillTextTokens(text, values);
  if (text.find('[') == std::string_view::npos && filled != text) std::abort();  // nothing to fill
  const mail::HtmlFill html = mail::FillHtmlTokens(text, values);
  if (html.replaced == 0 && !html.unclosed && html.text != text) std::abort();
  return 0;
}
