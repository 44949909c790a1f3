/*
 * Runs queued jobs on a pool of threads that grows as jobs arrive and shrinks only at shutdown.
 * Callers and workers share the queue, the idle count and the stop flag under one mutex, but a job
 * itself runs with the mutex released. Shutdown lets the workers empty the queue before it joins
 * them.
 */
#include "assistant/http_workers.h"

namespace velmo::assistant {

HttpWorkers::HttpWorkers(std::size_t first_threads, std::size_t max_threads) : max_threads_(max_threads) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < first_threads && i < max_threads; ++i) start_thread();
}

HttpWorkers::~HttpWorkers() { shutdown(); }

void HttpWorkers::start_thread() {
  // Counted before the thread runs, so a burst of enqueue calls already sees this worker as idle.
  ++idle_;
  threads_.emplace_back([this] { work(); });
}

void HttpWorkers::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    // This job takes an idle worker (or waits for one): keep one more ready behind it.
    if (idle_ <= jobs_.size() && threads_.size() < max_threads_) start_thread();
  }
  wake_.notify_one();
}

void HttpWorkers::shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined without mutex_, which workers need to take the remaining jobs.
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  std::lock_guard lock(mutex_);
  threads_.clear();
}

void HttpWorkers::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
      --idle_;
    }
    job();
    std::lock_guard lock(mutex_);
    ++idle_;
  }
}

}  // namespace velmo::assistant
