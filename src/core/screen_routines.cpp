/*
 * Reads two small files in shared folders. SCREEN.DAT gives the main window's position and size,
 * from which the centre used by CentreForm is derived. TREEDIR.DAT gives a tree root and is
 * written on first use. Layout reading splits loosely formatted fields into numbers, rounds them
 * and checks their ranges, falling back to a layout centred on the screen.
 */
#include "core/screen_routines.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "core/text_routines.h"

namespace vexra::core {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxLayoutBytes = 64 * 1024;  // the file holds a handful of numbers

// The leading number of a field ("12abc" is 12, "abc" is 0).
double leading_number(std::string_view f) {
  // Takes the longest prefix shaped as an optional sign, digits, an optional fraction, and an
  // exponent only when a digit follows it; "1e5x" gives 100000 and "1ex" gives 1.
  std::size_t i = 0;
  if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
  while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i;
  if (i < f.size() && f[i] == '.') {
    ++i;
    while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i]))) ++i;
  }
  if (i < f.size() && (f[i] == 'e' || f[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < f.size() && (f[j] == '+' || f[j] == '-')) ++j;
    if (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) {
      while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) ++j;
      i = j;
    }
  }
  // A leading '+' is dropped because std::from_chars does not accept it. A bare sign leaves
  // nothing to parse and gives 0. Callers pass only non-empty fields, which f[0] needs.
  std::string_view number = f.substr(f[0] == '+' ? 1 : 0, i - (f[0] == '+' ? 1 : 0));
  double v = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  (void)end;
  return ec == std::errc() && std::isfinite(v) ? v : 0;
}

// Comma- or line-separated fields; blanks before a field are skipped, quotes dropped.
std::vector<double> read_fields(std::string_view text) {
  std::vector<double> fields;
  std::size_t i = 0;
  // Only a comma, CR or LF ends a field; a tab or space inside a field stays in it, and
  // leading_number stops there.
  auto at_break = [&] { return text[i] == ',' || text[i] == '\r' || text[i] == '\n'; };
  for (;;) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    if (i >= text.size()) break;
    std::string_view field;
    if (text[i] == '"') {
      auto close = text.find('"', i + 1);
      if (close == std::string_view::npos) close = text.size();
      field = text.substr(i + 1, close - i - 1);
      // Text after the closing quote, up to the next break, is skipped, so "\"100\"x" reads as
      // 100. An unclosed quote takes the rest of the text.
      i = close + 1;
      while (i < text.size() && !at_break()) ++i;
    } else {
      std::size_t start = i;
      while (i < text.size() && !at_break()) ++i;
      field = text.substr(start, i - start);
    }
    // Two commas in a row give a field of 0, but a trailing comma adds no field, so "0,15000,0,"
    // has only three fields.
    fields.push_back(field.empty() ? 0 : leading_number(field));
    if (i < text.size() && text[i] == ',') ++i;
  }
  return fields;
}

// std::nearbyint under the default rounding mode: 100.5 gives 100 and 101.5 gives 102.
long whole(double v) { return static_cast<long>(std::nearbyint(v)); }  // halves to even

std::optional<ScreenLayout> read_layout(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxLayoutBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  auto f = read_fields(text);
  if (f.size() < 4) return std::nullopt;
  ScreenLayout l;
  l.left = whole(f[0]);
  l.width = whole(f[1]);
  l.top = whole(f[2]);
  l.height = whole(f[3]);
  // Uses the unrounded width and height: "100,15000,200,11000" gives centre 7600, 5700.
  l.centre_x = whole(f[1] / 2 + static_cast<double>(l.left));
  l.centre_y = whole(f[3] / 2 + static_cast<double>(l.top));
  // Left and top must be -60 or more, width 500 to 50000, height 500 to 40000; outside these
  // limits the file is not used.
  if (l.left < -60 || l.top < -60 || l.width < 500 || l.width > 50000 || l.height < 500 || l.height > 40000)
    return std::nullopt;
  return l;
}

}  // namespace

ScreenLayout LoadScreenLayout(const fs::path& local_folder, ScreenSize screen) {
  fs::path folder(CleanStr(local_folder.string()));
  if (auto l = read_layout(folder / "SCREEN.DAT")) return *l;
  ScreenLayout d;
  d.centre_x = whole(static_cast<double>(screen.width) / 2);
  d.centre_y = whole(static_cast<double>(screen.height) / 2);
  return d;
}

void CentreForm(const ScreenLayout& layout, FormRect& form) {
  // Computed in float. A form 14400 wide around centre 7000 lands at exactly -200 and is kept; one
  // 20000 wide lands at -3000 and becomes 0.
  float left = static_cast<float>(layout.centre_x) - static_cast<float>(form.width) / 2;
  float top = static_cast<float>(layout.centre_y) - static_cast<float>(form.height) / 2;
  form.left = left < -200 ? 0 : left;
  form.top = top < -200 ? 0 : top;
}

Result<std::string> LoadTreeRoot(const std::string& central_path) {
  std::string folder = CleanStr(central_path);
  if (folder.empty()) return Error(Errc::invalid_argument, "no server folder to hold TREEDIR.DAT");
  fs::path file = fs::path(folder) / "TREEDIR.DAT";

  std::error_code ec;
  // If exists itself fails, the code falls through to the read below, which then reports io.
  if (!fs::exists(file, ec) && !ec) {
    // Two characters, not bytes: never split a UTF-8 sequence.
    std::size_t end = 0;
    // Skips the UTF-8 continuation bytes (10xxxxxx) after each lead byte, so "/tmp" gives "/t" and
    // a two-byte first letter is kept whole.
    for (int chars = 0; end < folder.size() && chars < 2; ++chars)
      do ++end; while (end < folder.size() && (static_cast<unsigned char>(folder[end]) & 0xC0) == 0x80);
    std::string root = folder.substr(0, end);
    // "x" opens only a file that does not exist yet, so two first runs cannot both write it; the
    // one that loses sees EEXIST and reads the other's file.
    if (std::FILE* f = std::fopen(file.c_str(), "wx")) {
      bool written = std::fputs((root + "\n").c_str(), f) >= 0;
      if (std::fclose(f) == 0 && written) return root;
      return Error(Errc::io, "cannot write " + file.string());
    }
    if (errno != EEXIST) return Error(Errc::io, "cannot create " + file.string() + ": " + std::strerror(errno));
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error(Errc::io, "cannot read " + file.string());
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace vexra::core
