// Tokens in the texts the server sends: square-bracket words in setting texts ("[SUBID]") and
// the "[D^:NAME]" / "[D_:NAME]" tokens of HTML documents copied from templates.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vexra::mail {

struct TokenValue {
  std::string text;
  bool is_markup = false;  // trusted HTML made by the server itself; not escaped
};

// The values of one fill: names matched without regard to case.
class TokenValues {
 public:
  TokenValues& set(std::string_view name, std::string value);
  // A value that is already HTML (the tracking table); placed into HTML as it stands.
  TokenValues& set_markup(std::string_view name, std::string markup);
  const TokenValue* find(std::string_view name) const;

 private:
  std::map<std::string, TokenValue> by_upper_name_;
};

// Text tokens: every "[NAME]" whose NAME has a value is replaced by that value (an empty value
// removes the token); other bracketed text stays as written. One left-to-right scan: an
// inserted value is never searched again.
std::string FillTextTokens(std::string_view text, const TokenValues& values);

struct HtmlFill {
  std::string text;
  std::size_t replaced = 0;
  // Set when a token opening has no "]" after it: the scan ended there and the text from that
  // opening on is unchanged.
  std::optional<Error> unclosed;
};

// HTML tokens: "[D^:" or "[D_:" (either case), a name (every character up to the first "]",
// blanks kept) and "]". A name without a value gives "n/a", an empty value "....", any other
// value is HTML-escaped unless it is markup. Both openings are filled in one scan in the order
// they stand; inserted values are never scanned again. No length limit.
HtmlFill FillHtmlTokens(std::string_view text, const TokenValues& values);

}  // namespace vexra::mail
