// Reading the next mails of an Inbox walk on worker threads while the walk handles the mail in
// turn: the fetch, the MIME parse and, with a staging folder, the attachments' decode. The walk
// still takes every mail in its order and sees what a fetch at its turn would give.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/mailbox/store.h"
#include "platform/result.h"

namespace vexra::mail {

struct ReadAheadOptions {
  std::size_t threads = 0;  // 0: every mail is fetched at its turn
  std::size_t depth = 0;    // mails read ahead of the one in turn, at most
  // Where attachments are decoded ahead (a folder per mail, removed with it); empty: not at all.
  std::filesystem::path staging;
};

// Worker threads for a walk: min(4, hardware threads - 1), twice as many mails ahead.
ReadAheadOptions default_read_ahead(const std::filesystem::path& staging);

// The folder under a temporary folder that holds this process's staging folders.
std::filesystem::path staging_root(const std::filesystem::path& temp_folder);

class ReadAhead {
 public:
  // `order` is the walk's order. Only mails the store lets be fetched off its thread are read
  // ahead; the others are fetched at their turn. Staging folders that a process no longer
  // running left beside this one's are removed.
  ReadAhead(platform::mailbox::Store& store, std::vector<platform::mailbox::MessageId> order,
            ReadAheadOptions options);
  // Waits for the workers; what was read ahead and not taken is dropped, staging and all.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The mail at `position` of the order, as store.fetch would give it now. Positions are
  // taken in order, each once, on the store's thread.
  Result<platform::mailbox::Message> take(std::size_t position);

 private:
  struct Pool;
  std::unique_ptr<Pool> pool_;
};

}  // namespace vexra::mail
