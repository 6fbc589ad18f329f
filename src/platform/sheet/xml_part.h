// An XML part of a package, parsed with pugixml. Parts may carry their main namespace
// under a prefix ("x:worksheet"), so elements are found by local name and new elements
// take the prefix of the part's root.
#pragma once

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vexra::platform::sheet {

class XmlPart {
 public:
  // Errc::parse naming the part when the XML is malformed or has no root element.
  static Result<XmlPart> parse(std::string name, const std::string& data);

  XmlPart(XmlPart&&) noexcept = default;
  XmlPart& operator=(XmlPart&&) noexcept = default;
  // A deep copy: the copy's nodes are its own.
  XmlPart(const XmlPart& other);
  XmlPart& operator=(const XmlPart& other);

  const std::string& name() const { return name_; }
  pugi::xml_node root() const { return doc_->document_element(); }
  // "x:" when the root is "x:worksheet", else "".
  const std::string& prefix() const { return prefix_; }
  std::string qualified(std::string_view local) const { return prefix_ + std::string(local); }
  std::string serialize() const;

 private:
  XmlPart() = default;
  std::string name_;
  std::string prefix_;
  std::unique_ptr<pugi::xml_document> doc_;  // stable address for node handles
};

// The name after any "prefix:".
std::string_view local_name(const char* qualified);
pugi::xml_node child_named(pugi::xml_node parent, std::string_view local);
// An attribute by local name, whatever its prefix ("r:id" for "id").
pugi::xml_attribute attr_named(pugi::xml_node node, std::string_view local);

}  // namespace vexra::platform::sheet
