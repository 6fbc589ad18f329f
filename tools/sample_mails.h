// Realistic incoming mails for the sample installation and the intake benchmark, all
// deterministic by seed: e-submissions (a detail file and attachment list, or an XML form
// file; three PDFs, a zipped drawing and in some a cabinet drawing), Planning Portal mails
// (PLANNING.XML and a cabinet of its documents), a tracking request and a junk mail.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "made_record.h"
#include "platform/result.h"

namespace vexra::tools {

// One attachment of a sample mail.
struct SamplePart {
  std::string name;
  std::string data;
};

struct SampleMailOptions {
  unsigned seed = 1;
  std::size_t pdf_bytes = 2048;  // every PDF, also those zipped or in cabinets
  // false: only e-submissions with a detail file and attachment list (what the benchmark
  // sends); true: also XML form files, cabinet drawings and Planning Portal mails.
  bool all_kinds = true;
  // The number of the first e-submission, which its tag carries: mails made with different
  // firsts never share a tag.
  int first = 1;
};

// What one call made, and what a complete run of the intake should file from it.
struct SampleMailCounts {
  int mails = 0;
  int submissions = 0;  // e-submissions
  int form_files = 0;   // of them, those with an XML form file
  int cabinets = 0;     // of them, those carrying a cabinet drawing
  int portal = 0;       // Planning Portal mails
  int tracking = 0;
  int junk = 0;
  int documents = 0;    // register rows: per filed mail its workbook and each drawing
};

// The parts of the i-th e-submission (from 1) of the mails made with `options`, tagged
// "{DEMOnnnn}": the detail file (.CSV) and attachment list (.INV), or with all kinds every
// third one a form file (.XML) instead; PLAN1.PDF, plan2.pdf, PLAN3.PDF; DRAWING1.PDF
// zipped in DRAWING1.ZIP; with all kinds every fourth one also DRAWING2.PDF in DRAWING2.CAB.
Result<std::vector<SamplePart>> sample_submission_parts(int i, const SampleMailOptions& options);

// The tag of the i-th e-submission.
std::string sample_tag(int i);

// The parts of the j-th Planning Portal mail (from 1): PLANNING.XML with reference PP-(1000+j)
// and FULLPLANNINGPROPOSAL.CAB with its four documents; its tag is sample_portal_tag(j).
std::vector<SamplePart> sample_portal_parts(int j, const SampleMailOptions& options);
std::string sample_portal_tag(int j);

// A whole mail with the parts attached (base64), CRLF line ends.
std::string sample_mail(const std::string& from, const std::string& subject, const std::vector<SamplePart>& parts,
                        const std::string& body);

// Makes `submissions` e-submissions, numbered from options.first; with all kinds one Planning
// Portal mail per four e-submissions (at least one); then a tracking request for the first
// e-submission and a
// mail of no recognised type. Each raw mail goes to `deliver` in order; its error stops.
Result<SampleMailCounts> make_sample_mails(int submissions, const SampleMailOptions& options,
                                           const std::function<Status(const std::string& raw)>& deliver);

// make_sample_mails into the Maildir folder `maildir` (into tmp/, then into new/). Each mail
// is named for its seed and number ("1709632800.S1_00003.sample"), or when a file of the
// Maildir has that name, with this process and a count added: it never takes the place of
// another. A call that fails takes out again the mails it had delivered.
Result<SampleMailCounts> write_sample_mails(const std::filesystem::path& maildir, int submissions,
                                            const SampleMailOptions& options = {});
// The same, with each mail delivered recorded in `made` (the caller takes them out when the
// run fails) and made.go_on() asked before each.
Result<SampleMailCounts> write_sample_mails(const std::filesystem::path& maildir, int submissions,
                                            const SampleMailOptions& options, MadeRecord& made);

// Whether `maildir` can take write_sample_mails' mails before anything is written: a Maildir
// folder (cur, new and tmp folders), or a folder that does not exist yet or is empty, which
// the caller makes one. Anything else is refused (Errc::invalid_argument), naming it.
Status check_maildir(const std::filesystem::path& maildir);

}  // namespace vexra::tools
