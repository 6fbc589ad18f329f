/*
 * Builds the sample intake's mails and writes them into a Maildir. Each mail's content comes from
 * a Mersenne Twister seeded by the run seed, the mail's kind and its index, so one seed always
 * gives the same mails and any single mail can be rebuilt alone. sample_submission_parts and
 * sample_portal_parts make the attachments, and sample_mail wraps them into a MIME message.
 * make_sample_mails walks the submissions, the portal mails, one tracking mail and one junk mail,
 * handing each to a deliver callback and counting them. write_sample_mails supplies a callback
 * that files each mail under a fresh name and records it in a MadeRecord, so a failed run can be
 * undone.
 */
#include "sample_mails.h"

#include <unistd.h>
#include <zip.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "cab_writer.h"
#include "folder_path.h"
#include "platform/mailbox/maildir.h"
#include "sample_pdf.h"

namespace fs = std::filesystem;

namespace vexra::tools {

namespace {

// A sender: a display name and the local part of the address that email_of builds from it.
struct Person {
  const char* name;
  const char* mailbox;
};
// person_for picks senders from here. portal_parts splits each name at its first space, and every
// entry has one.
constexpr std::array<Person, 6> kPeople{{{"Jo Bloggs", "jo.bloggs"},
                                         {"Ann Lee", "ann.lee"},
                                         {"Sam Patel", "sam.patel"},
                                         {"Mary Jones", "mary.jones"},
                                         {"Tom Hughes", "tom.hughes"},
                                         {"Priya Shah", "priya.shah"}}};
// A submission picks its site postcode with one raw draw modulo three.
constexpr std::array<const char*, 3> kPostcodes{"AB1 2CD", "AB1 7XY", "ZZ9 1AA"};

// A drawing listed in the attachment list or form file.
struct Drawing {
  const char* file;
  const char* number;
  const char* sheet;
  const char* revision;
  const char* title;
};
// Drawings are used by index: 0 to 2 go in as loose PDFs, 3 goes in a zip and 4 only in a cabinet.
// inv_file and form_file list the first four or five, so the list names the attached drawings.
constexpr std::array<Drawing, 5> kDrawings{{{"PLAN1.PDF", "101", "01", "A", "Ground floor"},
                                            {"PLAN2.PDF", "102", "01", "B", "Elevations"},
                                            {"PLAN3.PDF", "103", "01", "A", "Roof plan"},
                                            {"DRAWING1.PDF", "104", "02", "A", "Site plan"},
                                            {"DRAWING2.PDF", "105", "01", "C", "Location plan"}}};

// One draw stream per mail, so that any mail can be made again alone (the benchmark's floor
// does). Raw draws only: the distributions differ between libraries.
std::mt19937 mail_rng(unsigned seed, int kind, int i) {
  // kind is 0 for submissions and 1 for portal mails, so submission i and portal mail i draw from
  // different streams.
  std::seed_seq s{seed, static_cast<unsigned>(kind), static_cast<unsigned>(i)};
  return std::mt19937(s);
}

// Standard base64 with '=' padding, wrapped every 76 characters with CRLF for MIME bodies. Each 3
// input bytes become 4 characters, so a 2-byte tail gives three characters and one '='. Empty
// input gives an empty string.
std::string base64(const std::string& in) {
  static constexpr char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(in.size() / 3 * 4 + 8);
  for (std::size_t i = 0; i < in.size(); i += 3) {
    const std::size_t left = in.size() - i;
    // n packs up to three bytes into 24 bits. Absent bytes stay zero, and their output characters
    // become '='.
    unsigned n = static_cast<unsigned char>(in[i]) << 16;
    if (left > 1) n |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (left > 2) n |= static_cast<unsigned char>(in[i + 2]);
    out += k[n >> 18];
    out += k[(n >> 12) & 63];
    out += left > 1 ? k[(n >> 6) & 63] : '=';
    out += left > 2 ? k[n & 63] : '=';
  }
  std::string wrapped;
  wrapped.reserve(out.size() + out.size() / 76 * 2 + 2);
  // Every line, the last included, ends in CRLF, so the next boundary in sample_mail starts on its
  // own line.
  for (std::size_t p = 0; p < out.size(); p += 76) wrapped.append(out, p, 76).append("\r\n");
  return wrapped;
}

// A zip of one file, as bytes, with a fixed time stamp so the same input gives the same bytes.
Result<std::string> zip_one(const std::string& name, const std::string& data) {
  // libzip writes to a path, so the archive is built in a scratch file and then read back. Once
  // mkstemp succeeds, every exit unlinks that file.
  char path[] = "/tmp/vexra-sample-XXXXXX";
  int fd = ::mkstemp(path);
  if (fd < 0) return Error{Errc::io, "cannot make a scratch file"};
  ::close(fd);
  auto fail = [&](const std::string& what) {
    ::unlink(path);
    return Error{Errc::io, "cannot zip " + name + ": " + what};
  };
  int err = 0;
  zip_t* z = zip_open(path, ZIP_TRUNCATE, &err);
  if (!z) return fail("open");
  // libzip neither copies nor frees this buffer (last argument 0), so data must stay alive until
  // zip_close, which runs before this function returns.
  zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
  zip_int64_t idx = src ? zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE) : -1;
  if (idx < 0) {
    // A source that zip_file_add rejected still belongs to the caller to free.
    if (src) zip_source_free(src);
    zip_discard(z);
    return fail("add");
  }
  zip_file_set_mtime(z, static_cast<zip_uint64_t>(idx), 1709632800, 0);
  if (zip_close(z) != 0) {
    zip_discard(z);
    return fail("write");
  }
  std::ifstream f(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ::unlink(path);
  // This catches a scratch file that could not be opened again. A stream that stopped at end of
  // file is not an error.
  if (!f && !f.eof()) return Error{Errc::io, "cannot read back the zip of " + name};
  return bytes;
}

// Used for text inside elements, where these three characters are the ones handled.
std::string xml_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// With all_kinds set, kinds cycle by index: i = 2, 5, 8 carry an XML form file, i = 3, 7, 11 a
// cabinet, and i = 11 both. Without all_kinds, every submission has a CSV and an INV and no
// cabinet.
bool is_form_file(int i, const SampleMailOptions& o) { return o.all_kinds && i % 3 == 2; }
bool has_cabinet(int i, const SampleMailOptions& o) { return o.all_kinds && i % 4 == 3; }

// A CSV list of the first `drawings` entries of kDrawings, so `drawings` must not exceed its five.
std::string inv_file(std::size_t drawings) {
  std::string out = "File,Drawing number,Sheet,Revision,Title\r\n";
  for (std::size_t d = 0; d < drawings; ++d) {
    const auto& w = kDrawings[d];
    out += std::string(w.file) + "," + w.number + "," + w.sheet + "," + w.revision + "," + w.title + "\r\n";
  }
  return out;
}

// The XML counterpart of the CSV and INV pair: applicant details, then one Document element per
// listed drawing.
std::string form_file(const Person& who, const std::string& email, const std::string& postcode,
                      std::size_t drawings) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lg:HouseholderApplicationForm2 xmlns:lg=\"urn:x\"><Details>"
      "<ApplicantName>" + xml_escape(who.name) + "</ApplicantName><ApplicantEmail>" + email +
      "</ApplicantEmail><SiteAddress>1 High Street</SiteAddress><SitePostcode>" + postcode +
      "</SitePostcode></Details>\r\n<Documents>";
  for (std::size_t d = 0; d < drawings; ++d) {
    const auto& w = kDrawings[d];
    out += std::string("<Document><FileName>") + w.file + "</FileName><DrawingNumber>" + w.number +
           "</DrawingNumber><RevisionNumber>" + w.revision + "</RevisionNumber><SheetNumber>" + w.sheet +
           "</SheetNumber><Description>" + w.title + "</Description></Document>\r\n";
  }
  return out + "</Documents></lg:HouseholderApplicationForm2>\r\n";
}

// A Planning Portal mail's parts: PLANNING.XML naming reference PP-<n> and the site plan,
// an elevation that belongs to the householder application's form, the form, and the
// proposal document (the application's own XML, which the planning registration sends), all
// in one cabinet.
std::vector<SamplePart> portal_parts(int j, const Person& who, const std::string& email,
                                     const SampleMailOptions& o) {
  // j = 1 gives reference 1001. The PP- and PP/ tags and the titles of the mail's PDFs all share
  // it.
  const std::string ref = std::to_string(1000 + j);
  const std::string cab = "FULLPLANNINGPROPOSAL.CAB";
  // The name splits at its first space into first and last name.
  const std::string first(who.name, std::string_view(who.name).find(' '));
  const std::string last(std::string_view(who.name).substr(first.size() + 1));
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<app:Proposal xmlns:app=\"urn:a\" xmlns:pType=\"urn:p\" xmlns:apd=\"urn:d\" xmlns:bs7666=\"urn:b\">"
      "<RefNum>PP-" + ref + "</RefNum><FormattedRefNum>PP/" + ref + "</FormattedRefNum>\r\n<Attachments>"
      "<FileAttachment><CABFilename>" + cab + "</CABFilename><FileName>plan.pdf</FileName>"
      "<DrawingNumber>101</DrawingNumber><RevisionNumber>a</RevisionNumber><SheetNumber>1</SheetNumber>"
      "<Description>Site plan</Description></FileAttachment>\r\n"
      "<FileAttachment><CABFilename>" + cab + "</CABFilename><FileName>ELEVATION.PDF</FileName>"
      "<DrawingNumber>102</DrawingNumber><RevisionNumber>A</RevisionNumber><Description>Elevation</Description>"
      "<AssociatedApplication>Householder</AssociatedApplication></FileAttachment></Attachments>\r\n"
      "<Householder><ApplicationForm><CABFilename>" + cab + "</CABFilename><FileName>form.pdf</FileName>"
      "<DrawingNumber>F1</DrawingNumber><RevisionNumber>A</RevisionNumber><Description>Form</Description>"
      "</ApplicationForm></Householder>\r\n<DVPlanningPortalProposal1_1><ProposalXML><CABFilename>" + cab +
      "</CABFilename><FileName>proposal.xml</FileName><DrawingNumber>P1</DrawingNumber><RevisionNumber>A"
      "</RevisionNumber><Description>Proposal</Description></ProposalXML></DVPlanningPortalProposal1_1>\r\n"
      "<Description>Extension to rear</Description>"
      "<ApplicantAddress><ContactDetails><pType:EmailTelephoneFax><apd:Email><apd:EmailAddress>" + email +
      "</apd:EmailAddress></apd:Email><apd:Telephone><apd:TelCountryCode>44</apd:TelCountryCode>"
      "<apd:TelNationalNumber>01632 96" + std::to_string(1000 + j % 9000) + "</apd:TelNationalNumber>"
      "<apd:TelExtensionNumber>1</apd:TelExtensionNumber></apd:Telephone></pType:EmailTelephoneFax>"
      "<pType:ExternalAddress><bs7666:SAON>Flat " + std::to_string(1 + j % 9) + "</bs7666:SAON>"
      "<bs7666:PAON>" + std::to_string(10 + j % 90) + "</bs7666:PAON><bs7666:StreetDescription>Mill Lane"
      "</bs7666:StreetDescription><bs7666:Locality>Eastfield</bs7666:Locality><bs7666:Town>Lodgeport"
      "</bs7666:Town><bs7666:County>Westshire</bs7666:County><bs7666:Posttown>Lodgeport</bs7666:Posttown>"
      "<bs7666:Postcode>LP1 4QT</bs7666:Postcode></pType:ExternalAddress></ContactDetails>"
      "<Name><PersonName><pType:FirstName>" + first + "</pType:FirstName><pType:LastName>" + last +
      "</pType:LastName></PersonName></Name></ApplicantAddress></app:Proposal>\r\n";
  // PDF seeds come from the run seed, j and k in 0 to 2, not from the mail's stream. j*3+k keeps
  // the three seeds of one mail apart from those of every other mail.
  const auto pdf = [&](const char* title, unsigned k) {
    return sample_pdf(std::string(title) + " for PP-" + ref, o.pdf_bytes, o.seed * 7919u + j * 3u + k);
  };
  const std::string proposal =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<app:Proposal xmlns:app=\"urn:a\"><RefNum>" + ref +
      "</RefNum><FormattedRefNum>PP/" + ref + "</FormattedRefNum><DateSubmitted>2026-03-0" +
      std::to_string(1 + j % 9) + "T09:30:00</DateSubmitted>\r\n<Applications><Householder><Site>" +
      std::to_string(10 + j % 90) + " Mill Lane, Lodgeport LP1 4QT</Site><Works>Extension to rear</Works>"
      "</Householder></Applications></app:Proposal>\r\n";
  // Two attachments: PLANNING.XML sent loose, and a stored cabinet holding the three PDFs and
  // proposal.xml under the file names that PLANNING.XML lists.
  return {{"PLANNING.XML", xml},
          {cab, make_stored_cab({{"plan.pdf", pdf("Site plan", 0)},
                                 {"ELEVATION.PDF", pdf("Elevation", 1)},
                                 {"form.pdf", pdf("Application form", 2)},
                                 {"proposal.xml", proposal}})}};
}

// One raw draw modulo six, taken first from each stream, so make_sample_mails can rebuild the same
// sender from a fresh stream.
Person person_for(std::mt19937& rng) { return kPeople[rng() % kPeople.size()]; }
std::string email_of(const Person& p) { return std::string(p.mailbox) + "@example.org"; }

// The names of the Maildir's mails and of what is being delivered into it, flags left out.
std::set<std::string> names_in(const fs::path& maildir) {
  std::set<std::string> names;
  // Missing subfolders are skipped, because the error_code form of the iterator yields nothing
  // instead of throwing.
  for (const char* sub : {"tmp", "new", "cur"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(maildir / sub, ec))
      names.insert(platform::mailbox::maildir_unique_part(e.path().filename().string()));
  }
  return names;
}

// Delivers `raw` under the first name no file of the Maildir has: `base` itself, else base
// with this process and a count added (not in `taken`, the names of tmp/, new/ and cur/),
// never in the place of a file of new/.
Result<fs::path> deliver_new(const fs::path& maildir, const std::string& base, const std::set<std::string>& taken,
                             const std::string& raw) {
  // With k = 0 the name is base.sample; from k = 1 it becomes base.P<pid>_<k>.sample.
  for (unsigned k = 0;; ++k) {
    const std::string name = base + (k ? ".P" + std::to_string(::getpid()) + "_" + std::to_string(k) : "") + ".sample";
    if (taken.count(name)) continue;
    auto mail = platform::mailbox::maildir_deliver_as(maildir, raw, name);
    // A duplicate means the name was taken after names_in looked, so the next k is tried. Success
    // and any other error end the search.
    if (mail || mail.error().code != Errc::duplicate) return mail;
  }
}

}  // namespace

