/*
 * Keeps a zip workbook's bytes in memory with a libzip reader over them, and layers edits on top.
 * replace and remove record changes in two collections keyed by lower-case part name and leave the
 * archive untouched. has and read consult removed_, then replaced_, then the original index. save
 * builds a new archive in a memory buffer: it takes each original entry or its replacement in the
 * original order, then appends new parts, and writes the result in one atomic file write. copy
 * opens a second reader over the same shared bytes.
 */
#include "platform/sheet/package.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/text/case.h"

namespace vexra::platform::sheet {

namespace fs = std::filesystem;

namespace {

// Part names are compared without leading slashes, so "/xl/workbook.xml" and "xl/workbook.xml"
// give the same key.
std::string strip_slash(std::string_view p) {
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  return std::string(p);
}

std::string zip_message(zip_error_t* e) { return zip_error_strerror(e); }

}  // namespace

struct Package::Zip {
  std::shared_ptr<const std::string> bytes;  // what z reads; outlives it
  zip_t* z = nullptr;
  // Names that differ only in case or leading slashes collide here, and emplace keeps the first
  // entry's index.
  std::map<std::string, zip_uint64_t> index;  // lower-case name -> entry
  ~Zip() {
    if (z) zip_discard(z);
  }
};

Package::Package(std::unique_ptr<Zip> z) : zip_(std::move(z)) {}
Package::Package(Package&&) noexcept = default;
Package& Package::operator=(Package&&) noexcept = default;
Package::~Package() = default;

Result<Package> Package::open(const fs::path& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  // Every file_size failure, a missing file included, is reported as Errc::not_found. A file over
  // kMaxPackageBytes is refused before any byte is loaded.
  if (ec) return Error(Errc::not_found, path.string() + ": cannot open workbook: " + ec.message());
  if (size > kMaxPackageBytes)
    return Error(Errc::refused, path.string() + ": workbook larger than " +
                                    std::to_string(kMaxPackageBytes >> 20) + " MiB refused");
  auto bytes = std::make_shared<std::string>(static_cast<std::size_t>(size), '\0');
  std::ifstream in(path, std::ios::binary);
  in.read(bytes->data(), static_cast<std::streamsize>(size));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return Error(Errc::io, path.string() + ": cannot read workbook");
  return over(std::move(bytes), path.string());
}

Result<Package> Package::over(std::shared_ptr<const std::string> bytes, const std::string& label) {
  zip_error_t err;
  zip_error_init(&err);
  // The source only borrows the bytes: the holder keeps them.
  zip_source_t* src = zip_source_buffer_create(bytes->data(), bytes->size(), 0, &err);
  if (!src) {
    std::string m = zip_message(&err);
    zip_error_fini(&err);
    return Error(Errc::io, label + ": " + m);
  }
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!z) {
    // When opening fails, the archive has not taken the source, so it is freed here. On success
    // the archive owns the source, and zip_discard in ~Zip releases both.
    zip_source_free(src);
    std::string m = zip_message(&err);
    zip_error_fini(&err);
    return Error(Errc::parse, label + ": not a valid workbook archive: " + m);
  }
  zip_error_fini(&err);
  auto holder = std::make_unique<Zip>();
  holder->bytes = std::move(bytes);
  holder->z = z;
  zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (name) holder->index.emplace(text::ascii_lower(strip_slash(name)), static_cast<zip_uint64_t>(i));
  }
  return Package(std::move(holder));
}

// Only the bytes are shared. The new reader, its index and the copied edit collections belong to
// the copy, so later edits to one package do not show in the other.
Result<Package> Package::copy() const {
  auto p = over(zip_->bytes, "workbook copy");
  if (!p) return p.error();
  p->replaced_ = replaced_;
  p->removed_ = removed_;
  return p;
}

bool Package::has(std::string_view part) const {
  std::string key = text::ascii_lower(strip_slash(part));
  if (removed_.count(key)) return false;
  return replaced_.count(key) || zip_->index.count(key);
}

Result<std::string> Package::read(std::string_view part) const {
  std::string key = text::ascii_lower(strip_slash(part));
  if (removed_.count(key)) return Error(Errc::not_found, "part " + std::string(part) + " is missing");
  if (auto r = replaced_.find(key); r != replaced_.end()) return r->second;
  auto it = zip_->index.find(key);
  if (it == zip_->index.end()) return Error(Errc::not_found, "part " + std::string(part) + " is missing");
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_->z, it->second, 0, &st) != 0)
    return Error(Errc::parse, "part " + std::string(part) + ": " + zip_strerror(zip_->z));
  // The declared size is checked before unpacking, but it may be absent or wrong. The loop below
  // therefore also stops once the unpacked data would pass kMaxPartBytes.
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
    return Error(Errc::unsupported, "part " + std::string(part) + " is encrypted");
  if ((st.valid & ZIP_STAT_SIZE) && st.size > kMaxPartBytes)
    return Error(Errc::refused, "part " + std::string(part) + " is larger than " +
                                    std::to_string(kMaxPartBytes >> 20) + " MiB");
  zip_file_t* f = zip_fopen_index(zip_->z, it->second, 0);
  if (!f) return Error(Errc::parse, "part " + std::string(part) + ": " + zip_strerror(zip_->z));
  std::string data;
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    zip_int64_t got = zip_fread(f, chunk.data(), chunk.size());
    if (got < 0) {
      std::string m = zip_error_strerror(zip_file_get_error(f));
      zip_fclose(f);
      return Error(Errc::parse, "part " + std::string(part) + " is damaged: " + m);
    }
    if (got == 0) break;
    if (data.size() + static_cast<size_t>(got) > kMaxPartBytes) {
      zip_fclose(f);
      return Error(Errc::refused, "part " + std::string(part) + " unpacks beyond the size limit");
    }
    data.append(chunk.data(), static_cast<size_t>(got));
  }
  zip_fclose(f);
  return data;
}

