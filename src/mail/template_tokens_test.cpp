#include "mail/template_tokens.h"

#include <gtest/gtest.h>

namespace vexra::mail {
namespace {

// The values of a receipt: RECTO..LOC_POSTCODE as a caller fills them.
TokenValues receipt() {
  TokenValues v;
  v.set("RECTO", "Ann Lee")
      .set("SUBID", "SUB42")
      .set("SUBRECID", "REC7")
      .set("LGPREF", "{AB12}")
      .set("LGP-REF", "{AB12}")
      .set("BCID", "")
      .set("SUBRECCOMMENT", "Thanks");
  return v;
}

TEST(HtmlTokens, Fill) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"<p>[D^:SUBID]</p>", "<p>SUB42</p>"},
      {"[d^:subid] [D_:SuBiD]", "SUB42 SUB42"},
      {"[D^:LGP-REF]", "{AB12}"},
      {"[D^:NOSUCHNAME]", "n/a"},
      {"[D^:BCID]", "...."},
      {"[D^:SUBID][D^:SUBRECID]", "SUB42REC7"},
      {"[D_:SUBID] then [D^:RECTO]", "SUB42 then Ann Lee"},  // both openings, in the order they stand
      {"[D^: SUBID]", "n/a"},                                 // blanks belong to the name
      {"no tokens [SUBID] [D:x] [D^x]", "no tokens [SUBID] [D:x] [D^x]"},
      {"", ""},
      {"[D^:SUBID", "[D^:SUBID"},
      {"[D^:SUBID] [D_:RECTO", "SUB42 [D_:RECTO"},
      {"tail [D", "tail [D"},
  };
  const TokenValues values = receipt();
  for (const auto& c : cases) {
    EXPECT_EQ(FillHtmlTokens(c.in, values).text, c.want) << c.in;
  }
}

TEST(HtmlTokens, ValuesAreEscapedAndNeverRescanned) {
  TokenValues v;
  v.set("RECTO", "<script>alert('x')</script>")
      .set("SUBID", "[D^:RECTO]")
      .set("SUBRECCOMMENT", "A & B \"quoted\"")
      .set_markup("TRACKTABLE", "<table><tr><td>[D^:SUBID]</td></tr></table>");
  const HtmlFill fill = FillHtmlTokens("[D^:RECTO]|[D^:SUBID]|[D_:SUBRECCOMMENT]|[D^:TRACKTABLE]", v);
  EXPECT_EQ(fill.text,
            "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;|[D^:RECTO]|A &amp; B &quot;quoted&quot;|"
            "<table><tr><td>[D^:SUBID]</td></tr></table>");
  EXPECT_EQ(fill.replaced, 4u);
  EXPECT_FALSE(fill.unclosed);
}

TEST(HtmlTokens, UnclosedTokenStopsTheScanWithTheTextIntact) {
  const std::string in = "<p>[D^:SUBID]</p><p>[D_:RECTO</p>" + std::string(1000, 'x') + "[D^:SUBID]";
  const HtmlFill fill = FillHtmlTokens(in, receipt());
  // The last token has a "]" after the unclosed one, so that one takes everything up to it
  // as its name: the scan fills it with "n/a"; only a token with no "]" at all stops it.
  EXPECT_FALSE(fill.unclosed);
  EXPECT_EQ(fill.text, "<p>SUB42</p><p>n/a");

  const HtmlFill open = FillHtmlTokens("[D^:SUBID] <b>[D_:RECTO</b>", receipt());
  ASSERT_TRUE(open.unclosed);
  EXPECT_EQ(open.unclosed->code, Errc::parse);
  EXPECT_NE(open.unclosed->message.find("offset 14"), std::string::npos) << open.unclosed->message;
  EXPECT_EQ(open.text, "SUB42 <b>[D_:RECTO</b>");
  EXPECT_EQ(open.replaced, 1u);
}

TEST(HtmlTokens, NoLengthLimit) {
  // Far past the old 32,767-character scan; values that grow the text keep every token.
  std::string in;
  for (int i = 0; i < 5000; ++i) in += "<td>[D^:SUBRECCOMMENT]</td>" + std::string(20, ' ');
  TokenValues v;
  v.set("SUBRECCOMMENT", std::string(100, 'y'));
  const HtmlFill fill = FillHtmlTokens(in, v);
  EXPECT_EQ(fill.replaced, 5000u);
  EXPECT_EQ(fill.text.find("[D^:"), std::string::npos);
  EXPECT_EQ(fill.text.size(), 5000u * (4 + 100 + 5 + 20));
}

TEST(TextTokens, Fill) {
  TokenValues v;
  v.set("SUBID", "SUB42").set("BCID", "").set("CREATEDATE", "04/03/2026 05:06:07").set("PPREF", "[SUBID]");
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Ref [subid] received [CreateDate]", "Ref SUB42 received 04/03/2026 05:06:07"},
      {"BC:[BCID].", "BC:."},                         // an empty value removes the token
      {"[OTHER] and [SUBID", "[OTHER] and [SUBID"},   // unknown and unclosed text stays
      {"[[SUBID]]", "[SUB42]"},
      {"[a [SUBID] b]", "[a SUB42 b]"},
      {"pp [PPREF]", "pp [SUBID]"},                  // inserted values are not searched again
      {"[D^:SUBID]", "[D^:SUBID]"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FillTextTokens(c.in, v), c.want) << c.in;
}

}  // namespace
}  // namespace vexra::mail
