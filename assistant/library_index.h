#pragma once
// Each account's documents as answers read them, kept between answers. Reading a full library
// into facts takes far longer than an answer's other work, and loading every document's text
// for every answer would hold the store's lock while other users wait; here an account's
// documents are loaded and read once, then again only after one is added or removed.
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "assistant/answers/answerer.h"
#include "assistant/store.h"

namespace velmo::assistant {

class LibraryIndex {
 public:
  // At most this many accounts' documents are kept; the one answered longest ago goes first. A
  // full library (1,000,000 characters) read into facts takes some 30 MB, and a local service
  // has few accounts answering at once.
  explicit LibraryIndex(std::size_t accounts = 8) : capacity_(accounts) {}

  // The account's documents, read; loaded from the store (one short query) when not kept.
  std::shared_ptr<const ReadDocuments> documents(Store& store, std::int64_t user_id);

  // After a document of the account is added or removed.
  void changed(std::int64_t user_id);

 private:
  struct Entry {
    std::shared_ptr<const ReadDocuments> read;
    std::uint64_t used = 0;
  };

  std::size_t capacity_;
  std::mutex mutex_;
  std::unordered_map<std::int64_t, Entry> entries_;
  std::uint64_t clock_ = 0;
  std::uint64_t changes_ = 0;  // of any account: a load that a change overtook is not kept
};

}  // namespace velmo::assistant