// i = 7 gives {DEMO0007}. The buffer holds the tag for any int.
std::string sample_tag(int i) {
  char tag[24];
  std::snprintf(tag, sizeof tag, "{DEMO%04d}", i);
  return tag;
}

std::string sample_portal_tag(int j) {
  char tag[24];
  std::snprintf(tag, sizeof tag, "{PP%04d}", j);
  return tag;
}

// Draws from the mail's stream come in a fixed order: person, postcode, then one seed per PDF from
// 0 to 4. Moving a draw changes every later attachment of this mail but no other mail.
Result<std::vector<SamplePart>> sample_submission_parts(int i, const SampleMailOptions& o) {
  auto rng = mail_rng(o.seed, 0, i);
  const Person who = person_for(rng);
  const std::string email = email_of(who);
  const std::string postcode = kPostcodes[rng() % kPostcodes.size()];
  const std::string tag = sample_tag(i);
  const bool cabinet = has_cabinet(i, o);
  // The CSV/INV or form lists four drawings, or five when the fifth comes in the cabinet.
  const std::size_t drawings = cabinet ? 5 : 4;
  const auto pdf = [&](std::size_t d) {
    return sample_pdf(std::string(kDrawings[d].title) + " for " + tag, o.pdf_bytes, static_cast<std::uint32_t>(rng()));
  };

  std::vector<SamplePart> parts;
  if (is_form_file(i, o)) {
    parts.push_back({tag + ".XML", form_file(who, email, postcode, drawings)});
  } else {
    parts.push_back({tag + ".CSV", "Applicant,Email,Site address,Postcode\r\n" + std::string(who.name) + "," + email +
                                       ",1 High Street," + postcode + "\r\n"});
    parts.push_back({tag + ".INV", inv_file(drawings)});
  }
  parts.push_back({"PLAN1.PDF", pdf(0)});
  parts.push_back({"plan2.pdf", pdf(1)});  // applicants do not keep to one case
  parts.push_back({"PLAN3.PDF", pdf(2)});
  // The fourth drawing is sent zipped, under its listed name inside the zip.
  auto zipped = zip_one(kDrawings[3].file, pdf(3));
  VEXRA_TRY(zipped);
  parts.push_back({"DRAWING1.ZIP", std::move(*zipped)});
  if (cabinet) parts.push_back({"DRAWING2.CAB", make_stored_cab({{kDrawings[4].file, pdf(4)}})});
  return parts;
}

