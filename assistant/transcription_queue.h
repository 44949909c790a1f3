#pragma once
// Transcriptions run on threads of their own, a few at a time, instead of on the connection
// workers: a user may have only a couple waiting or running, and the queue as a whole is
// bounded, so a pile of long uploads cannot hold up anybody's polls and posts.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "common/result.h"

namespace velmo::assistant {

class TranscriptionQueue {
 public:
  TranscriptionQueue(std::size_t threads, std::size_t per_user, std::size_t max_waiting);
  ~TranscriptionQueue();
  TranscriptionQueue(const TranscriptionQueue&) = delete;
  TranscriptionQueue& operator=(const TranscriptionQueue&) = delete;

  // Runs `job` on one of the queue's threads and waits for it; fails at once, with the sentence
  // to send, when the user already has their share waiting or running, or the queue is full.
  Status run(std::int64_t user_id, std::function<void()> job);

  // Jobs waiting or running.
  std::size_t taken();

 private:
  struct Entry {
    std::int64_t user_id;
    std::function<void()> job;
  };
  void work();

  const std::size_t per_user_;
  const std::size_t max_waiting_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Entry> waiting_;
  std::map<std::int64_t, std::size_t> per_user_count_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace velmo::assistant
