#include "assistant/library_index.h"

#include <algorithm>
#include <vector>

namespace velmo::assistant {

std::shared_ptr<const ReadDocuments> LibraryIndex::documents(Store& store, std::int64_t user_id) {
  std::uint64_t changes = 0;
  {
    std::lock_guard lock(mutex_);
    if (auto found = entries_.find(user_id); found != entries_.end()) {
      found->second.used = ++clock_;
      return found->second.read;
    }
    changes = changes_;
  }
  // Loaded beside the store's writer and read outside every lock; two answers for the same
  // account may both read meanwhile, which costs time, never freshness.
  auto documents = store.read([&](Db& db) {
    std::vector<AnswerDocument> out;
    auto stmt = db.query("SELECT filename, text FROM documents WHERE user_id = ? ORDER BY id", user_id);
    while (stmt.step()) out.push_back({stmt.text(0), stmt.text(1)});
    return out;
  });
  auto read = read_documents(documents);
  std::lock_guard lock(mutex_);
  // After a change since the load began these may be stale: they serve this answer, not the next.
  if (changes_ != changes) return read;
  entries_[user_id] = Entry{read, ++clock_};
  while (entries_.size() > capacity_) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a.second.used < b.second.used;
    });
    entries_.erase(oldest);
  }
  return read;
}

void LibraryIndex::changed(std::int64_t user_id) {
  std::lock_guard lock(mutex_);
  entries_.erase(user_id);
  ++changes_;
}

}  // namespace velmo::assistant
