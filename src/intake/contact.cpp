/*
 * Holds a contact's parts in an array indexed by ContactPart, cleaning each value as it is stored,
 * and builds the name and telephone text from them.
 */
#include "intake/contact.h"

#include "platform/mailbox/address.h"

namespace vexra::intake {

void clsContact::set(ContactPart part, std::string_view value) {
  parts_[static_cast<std::size_t>(part)] = platform::mailbox::clean_header_text(value);
}

std::string clsContact::Name() const {
  std::string name;
  // Without a fore name, title and surname run on: "Dr" and "Jones" give "Dr.Jones".
  if (!get(ContactPart::Title).empty()) name += get(ContactPart::Title) + ".";
  if (!get(ContactPart::ForeName).empty()) name += get(ContactPart::ForeName) + " ";
  return name + get(ContactPart::SurName);
}

std::string clsContact::Telephone() const {
  std::string tel = get(ContactPart::Tel_InternationalCode) + get(ContactPart::Tel_NationalTelCode) +
                    get(ContactPart::Tel_LocalTelNo);
  if (!get(ContactPart::Tel_ExtensionNo).empty()) tel += " Ext." + get(ContactPart::Tel_ExtensionNo);
  return tel;
}

}  // namespace vexra::intake
