// An applicant or agent of a Planning Portal submission: name parts, address parts after
// BS 7666, telephone parts, e-mail address and preferred contact medium.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vexra::intake {

enum class ContactPart : std::size_t {
  Title, ForeName, SurName, EmailAddress, SAON, PAON, StreetDescription, Town, Locality, County,
  PostTown, PostCode, Tel_InternationalCode, Tel_NationalTelCode, Tel_LocalTelNo, Tel_ExtensionNo,
  PreferredContactMedium,
  count_
};

class clsContact {
 public:
  // Stores the value fit for a mail header line: line breaks and tabs become blanks, other
  // control characters go, blanks at the ends are trimmed (names and addresses of contacts
  // end up in receipts' headers).
  void set(ContactPart part, std::string_view value);
  const std::string& get(ContactPart part) const { return parts_[static_cast<std::size_t>(part)]; }

  // Title "." (when there is one), fore name and a blank (when there is one), surname:
  // "Mr.John Smith".
  std::string Name() const;
  // Country code, national code and local number run together, then " Ext." and the
  // extension when there is one.
  std::string Telephone() const;
  const std::string& EmailAddress() const { return get(ContactPart::EmailAddress); }

 private:
  std::array<std::string, static_cast<std::size_t>(ContactPart::count_)> parts_;
};

}  // namespace vexra::intake