std::vector<SamplePart> sample_portal_parts(int j, const SampleMailOptions& o) {
  // Only the sender comes from this stream; portal_parts seeds its PDFs itself.
  auto rng = mail_rng(o.seed, 1, j);
  const Person who = person_for(rng);
  return portal_parts(j, who, email_of(who), o);
}

std::string sample_mail(const std::string& from, const std::string& subject, const std::vector<SamplePart>& parts,
                        const std::string& body) {
  // Every mail has the same headers apart from sender and subject, so a run gives the same bytes
  // each time.
  std::string m = "From: " + from + "\r\nTo: submissions@vexra.example\r\nSubject: " + subject +
                  "\r\nDate: Tue, 05 Mar 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n";
  // A mail without attachments is a single text/plain part.
  if (parts.empty()) return m + "Content-Type: text/plain\r\n\r\n" + body + "\r\n";
  m += "Content-Type: multipart/mixed; boundary=\"part-b\"\r\n\r\n--part-b\r\nContent-Type: text/plain\r\n\r\n" +
       body + "\r\n";
  for (const auto& p : parts) {
    m += "--part-b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"" +
         p.name + "\"\r\n\r\n" + base64(p.data);
  }
  return m + "--part-b--\r\n";
}

// Sends the mails in a fixed order: submissions first through first+submissions-1, then portal
// mails, one tracking mail and one junk mail. The first failed delivery stops the run and returns
// its error instead of the counts.
Result<SampleMailCounts> make_sample_mails(int submissions, const SampleMailOptions& o,
                                           const std::function<Status(const std::string& raw)>& deliver) {
  SampleMailCounts n;
  auto send = [&](const std::string& raw) -> Status {
    VEXRA_TRY(deliver(raw));
    ++n.mails;
    return ok_status();
  };
  for (int i = o.first; i < o.first + submissions; ++i) {
    // A fresh stream for mail i gives the same first draw as sample_submission_parts does, so the
    // From line names the person in the attachments.
    auto rng = mail_rng(o.seed, 0, i);
    const Person who = person_for(rng);
    auto parts = sample_submission_parts(i, o);
    VEXRA_TRY(parts);
    VEXRA_TRY(send(sample_mail(std::string(who.name) + " <" + email_of(who) + ">",
                               sample_tag(i) + " Householder application", *parts,
                               "Please find my application attached.")));
    // documents adds five per submission, six with a cabinet, and five per portal mail.
    ++n.submissions;
    n.form_files += is_form_file(i, o);
    n.cabinets += has_cabinet(i, o);
    n.documents += has_cabinet(i, o) ? 6 : 5;
  }
  // One portal mail per four submissions, rounded up, with at least one: 10 submissions give 13/4
  // = 3, and 0 give 1. There are none without all_kinds.
  const int portal = o.all_kinds ? std::max(1, (submissions + 3) / 4) : 0;
  for (int j = 1; j <= portal; ++j) {
    auto rng = mail_rng(o.seed, 1, j);
    const Person who = person_for(rng);
    VEXRA_TRY(send(sample_mail(std::string(who.name) + " <" + email_of(who) + ">",
                               sample_portal_tag(j) + " Planning application", sample_portal_parts(j, o),
                               "Planning application submitted through the portal.")));
    ++n.portal;
    n.documents += 5;
  }
  if (submissions > 0) {
    // The tracking mail reuses the first submission's stream and tag, so it comes from that sender
    // and names that application, with no attachments.
    auto rng = mail_rng(o.seed, 0, o.first);
    const Person who = person_for(rng);
    VEXRA_TRY(send(sample_mail(std::string(who.name) + " <" + email_of(who) + ">", sample_tag(o.first), {},
                               "How is my application getting on?")));
    ++n.tracking;
  }
  // The junk mail is sent whatever the value of `submissions`.
  VEXRA_TRY(send(sample_mail("Newsletter <news@shop.example>", "Spring offers inside", {},
                             "Twenty per cent off garden furniture this week.")));
  ++n.junk;
  return n;
}

