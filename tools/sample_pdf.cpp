/*
 * Builds small one-page PDFs of an exact byte size. build lays out five numbered objects (catalog,
 * page tree, page, Helvetica font, content stream) and a cross-reference table of each object's
 * byte offset; the content stream draws the escaped title, then the padding. sample_pdf measures
 * the unpadded document first, then adjusts the padding until the whole file matches the requested
 * size.
 */
#include "sample_pdf.h"

#include <cstdio>
#include <random>
#include <vector>

namespace vexra::tools {

namespace {

std::string pdf_string(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    // Parentheses and backslashes are escaped so the title stays one literal string: A (b) becomes
    // (A \(b\)).
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

// Comment lines of random words, `n` bytes in all; a content stream ignores them.
std::string padding(std::size_t n, std::uint32_t seed) {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(n);
  // Every line takes at least its '%' and newline; a single byte left over becomes one space, so
  // the result is always exactly n bytes.
  while (out.size() + 2 <= n) {
    const std::size_t line = std::min<std::size_t>(n - out.size(), 72);
    out += '%';
    for (std::size_t i = 1; i + 1 < line; ++i) out += (rng() % 6 == 0) ? ' ' : letters[rng() % (sizeof letters - 1)];
    out += '\n';
  }
  if (out.size() < n) out += ' ';
  return out;
}

std::string build(const std::string& title, const std::string& pad) {
  const std::string content = "BT /F1 18 Tf 72 770 Td " + pdf_string(title) + " Tj ET\n" + pad;
  const std::vector<std::string> objects{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t at : offsets) {
    char entry[24];
    // Each entry is 20 bytes: the offset zero-padded to ten digits, generation 00000 and the
    // in-use mark.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
    out += entry;
  }
  return out + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
}

}  // namespace

std::string sample_pdf(const std::string& title, std::size_t size, std::uint32_t seed) {
  const std::size_t least = build(title, "").size();
  if (size <= least) return build(title, "");
  // The padding's length shows in /Length and startxref: settle it in a few rounds.
  std::size_t pad = size - least;
  std::string pdf = build(title, padding(pad, seed));
  for (int round = 0; round < 4 && pdf.size() != size; ++round) {
    // If padding 900 yields 3001 bytes against 3000 requested, the next round tries 899; after
    // four rounds the last build is returned even if it still misses.
    pad = pdf.size() > size ? pad - (pdf.size() - size) : pad + (size - pdf.size());
    pdf = build(title, padding(pad, seed));
  }
  return pdf;
}

}  // namespace vexra::tools
