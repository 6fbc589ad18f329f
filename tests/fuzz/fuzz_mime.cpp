// A whole received mail: parsed, every part read, every attachment decoded and saved into a
// folder under its safe name, which must stay one file directly inside that folder.
#include "harness.h"
#include "platform/mailbox/message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexra::platform::mailbox;
  namespace fs = std::filesystem;
  auto parsed = Message::parse(vexra::fuzz::as_view(data, size));
  if (!parsed) return 0;
  const Message& m = *parsed;
  using vexra::fuzz::expect;
  using vexra::fuzz::is_utf8;
  expect(is_utf8(m.subject()) && is_utf8(m.text()) && is_utf8(m.html()), "decoded text is not UTF-8");
  for (const auto* list : {&m.to(), &m.cc()})
    for (const Address& a : *list) expect(is_utf8(a.name) && is_utf8(a.address), "an address is not UTF-8");
  expect(is_utf8(m.sender().name) && is_utf8(m.sender().address), "the sender is not UTF-8");
  const fs::path folder = vexra::fuzz::scratch() / "mail";
  fs::create_directories(folder);
  for (const Attachment& a : m.attachments()) {
    expect(is_utf8(a.name()), "an attachment name is not UTF-8");
    auto bytes = a.data();
    auto saved = a.save(folder);
    expect(!saved || saved->parent_path() == folder, "an attachment was saved outside its folder");
    expect(!saved || is_utf8(saved->filename().string()), "an attachment was saved under a name not UTF-8");
    auto renamed = a.save(folder, "../" + a.name());
    expect(!renamed || renamed->parent_path() == folder, "an attachment was saved outside its folder");
  }
  vexra::fuzz::clear_scratch();
  return 0;
}
