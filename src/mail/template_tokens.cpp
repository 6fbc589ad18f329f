/*
 * Fills tokens in texts with values looked up by name without regard to case. TokenValues stores
 * each value under the upper-case form of its name. FillTextTokens replaces "[NAME]" text tokens
 * whose names have values. FillHtmlTokens replaces "[D^:NAME]" and "[D_:NAME]" tokens, escaping
 * plain values. Both scan left to right once and copy inserted values straight to the output.
 */
#include "mail/template_tokens.h"

#include "platform/text/case.h"
#include "platform/text/escape.h"

namespace vexra::mail {
namespace text = platform::text;

TokenValues& TokenValues::set(std::string_view name, std::string value) {
  // Setting a name again, in any case, replaces its earlier value.
  by_upper_name_[text::to_upper(name)] = TokenValue{std::move(value), false};
  return *this;
}

TokenValues& TokenValues::set_markup(std::string_view name, std::string markup) {
  by_upper_name_[text::to_upper(name)] = TokenValue{std::move(markup), true};
  return *this;
}

const TokenValue* TokenValues::find(std::string_view name) const {
  auto it = by_upper_name_.find(text::to_upper(name));
  return it == by_upper_name_.end() ? nullptr : &it->second;
}

std::string FillTextTokens(std::string_view in, const TokenValues& values) {
  std::string out;
  out.reserve(in.size());
  std::size_t pos = 0;
  while (pos < in.size()) {
    const auto open = in.find('[', pos);
    if (open == std::string_view::npos) break;
    const auto close = in.find_first_of("[]", open + 1);
    if (close == std::string_view::npos) break;
    // The outer "[" and the text after it are copied as written, and scanning resumes at the inner
    // bracket.
    if (in[close] == '[') {  // "[a [SUBID]": the token starts at the inner bracket
      out.append(in.substr(pos, close - pos));
      pos = close;
      continue;
    }
    const TokenValue* value = values.find(in.substr(open + 1, close - open - 1));
    // A known name drops the token itself, from open to close; an unknown name keeps it by copying
    // through close.
    out.append(in.substr(pos, value ? open - pos : close + 1 - pos));
    if (value) out += value->text;
    pos = close + 1;
  }
  out.append(in.substr(pos));
  return out;
}

HtmlFill FillHtmlTokens(std::string_view in, const TokenValues& values) {
  constexpr std::size_t kOpeningLength = 4;  // "[D^:" or "[D_:"
  HtmlFill fill;
  fill.text.reserve(in.size() + in.size() / 4);
  // Searching the upper-case copy finds "[d^:" as well as "[D^:", while names are still read from
  // in at the same offsets.
  const std::string upper = text::to_upper(in);  // same byte positions as in

  std::size_t pos = 0;
  for (std::size_t b = upper.find("[D", pos); b != std::string::npos; b = upper.find("[D", b + 1)) {
    if (b + kOpeningLength > upper.size()) break;
    // Only "^" or "_" followed by ":" makes an opening; "[D:x" and "[D^x" are skipped.
    if ((upper[b + 2] != '^' && upper[b + 2] != '_') || upper[b + 3] != ':') continue;
    const auto c = in.find(']', b + kOpeningLength);
    if (c == std::string_view::npos) {
      fill.unclosed = Error(Errc::parse, "template token opened at offset " + std::to_string(b) +
                                             " has no closing \"]\"; the rest of the text is left as it is");
      break;
    }
    fill.text.append(in.substr(pos, b - pos));
    const TokenValue* value = values.find(in.substr(b + kOpeningLength, c - b - kOpeningLength));
    if (!value) {
      fill.text += "n/a";
    } else if (value->text.empty()) {
      fill.text += "....";
    } else if (value->is_markup) {
      fill.text += value->text;
    } else {
      fill.text += text::html_escape(value->text);
    }
    ++fill.replaced;
    pos = c + 1;
    b = c;  // the loop's b + 1 starts right after the token
  }
  fill.text.append(in.substr(pos));
  return fill;
}

}  // namespace vexra::mail
