#include "platform/archive/reader.h"

#include "platform/text/charset.h"

#include <archive.h>
#include <archive_entry.h>
#include <iconv.h>
#include <locale.h>

#include <string>
#include <vector>

namespace vexra::platform::archive::detail {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 256 * 1024;

// Names that are not UTF-8 were written in the legacy code page of their format: the
// IBM PC set for ZIP, the Windows ANSI set for cabinets. A byte the code page leaves
// undefined (0x81 in Windows-1252) becomes U+FFFD, so every name handed on is UTF-8.
std::string decode_legacy(std::string_view raw, Format format) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  iconv_t cd = iconv_open("UTF-8", format == Format::zip ? "CP437" : "WINDOWS-1252");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (char c : raw) {
      if (static_cast<unsigned char>(c) < 0x80) out += c;
      else out += kReplacement;
    }
    return out;
  }
  char* in = const_cast<char*>(raw.data());
  std::size_t in_left = raw.size();
  std::string chunk(raw.size() * 3 + 4, '\0');  // a byte of either code page is at most 3 UTF-8 bytes
  while (in_left > 0) {
    char* o = chunk.data();
    std::size_t out_left = chunk.size();
    const std::size_t r = iconv(cd, &in, &in_left, &o, &out_left);
    out.append(chunk.data(), chunk.size() - out_left);
    if (r == static_cast<std::size_t>(-1) && in_left > 0) {
      out += kReplacement;
      ++in;
      --in_left;
    }
  }
  iconv_close(cd);
  return out;
}

EntryKind kind_of(::archive_entry* e) {
  if (archive_entry_hardlink(e)) return EntryKind::hardlink;
  switch (archive_entry_filetype(e)) {
    case AE_IFREG: return EntryKind::file;
    case AE_IFDIR: return EntryKind::directory;
    case AE_IFLNK: return EntryKind::symlink;
    default: return EntryKind::other;
  }
}

}  // namespace

// libarchive converts names through the thread's locale; a UTF-8 one for the duration of
// the pass keeps UTF-8 names intact without touching the process locale.
// The locale is made once for the process (loading it reads the locale files each time).
struct Reader::LocaleGuard {
  static locale_t utf8_locale() {
    static const locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return made;
  }
  locale_t utf8 = utf8_locale();
  locale_t previous = utf8 ? uselocale(utf8) : static_cast<locale_t>(nullptr);
  ~LocaleGuard() {
    if (utf8) uselocale(previous);
  }
};

Result<std::unique_ptr<Reader>> Reader::open(const fs::path& file, const Limits& limits) {
  std::unique_ptr<Reader> r(new Reader());
  r->file_ = file;
  r->budget_ = limits.time_budget;
  r->deadline_ = std::chrono::steady_clock::now() + limits.time_budget;
  r->max_entries_ = limits.max_entries;

  auto format = detect_format(file);
  if (!format) return format.error();
  if (*format == Format::unknown)
    return Error(Errc::parse, file.filename().string() + " is neither a ZIP file nor a cabinet");
  r->format_ = *format;
  std::error_code ec;
  r->archive_size_ = fs::file_size(file, ec);
  if (ec) return Error(Errc::io, file.string() + ": " + ec.message());

  r->locale_ = std::make_unique<LocaleGuard>();
  r->a_ = archive_read_new();
  if (!r->a_) return Error(Errc::internal, "out of memory opening " + file.string());
  if (r->format_ == Format::zip)
    archive_read_support_format_zip(r->a_);
  else
    archive_read_support_format_cab(r->a_);
  if (archive_read_open_filename(r->a_, file.c_str(), kBlock) != ARCHIVE_OK)
    return r->failure("cannot be opened");
  r->opened_ = true;
  return r;
}

Reader::~Reader() {
  if (a_) archive_read_free(a_);
}

Status Reader::check_time() const {
  if (std::chrono::steady_clock::now() < deadline_) return ok_status();
  return Error(Errc::timeout, file_.filename().string() + ": not expanded within " +
                                  std::to_string(budget_.count()) + " ms");
}

Error Reader::failure(const char* what) const {
  std::string name = file_.filename().string();
  // libarchive may only be asked about encryption once a format was chosen on open.
  if ((current_ && archive_entry_is_encrypted(current_)) ||
      (opened_ && archive_read_has_encrypted_entries(a_) > 0))
    return Error(Errc::unsupported, name + ": encrypted archive entries are not extracted");
  const char* why = archive_error_string(a_);
  return Error(Errc::parse, name + " " + what + ": " + (why ? why : "damaged archive"));
}

Result<std::optional<Entry>> Reader::next() {
  VEXRA_TRY(check_time());
  current_ = nullptr;
  ::archive_entry* e = nullptr;
  int r = archive_read_next_header(a_, &e);
  if (r == ARCHIVE_EOF) return std::optional<Entry>();
  if (r < ARCHIVE_WARN) return failure("is damaged");
  current_ = e;
  if (++entries_ > max_entries_)
    return Error(Errc::refused, file_.filename().string() + " holds more than " +
                                    std::to_string(max_entries_) + " entries");
  Entry entry;
  const char* raw = archive_entry_pathname(e);
  if (!raw) raw = archive_entry_pathname_utf8(e);
  entry.stored_name = raw ? raw : "";
  if (!text::is_valid_utf8(entry.stored_name)) entry.stored_name = decode_legacy(entry.stored_name, format_);
  entry.kind = kind_of(e);
  if (archive_entry_size_is_set(e))
    entry.size = static_cast<std::uint64_t>(archive_entry_size(e));
  entry.encrypted = archive_entry_is_encrypted(e) != 0;
  return std::optional<Entry>(std::move(entry));
}

Status Reader::read_data(const Sink& sink) {
  std::vector<char> buf(kBlock);
  while (true) {
    VEXRA_TRY(check_time());
    la_ssize_t n = archive_read_data(a_, buf.data(), buf.size());
    if (n == 0) return ok_status();
    if (n < 0) return failure("is damaged");
    VEXRA_TRY(sink(std::string_view(buf.data(), static_cast<std::size_t>(n))));
  }
}

}  // namespace vexra::platform::archive::detail