Result<SampleMailCounts> write_sample_mails(const fs::path& maildir, int submissions, const SampleMailOptions& o) {
  // If the run fails, what it made is undone; on success the files stay.
  MadeRecord made;
  auto counts = write_sample_mails(maildir, submissions, o, made);
  if (!counts.ok()) made.undo();
  return counts;
}

Result<SampleMailCounts> write_sample_mails(const fs::path& maildir, int submissions, const SampleMailOptions& o,
                                            MadeRecord& made) {
  // The existing names are read once, before any delivery. Mails of this run get distinct bases
  // from the running count.
  const std::set<std::string> taken = names_in(maildir);
  int written = 0;
  return make_sample_mails(submissions, o, [&](const std::string& raw) -> Status {
    // go_on is asked before each mail, so a stop leaves only whole mails recorded.
    VEXRA_TRY(made.go_on());
    char base[40];
    // The base joins a fixed stamp, the seed and the 1-based count; for seed 3, the third mail
    // gets <stamp>.S3_00003.
    std::snprintf(base, sizeof base, "1709632800.S%u_%05d", o.seed, ++written);
    auto mail = deliver_new(maildir, base, taken, raw);
    VEXRA_TRY(mail);
    // Each mail is recorded right after delivery, so undo removes every mail delivered before a
    // failure.
    made.made_file(*mail);
    return ok_status();
  });
}

// Accepts a missing or empty folder, and a folder that has cur, new and tmp. Anything else is
// refused, with an error naming the subfolders it lacks.
Status check_maildir(const fs::path& maildir) {
  VEXRA_TRY(check_folder_path(maildir));
  std::error_code ec;
  if (!fs::exists(maildir, ec) || fs::is_empty(maildir, ec)) return ok_status();
  std::vector<std::string> lacks;
  for (const char* sub : {"cur", "new", "tmp"})
    if (!fs::is_directory(maildir / sub, ec)) lacks.emplace_back(sub);
  if (lacks.empty()) return ok_status();
  std::string named;
  // Joins the missing names in English: one gives tmp, two give new and tmp, three give cur, new
  // and tmp.
  for (std::size_t i = 0; i < lacks.size(); ++i)
    named += (i == 0 ? "" : i + 1 == lacks.size() ? " and " : ", ") + lacks[i];
  return Error{Errc::invalid_argument,
               maildir.string() + " is not a Maildir folder (it has no " + named + ") and not empty"};
}

}  // namespace vexra::tools