// replace and remove keep the two collections disjoint, so the later call wins. Replacing a
// removed part restores it with new data, and removing a replaced part drops that data.
void Package::replace(std::string_view part, std::string data) {
  std::string key = text::ascii_lower(strip_slash(part));
  removed_.erase(key);
  replaced_[key] = std::move(data);
}

void Package::remove(std::string_view part) {
  std::string key = text::ascii_lower(strip_slash(part));
  replaced_.erase(key);
  removed_.insert(key);
}

// The archive is made in memory and written once: libzip's own file output would add a
// second temporary file and rename under the atomic one.
Status Package::save(const fs::path& dest, files::Sync sync) const {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* sink = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_t* out = sink ? zip_open_from_source(sink, ZIP_TRUNCATE, &err) : nullptr;
  if (!out) {
    std::string m = zip_message(&err);
    zip_error_fini(&err);
    if (sink) zip_source_free(sink);
    return Error(Errc::io, "cannot write " + dest.string() + ": " + m);
  }
  zip_error_fini(&err);
  // zip_close releases the archive's source. The extra reference keeps the sink alive so its bytes
  // can be read afterwards, and SinkHolder drops that reference on every way out.
  zip_source_keep(sink);  // read back after the archive is closed
  struct SinkHolder {
    zip_source_t* s;
    ~SinkHolder() { zip_source_free(s); }
  } hold{sink};
  // Takes the message from out before discarding the unfinished archive.
  auto fail = [&](const std::string& what) {
    Error e(Errc::io, "cannot write " + dest.string() + ": " + what + ": " + zip_strerror(out));
    zip_discard(out);
    return e;
  };
  std::set<std::string> written;
  zip_int64_t n = zip_get_num_entries(zip_->z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    auto idx = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(zip_->z, idx, ZIP_FL_ENC_RAW);
    if (!raw) continue;
    std::string name = raw;
    std::string key = text::ascii_lower(strip_slash(name));
    // written holds keys, so a later entry whose name differs only in case or slashes is skipped.
    // This matches the index, which also kept the first one.
    if (removed_.count(key) || !written.insert(key).second) continue;
    if (!name.empty() && name.back() == '/') {
      if (zip_dir_add(out, name.c_str(), ZIP_FL_ENC_GUESS) < 0) return fail(name);
      continue;
    }
    zip_source_t* s = nullptr;
    // The replacement data is borrowed, not copied. It must stay unchanged until zip_close, which
    // holds because save is const.
    if (auto r = replaced_.find(key); r != replaced_.end())
      s = zip_source_buffer(out, r->second.data(), r->second.size(), 0);
    else
      s = zip_source_zip(out, zip_->z, idx, 0, 0, -1);  // copied without unpacking
    if (!s) return fail(name);
    if (zip_file_add(out, name.c_str(), s, ZIP_FL_ENC_GUESS) < 0) {
      zip_source_free(s);
      return fail(name);
    }
  }
  // Parts that replace added and the original lacked go in after all original entries, under their
  // lower-case key.
  for (const auto& [key, data] : replaced_) {
    if (written.count(key)) continue;
    zip_source_t* s = zip_source_buffer(out, data.data(), data.size(), 0);
    if (!s) return fail(key);
    if (zip_file_add(out, key.c_str(), s, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(s);
      return fail(key);
    }
  }
  if (zip_close(out) != 0) return fail("closing");

  std::string bytes;
  zip_stat_t st;
  zip_stat_init(&st);
  // The sink's stat gives the finished archive's size, and the whole archive is then read back in
  // one call.
  if (zip_source_stat(sink, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(sink) != 0)
    return Error(Errc::io, "cannot write " + dest.string() + ": " + zip_error_strerror(zip_source_error(sink)));
  bytes.resize(static_cast<std::size_t>(st.size));
  zip_int64_t got = zip_source_read(sink, bytes.data(), bytes.size());
  zip_source_close(sink);
  if (got < 0 || static_cast<zip_uint64_t>(got) != st.size)
    return Error(Errc::io, "cannot write " + dest.string() + ": the archive could not be read back");
  return files::write_file_atomic(dest, bytes, sync);
}

std::string resolve_part(std::string_view source_part, std::string_view target) {
  std::string joined;
  // An absolute target keeps its own path. Its leading slash becomes an empty first segment, which
  // the loop drops.
  if (!target.empty() && target.front() == '/') {
    joined = std::string(target);
  } else {
    std::string_view src = source_part;
    size_t slash = src.rfind('/');
    joined = (slash == std::string_view::npos ? std::string() : std::string(src.substr(0, slash + 1))) +
             std::string(target);
  }
  std::vector<std::string> segs;
  size_t start = 0;
  // Splits on '/' and drops empty and "." segments. ".." removes the previous segment and is
  // ignored at the top. Example: "xl/worksheets/sheet1.xml" with "../drawings/drawing1.xml" comes
  // out as "xl/drawings/drawing1.xml".
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    std::string seg = joined.substr(start, end - start);
    if (seg == "..") {
      if (!segs.empty()) segs.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segs.push_back(seg);
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& s : segs) out += (out.empty() ? "" : "/") + s;
  return out;
}

// A part at the top level gets a top-level folder: "workbook.xml" gives "_rels/workbook.xml.rels".
std::string rels_part_of(std::string_view part) {
  std::string p = strip_slash(part);
  size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "" : p.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
  return dir + "_rels/" + file + ".rels";
}

}  // namespace vexra::platform::sheet
