#pragma once
// The two small channels between a capture's starter and its thread. A stop channel carries
// "stop" messages and also means stop once its sending end is gone, so dropping a registry entry
// is enough to end a capture. A result channel carries one report from the thread; if the thread
// goes without reporting, the receiver learns that too instead of waiting forever.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace velmo::audio {

namespace detail {
struct StopState {
  std::mutex mutex;
  std::condition_variable changed;
  bool stop_sent = false;
  bool sender_gone = false;
};
}  // namespace detail

class StopSender {
 public:
  explicit StopSender(std::shared_ptr<detail::StopState> state) : state_(std::move(state)) {}
  StopSender(StopSender&&) = default;
  StopSender& operator=(StopSender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~StopSender() { close(); }

  void send() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->stop_sent = true;
    state_->changed.notify_all();
  }

 private:
  void close() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender_gone = true;
    }
    state_->changed.notify_all();
    state_.reset();
  }
  std::shared_ptr<detail::StopState> state_;
};

class StopReceiver {
 public:
  explicit StopReceiver(std::shared_ptr<detail::StopState> state) : state_(std::move(state)) {}
  // Blocks until a stop message arrives or the sending end is destroyed.
  void wait() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->stop_sent || state_->sender_gone; });
  }

 private:
  std::shared_ptr<detail::StopState> state_;
};

inline std::pair<StopSender, StopReceiver> make_stop_channel() {
  auto state = std::make_shared<detail::StopState>();
  return {StopSender(state), StopReceiver(state)};
}

namespace detail {
template <class T>
struct ReportState {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<T> value;
  bool closed = false;
};
}  // namespace detail

template <class T>
class ReportSender {
 public:
  explicit ReportSender(std::shared_ptr<detail::ReportState<T>> state) : state_(std::move(state)) {}
  ReportSender(ReportSender&&) noexcept = default;
  ReportSender& operator=(ReportSender&&) = delete;
  ~ReportSender() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->closed = true;
    }
    state_->changed.notify_all();
  }
  void send(T value) {
    std::lock_guard lock(state_->mutex);
    if (!state_->value) state_->value = std::move(value);
    state_->changed.notify_all();
  }

 private:
  std::shared_ptr<detail::ReportState<T>> state_;
};

template <class T>
class ReportReceiver {
 public:
  explicit ReportReceiver(std::shared_ptr<detail::ReportState<T>> state) : state_(std::move(state)) {}
  // The report, or nothing when the sender went away without one.
  std::optional<T> wait() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->value.has_value() || state_->closed; });
    return std::move(state_->value);
  }

 private:
  std::shared_ptr<detail::ReportState<T>> state_;
};

template <class T>
std::pair<ReportSender<T>, ReportReceiver<T>> make_report_channel() {
  auto state = std::make_shared<detail::ReportState<T>>();
  return {ReportSender<T>(state), ReportReceiver<T>(state)};
}

}  // namespace velmo::audio
