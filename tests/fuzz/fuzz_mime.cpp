// A whole received mail: parsed, every part read, every attachment decoded and saved into a
// folder under its safe name, which must stay one file directly inside that folder.
#include <cstdlib>

#include "harness.h"
#include "platform/mailbox/message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexra::platform::mailbox;
  namespace fs = std::filesystem;
  auto parsed = Message::parse(vexra::fuzz::as_view(data, size));
  if (!parsed) return 0;
  const Message& m = *parsed;
  std::size_t seen = m.subject().size() + m.text().size() + m.html().size() + m.sender().address.size() +
                     m.raw().size() + m.to().size() + m.cc().size();
  (void)seen;
  const fs::path folder = vexra::fuzz::scratch() / "mail";
  fs::create_directories(folder);
  for (const Attachment& a : m.attachments()) {
    auto bytes = a.data();
    auto saved = a.save(folder);
    if (saved && saved->parent_path() != folder) std::abort();
    auto renamed = a.save(folder, "../" + a.name());
    if (renamed && renamed->parent_path() != folder) std::abort();
  }
  vexra::fuzz::clear_scratch();
  return 0;
}
