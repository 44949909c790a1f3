/*
 * Callers block in run while a fixed set of threads takes their jobs from one first-in, first-out
 * deque. A user's count rises when a job is queued and falls once it has ended, so it covers
 * waiting and running jobs alike, whereas max_waiting_ limits only those no thread has picked up
 * yet. One mutex guards the deque, the counts and the stopping flag, and is released while a job
 * runs.
 */
#include "assistant/transcription_queue.h"

#include <future>

namespace velmo::assistant {

TranscriptionQueue::TranscriptionQueue(std::size_t threads, std::size_t per_user, std::size_t max_waiting)
    : per_user_(per_user), max_waiting_(max_waiting) {
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

// A worker leaves only when stopping_ is set and the deque is empty, so jobs already accepted
// still run before the joins finish.
TranscriptionQueue::~TranscriptionQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

Status TranscriptionQueue::run(std::int64_t user_id, std::function<void()> job) {
  std::promise<void> finished;
  auto done = finished.get_future();
  {
    std::lock_guard lock(mutex_);
    if (per_user_count_[user_id] >= per_user_) {
      return Status::fail(
          "Your earlier recordings are still being transcribed. Wait for them, then send this one again.");
    }
    if (waiting_.size() >= max_waiting_ || stopping_) {
      return Status::fail(
          "The assistant service is transcribing many recordings at once. Try again in a few seconds.");
    }
    ++per_user_count_[user_id];
    // Capturing job and finished by reference works because run stays blocked in done.get() until
    // the job has ended.
    waiting_.push_back({user_id, [this, user_id, &job, &finished] {
                          std::exception_ptr failure;
                          try {
                            job();
                          } catch (...) {
                            // Held back until the share is returned, so a throwing job frees its
                            // place too.
                            failure = std::current_exception();
                          }
                          // The share is given back before the caller hears, so its next call
                          // finds it free.
                          {
                            std::lock_guard lock(mutex_);
                            if (--per_user_count_[user_id] == 0) per_user_count_.erase(user_id);
                          }
                          if (failure) {
                            finished.set_exception(failure);
                          } else {
                            finished.set_value();
                          }
                        }});
  }
  wake_.notify_one();
  done.get();  // rethrows what the job threw
  return ok_status();
}

std::size_t TranscriptionQueue::taken() {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& [user, n] : per_user_count_) count += n;
  return count;
}

void TranscriptionQueue::work() {
  for (;;) {
    Entry entry;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      entry = std::move(waiting_.front());
      waiting_.pop_front();
    }
    entry.job();
  }
}

}  // namespace velmo::assistant
