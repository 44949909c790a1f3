/*
 * Runs tasks from one mutex-guarded queue on several threads. Tasks execute outside the lock, so
 * they hold up neither submitters nor other workers.
 */
#include "shell/worker_pool.h"

#include <algorithm>

namespace velmo::shell {

WorkerPool::WorkerPool(unsigned threads, Growth growth) : growth_(growth) {
  threads = std::max(1u, threads);
  std::lock_guard lock(mutex_);
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  // Joined without the mutex, which the workers need to finish.
  for (auto& t : threads) t.join();
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    // Every queued task beyond the free threads gets a thread of its own.
    if (growth_ == Growth::on_demand && tasks_.size() > idle_) threads_.emplace_back([this] { work(); });
  }
  wake_.notify_one();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      --idle_;
      // Stopping alone does not end a thread: tasks still queued are run first.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace velmo::shell
