#include "intake/attachment_expansion.h"

#include <system_error>

#include "core/file_routines.h"
#include "core/text_routines.h"
#include "intake/expanded_files.h"
#include "intake/field_text.h"
#include "platform/text/case.h"
#include "platform/text/safe_name.h"
#include "platform/write_error.h"

namespace vexra::intake {
namespace fs = std::filesystem;
using platform::text::iequals;

namespace {

constexpr const char* kTerminated = "Submission Terminated";

// The file name of a saved attachment's path; a path without a folder is the name itself.
std::string file_name_of(const std::string& path) {
  std::string folder, name = path;
  core::SplitFilePath(path, folder, name);
  return name;
}

ExpansionRoad road_of(const std::string& path) {
  if (path.size() <= 4) return ExpansionRoad::none;
  const std::string tail = platform::text::to_upper(path.substr(path.size() - 4));
  if (tail == ".ZIP") return ExpansionRoad::zip;
  if (tail == ".CAB") return ExpansionRoad::cab;
  return ExpansionRoad::copy;
}

// A second name of the received file where the file system allows it (no data written, no
// new inode; neither name is written to again), a copy otherwise.
Status copy_over(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (!ec && fs::exists(to, ec) && fs::equivalent(from, to, ec)) ec = std::make_error_code(std::errc::file_exists);
  if (!ec) fs::remove(to, ec);
  if (!ec) {
    fs::create_hard_link(from, to, ec);
    if (ec) {
      ec.clear();
      fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    }
  }
  if (ec) return write_error("cannot copy " + from.string() + " to " + to.string(), to.parent_path(), ec);
  return ok_status();
}

// Faults of the archive itself, as opposed to the file system around it.
bool archive_fault(Errc code) {
  return code == Errc::refused || code == Errc::parse || code == Errc::unsupported || code == Errc::timeout;
}

std::vector<fs::path> paths_of(const std::vector<ExpandedFile>& files) {
  std::vector<fs::path> out;
  for (const auto& f : files) out.push_back(f.path);
  return out;
}

// A folder given as a path text with its closing separator, as the record holds folders.
std::string folder_text(const fs::path& folder) { return (folder / "").string(); }

class Expander {
 public:
  Expander(IntakeContext& ctx, AttachmentRecord& record, const std::string& sub_id)
      : ctx_(ctx), services_(ctx.services), record_(record), sub_id_(sub_id) {}

  Expansion run() {
    const AttachmentRecord saved = record_;
    result_.road = road_of(record_.AttachPath);
    if (result_.road == ExpansionRoad::none) return result_;

    Status done = ok_status();
    auto work = work_folder(ctx_.settings, sub_id_);
    if (!work) {
      done = work.error();
    } else {
      work_ = *work;
      switch (result_.road) {
        case ExpansionRoad::zip: done = zip(); break;
        case ExpansionRoad::cab: done = cab(); break;
        default: done = copy(); break;
      }
    }
    if (!done.ok()) {
      // Anything that went wrong outside the archive itself: the record stays as it came.
      record_ = saved;
      result_.outcome = ExpansionOutcome::aborted;
      result_.error = done.error();
      // A full or unwritable disk is the road's to report: the mail waits for a later check.
      if (!passing_fault(done.error())) {
        services_.error_row("EMAIL ATTACHMENTS",
                            "There was a problem with the attachments ." + done.error().message,
                            sub_id_, "Submission Aborted");
      }
    }
    return result_;
  }

 private:
  fs::path extraction_folder() const { return work_ / platform::text::safe_name(record_.AttachID, "attachment"); }

  // The archive was refused, corrupt or too slow: the whole mail is bad.
  void mark_bad(const Error& error, const std::string& description) {
    result_.outcome = error.code == Errc::timeout ? ExpansionOutcome::timed_out : ExpansionOutcome::bad;
    result_.error = error;
    services_.error_line("subDecompressAttachment:" + sub_id_ + " " + error.message);
    services_.error_row("ATTACHMENT", description + record_.AttachPath, sub_id_, kTerminated);
    ctx_.state.blnBadSubmission = true;
  }

  Status zip() {
    services_.status(sub_id_ + ":Decompressing attachments");
    const fs::path dest = extraction_folder();
    auto files = expand_archive(ctx_.extractor, record_.AttachPath, dest);
    if (!files) {
      if (!archive_fault(files.error().code)) return files.error();
      mark_bad(files.error(), files.error().code == Errc::timeout ? "A decompress timed out " : "A unzipping failed ");
      return ok_status();
    }
    result_.files = paths_of(*files);
    const ExpandedFile* first = first_expanded(*files);
    record_.AttachPath = first ? first->path.string() : folder_text(dest);
    result_.outcome = ExpansionOutcome::prepared;
    return ok_status();
  }

  Status cab() {
    services_.status(sub_id_ + ":Decompressing Attachments");
    const std::string cab_name = file_name_of(record_.AttachPath);
    const fs::path dest = extraction_folder();
    const fs::path cab_copy = work_ / (platform::text::safe_name(record_.AttachID, "attachment") + ".CAB");
    VEXRA_TRY(copy_over(record_.AttachPath, cab_copy));
    services_.status(sub_id_ + ":Expanding File " + cab_name);
    record_.OrigName = cab_name;
    services_.pump();

    auto expanded = expand_archive(ctx_.extractor, cab_copy, dest);
    if (!expanded) {
      if (!archive_fault(expanded.error().code)) return expanded.error();
      mark_bad(expanded.error(),
               expanded.error().code == Errc::timeout ? "A decompress timed out " : "A decompress failed ");
      return ok_status();
    }
    std::vector<ExpandedFile> files;
    for (auto& f : *expanded) {
      // A file named like the cabinet itself is not a document of it.
      std::error_code ec;
      if (iequals(f.name, cab_name)) fs::remove(f.path, ec);
      else files.push_back(std::move(f));
    }
    result_.files = paths_of(files);

    const ExpandedFile* first = first_expanded(files);
    if (!first) {
      services_.status("ERR:Expansion failure (" + sub_id_ + ") File " + cab_name);
      record_.AttachPath = folder_text(dest);
      record_.AttachName.clear();
      result_.outcome = ExpansionOutcome::empty;
      return ok_status();
    }
    const std::string p = core::CleanStr(first->name);
    const std::string q = clean_field_value(p, false, false);
    record_.AttachPath = first->path.string();
    if (!iequals(q, p)) {
      record_.AttachName = q;
      record_.OrigName = q;
    } else {
      record_.AttachName = p;
    }
    services_.status(sub_id_ + "Expansion Success File " + p);
    result_.outcome = ExpansionOutcome::prepared;
    return ok_status();
  }

  Status copy() {
    const std::string name = file_name_of(record_.AttachPath);
    const fs::path target = work_ / platform::text::safe_name(name);
    VEXRA_TRY(copy_over(record_.AttachPath, target));
    services_.pump();
    record_.AttachPath = target.string();
    record_.AttachName = name;
    result_.outcome = ExpansionOutcome::prepared;
    return ok_status();
  }

  IntakeContext& ctx_;
  Services& services_;
  AttachmentRecord& record_;
  const std::string& sub_id_;
  fs::path work_;
  Expansion result_;
};

}  // namespace

Expansion subDecompressAttachment(IntakeContext& ctx, AttachmentRecord& record, const std::string& sub_id) {
  return Expander(ctx, record, sub_id).run();
}

}  // namespace vexra::intake
