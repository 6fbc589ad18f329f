/*
 * Checks that UuDecoder turns one fixed uuencoded block back into its 355 bytes, and that damaged
 * input fails. The local decode helper feeds the text one line at a time through UuDecoder::line
 * and then calls finish, stopping at the first error. The first test passes every line through
 * three transports before decoding. The second test cuts or splices kEncoded and expects a parse
 * error whose message contains a given fragment.
 */
#include "platform/mailbox/uudecode.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vexra::platform::mailbox {
namespace {

// 355 bytes (every byte value, a run of zeros, a tail) as a common encoder writes them:
// blanks for zero bits, so several lines end in blanks.
constexpr std::string_view kEncoded =
R"uu(begin 644 DRAWING.ZIP
M  $" P0%!@<("0H+# T.#Q 1$A,4%187&!D:&QP='A\@(2(C)"4F)R@I*BLL
M+2XO,#$R,S0U-C<X.3H[/#T^/T!!0D-$149'2$E*2TQ-3D]045)35%565UA9
M6EM<75Y?8&%B8V1E9F=H:6IK;&UN;W!Q<G-T=79W>'EZ>WQ]?G^ @8*#A(6&
MAXB)BHN,C8Z/D)&2DY25EI>8F9J;G)V>GZ"AHJ.DI::GJ*FJJZRMKJ^PL;*S
MM+6VM[BYNKN\O;Z_P,'"P\3%QL?(R<K+S,W.S]#1TM/4U=;7V-G:V]S=WM_@
MX>+CY.7FY^CIZNOL[>[O\/'R\_3U]O?X^?K[_/W^_P                  
M                                                            
H                                         %!+ P0@=&%I;   
 
end
)uu"
    ;

// 256 byte values, then 90 zero bytes, then the 9-byte tail: 256 + 90 + 9 = 355, the count named
// above kEncoded.
std::string expected_bytes() {
  std::string out;
  for (int b = 0; b < 256; ++b) out += static_cast<char>(b);
  out += std::string(90, '\0');
  out += std::string("PK\x03\x04 tail");
  return out;
}

// Feeds the text line by line, each line first passed through `transport`.
Result<std::string> decode(std::string_view text, std::string (*transport)(std::string) = nullptr) {
  // A fresh decoder for each call, so no state carries over from one case to the next.
  UuDecoder decoder;
  std::string out, line;
  std::istringstream in{std::string(text)};
  // getline drops the '\n' but keeps any '\r' before it, so the decoder sees exactly what the
  // transport produced.
  while (std::getline(in, line)) {
    if (transport) line = transport(line);
    VEXRA_TRY(decoder.line(line, out));
  }
  // The cut-short cases feed only well-formed lines, so their error can only come from this call.
  VEXRA_TRY(decoder.finish());
  return out;
}

// Simulates a transport that trims trailing blanks; several lines of kEncoded end in blanks that
// carry zero bits.
std::string strip_trailing_blanks(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// getline has already removed the '\n', so appending '\r' gives the line as a CRLF transport would
// deliver it.
std::string with_crlf(std::string line) { return line + "\r"; }

TEST(UuDecoder, DecodesWholeWhateverTheTransportDidToLineEnds) {
  // The unary + turns the captureless lambda into a plain function pointer, so all three entries
  // have one type and can share the initializer list.
  for (auto transport : {+[](std::string l) { return l; }, &strip_trailing_blanks, &with_crlf}) {
    auto got = decode(kEncoded, transport);
    ASSERT_TRUE(got.ok()) << got.error().message;
    EXPECT_EQ(*got, expected_bytes());
  }
}

TEST(UuDecoder, ContentThatDoesNotDecodeWholeIsAnError) {
  const std::string text(kEncoded);
  // n must not exceed the number of lines: past the last line, find returns npos and npos + 1
  // wraps round to 0.
  const auto line_end = [&](int n) {  // offset just past the n-th line
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) at = text.find('\n', at) + 1;
    return at;
  };
  // Each case pairs a damaged text with a fragment its error message must contain.
  struct Case {
    std::string text;
    std::string says;
  } cases[] = {
      {text.substr(0, line_end(4)), "ends before its \"end\" line"},            // cut short
      {text.substr(0, line_end(10)), "ends before its \"end\" line"},           // no "end"
      {text.substr(line_end(1)), "no \"begin\" line"},
      {text.substr(0, line_end(2)) + "M" + std::string(70, 'A') + "\n" + text.substr(line_end(2)),
       "line 3 holds 70 characters where its length byte allows 60"},
      {text.substr(0, line_end(1)) + "M~~~~\n" + text.substr(line_end(1)), "line 2 holds a character"},
      {text.substr(0, line_end(1)) + "\x7f" "AAA\n" + text.substr(line_end(1)), "line 2 does not start"},
      {text.substr(0, line_end(10)) + "more data\nend\n", "line 11 follows the last data line"},
  };
  for (const auto& c : cases) {
    auto got = decode(c.text);
    ASSERT_FALSE(got.ok()) << c.says;
    EXPECT_EQ(got.error().code, Errc::parse);
    // A substring match lets the message carry more detail, such as the line number, around the
    // fragment.
    EXPECT_NE(got.error().message.find(c.says), std::string::npos) << got.error().message;
  }
}

}  // namespace
}  // namespace vexra::platform::mailbox
