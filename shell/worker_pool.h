#pragma once
// Threads that run tasks in the order they were submitted. A fixed pool answers command calls;
// a pool that grows on demand runs blocking work (device start, screenshots, process listing),
// so that however many of those wait, a quick call never queues behind them.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmo::shell {

class WorkerPool {
 public:
  enum class Growth {
    fixed,      // exactly the threads it was made with
    on_demand,  // adds a thread whenever a task arrives and none is free
  };

  explicit WorkerPool(unsigned threads, Growth growth = Growth::fixed);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task);

 private:
  void work();

  const Growth growth_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  unsigned idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace velmo::shell
