#pragma once
// The server's connection workers: a pool that keeps one worker idle for the next connection,
// starting another whenever the last idle one is taken, up to a hard limit. Slow clients (one
// header line every few seconds) or long uploads then hold only their own workers, and a normal
// request still finds one free.
#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmo::assistant {

class HttpWorkers : public httplib::TaskQueue {
 public:
  HttpWorkers(std::size_t first_threads, std::size_t max_threads);
  ~HttpWorkers() override;

  void enqueue(std::function<void()> job) override;
  void shutdown() override;

 private:
  void start_thread();  // with mutex_ held
  void work();

  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace velmo::assistant
