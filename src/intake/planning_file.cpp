/*
 * Reads PLANNING.XML. ReadPlanningXML loads it and copies the trimmed RefNum, FormattedRefNum and
 * Description. It passes each FileAttachment, ApplicationForm and ProposalXML element through
 * read_document and writes the result into the attachment-set item of its cabinet. It then fills
 * the applicant and agent through PopulateContacts, which finds the address parts by the paths in
 * kPartPaths. RegisterSubDetailsPlanning later copies those contact parts into the APP_ and AGE_
 * entries of the submission field map.
 */
#include "intake/planning_file.h"

#include "intake/attachment_lists.h"
#include "intake/field_text.h"
#include "platform/text/case.h"

namespace vexra::intake {
using platform::text::iequals;
using platform::text::XmlDocument;
using platform::text::XmlElement;

namespace {

// Returns the first child whose name equals name, ignoring case, or an empty element, which tests
// false, when there is none.
XmlElement child_named(const XmlElement& parent, std::string_view name) {
  for (const auto& c : parent.children())
    if (iequals(c.name(), name)) return c;
  return {};
}

// Follows a path of exact element names, first match at each step.
XmlElement follow(XmlElement node, std::initializer_list<const char*> path) {
  // An empty node at any step ends the walk, so a missing element anywhere on the path yields an
  // empty element.
  for (const char* step : path) {
    if (!node) break;
    node = node.child(step);
  }
  return node;
}

// Rejects any name holding a slash or backslash, as well as "." and ".."; e.g. "plans/site.pdf"
// fails and "site.pdf" passes. An empty name passes.
bool plain_name(const std::string& name) {
  return name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

ListedDocument read_document(Services& services, const XmlElement& element, const PlanningFile& file) {
  // file.documents has already been counted up for this element, so it is this document's 1-based
  // number n.
  ListedDocument d = read_document_element(element, file.ref_num, file.documents);
  // The drawing type is the name of the element's parent, which the linking pass later matches
  // against attachment names.
  d.record.DRGTYPE = element.parent().name();
  if (!plain_name(d.file_name)) {
    services.error_line("ReadPlanningXML:document " + std::to_string(file.documents) + " names \"" + d.file_name +
                        "\", not a plain file name");
    d.file_name.clear();
  }
  return d;
}

void store_document(clsAttachment& set, const ListedDocument& d) {
  // A document with no cabinet, or with one no item of the set holds, gets position 0 and is
  // dropped without a log line.
  const int pos = d.cabinet.empty() ? 0 : set.item_for_document(d.cabinet);
  if (pos == 0) return;
  set.set("", pos, ItemField::Title, d.title);
  set.set("", pos, ItemField::Dwgno, d.dwgno);
  set.set("", pos, ItemField::ShtNo, d.sheet);
  set.set("", pos, ItemField::Revd, d.revision);
  set.set("", pos, ItemField::FileName, d.file_name);
  set.set("", pos, ItemField::Drgtype, d.record.DRGTYPE);
  for (const auto& a : d.applications) set.AddApplication("", pos, a);
}

// Where each contact part stands below an address element.
struct PartPath {
  ContactPart part;
  std::initializer_list<const char*> path;  // exact names
  const char* child;                        // compared without regard to case; nullptr: none
};

// Name parts are children of Name/PersonName, and email and telephone parts are the last step of
// an exact path. Address parts are children of ExternalAddress, found ignoring case.
const PartPath kPartPaths[] = {
    {ContactPart::Title, {"Name", "PersonName"}, "pType:PersonTitle"},
    {ContactPart::ForeName, {"Name", "PersonName"}, "pType:FirstName"},
    {ContactPart::SurName, {"Name", "PersonName"}, "pType:LastName"},
    {ContactPart::EmailAddress, {"ContactDetails", "pType:EmailTelephoneFax", "apd:Email", "apd:EmailAddress"}, nullptr},
    {ContactPart::Tel_InternationalCode, {"ContactDetails", "pType:EmailTelephoneFax", "apd:Telephone", "apd:TelCountryCode"}, nullptr},
    {ContactPart::Tel_LocalTelNo, {"ContactDetails", "pType:EmailTelephoneFax", "apd:Telephone", "apd:TelNationalNumber"}, nullptr},
    {ContactPart::Tel_ExtensionNo, {"ContactDetails", "pType:EmailTelephoneFax", "apd:Telephone", "apd:TelExtensionNumber"}, nullptr},
    {ContactPart::SAON, {"ContactDetails", "pType:ExternalAddress"}, "bs7666:SAON"},
    {ContactPart::PAON, {"ContactDetails", "pType:ExternalAddress"}, "bs7666:PAON"},
    {ContactPart::StreetDescription, {"ContactDetails", "pType:ExternalAddress"}, "bs7666:StreetDescription"},
    {ContactPart::Town, {"ContactDetails", "pType:ExternalAddress"}, "bs7666:Town"},
    {ContactPart::Locality, {"ContactDetails", "pType:ExternalAddress"}, "bs7666:Locality"},
    {ContactPart::County, {"ContactDetails", "pType:ExternalAddress"}, "bs7666:County"},
    {ContactPart::PostTown, {"ContactDetails", "pType:ExternalAddress"}, "bs7666:Posttown"},
    {ContactPart::PostCode, {"ContactDetails", "pType:ExternalAddress"}, "bs7666:Postcode"},
};

// Joins the steps with slashes for log lines; e.g. {"Name", "PersonName"} gives "Name/PersonName".
std::string path_text(std::initializer_list<const char*> path) {
  std::string s;
  for (const char* p : path) s += (s.empty() ? "" : "/") + std::string(p);
  return s;
}

void fill_contact(Services& services, const XmlElement& address, clsContact& contact) {
  const std::string where = address.name();
  // PreferredContactMedium is taken only when it is the first attribute of ContactDetails.
  if (XmlElement details = address.child("ContactDetails")) {
    auto first = details.first_attribute();
    if (first && iequals(first->name, "PreferredContactMedium")) contact.set(ContactPart::PreferredContactMedium, first->value);
  }
  for (const auto& p : kPartPaths) {
    XmlElement node = follow(address, p.path);
    // A missing path is logged with the address element's name and its part is skipped; a missing
    // case-insensitive child is skipped without a log line.
    if (!node) {
      services.error_line("PopulateContacts:" + where + " has no " + path_text(p.path));
      continue;
    }
    if (p.child) node = child_named(node, p.child);
    if (node) contact.set(p.part, node.text());
  }
}

}  // namespace

void PopulateContacts(Services& services, const XmlDocument& doc, clsContact& applicant, clsContact& agent) {
  // Every matching element is filled into the same contact, in document order.
  for (const auto& a : doc.all("ApplicantAddress")) fill_contact(services, a, applicant);
  for (const auto& a : doc.all("AgentAddress")) fill_contact(services, a, agent);
}

PlanningFile ReadPlanningXML(Services& services, const std::filesystem::path& path, clsAttachment& set,
                             clsContact& applicant, clsContact& agent) {
  PlanningFile file;
  auto loaded = platform::text::load_xml_file(path);
  // A load failure leaves an empty document, so each reference below logs its own missing element
  // and no documents are read.
  if (!loaded) services.error_line("ReadPlanningXML:" + loaded.error().message);
  file.loaded = loaded.ok();
  const XmlDocument doc = loaded ? std::move(*loaded) : XmlDocument();

  struct Reference {
    const char* element;
    std::string* out;
  };
  // A pretty printer's line breaks and indentation around a value are no part of it.
  for (const Reference& r : {Reference{"RefNum", &file.ref_num}, Reference{"FormattedRefNum", &file.formatted_ref_num},
                             Reference{"Description", &file.description}}) {
    if (XmlElement n = doc.first(r.element)) *r.out = platform::text::trim_white(n.text());
    else services.error_line(std::string("ReadPlanningXML:no ") + r.element + " element");
  }
  // The kinds are read in this order and counted across all three, so n runs on from
  // FileAttachment through ProposalXML. The count is raised before reading, so the first document
  // is 1.
  for (const char* kind : {"FileAttachment", "ApplicationForm", "ProposalXML"}) {
    for (const auto& element : doc.all(kind)) {
      ++file.documents;
      store_document(set, read_document(services, element, file));
    }
  }
  PopulateContacts(services, doc, applicant, agent);
  return file;
}

bool RegisterSubDetailsPlanning(std::vector<store::SubFieldRecord>& map, const clsContact& applicant,
                                const clsContact& agent) {
  for (auto& entry : map) {
    const std::string name = platform::text::to_upper(platform::text::trim_blanks(entry.FieldName));
    // Names shorter than five characters, or without an APP_ or AGE_ prefix, are left alone; the
    // third letter tells the two apart (P for APP_, E for AGE_).
    if (name.size() < 5 || (name.compare(0, 4, "APP_") != 0 && name.compare(0, 4, "AGE_") != 0)) continue;
    const bool is_applicant = name[2] == 'P';
    const clsContact& c = is_applicant ? applicant : agent;
    // e.g. " app_surname " becomes APP_SURNAME with part SURNAME; a part not listed below leaves
    // the entry's Value as it was.
    const std::string part = name.substr(4);
    auto get = [&](ContactPart p) { return c.get(p); };
    if (part == "TITLE") entry.Value = get(ContactPart::Title);
    else if (part == "FORENAME") entry.Value = get(ContactPart::ForeName);
    else if (part == "SURNAME") entry.Value = get(ContactPart::SurName);
    else if (part == "ADD2") entry.Value = get(ContactPart::Locality);
    else if (part == "ADD3") entry.Value = get(ContactPart::Town);
    else if (part == "ADD4") entry.Value = get(ContactPart::County);
    else if (part == "POSTCODE") entry.Value = get(ContactPart::PostCode);
    else if (part == "TEL") entry.Value = c.Telephone();
    else if (part == "EMAIL") entry.Value = c.EmailAddress();
    else if (part == "ADD1") {
      // Applicant: PAON SAON,Street; agent: SAON PAON Street.
      const std::string& first = get(is_applicant ? ContactPart::PAON : ContactPart::SAON);
      const std::string& second = get(is_applicant ? ContactPart::SAON : ContactPart::PAON);
      // e.g. PAON "12", SAON "Flat 2" and street "High St" give "12 Flat 2,High St" for the
      // applicant and "Flat 2 12 High St" for the agent. An empty first part keeps the entry's old
      // Value in its place.
      std::string v = first.empty() ? entry.Value : first;
      if (!second.empty()) v += " " + second;
      entry.Value = v + (is_applicant ? "," : " ") + get(ContactPart::StreetDescription);
    }
  }
  // Always true; no step of this function reports a failure.
  return true;
}

}  // namespace vexra::intake
