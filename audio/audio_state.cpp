#include "audio/audio_state.h"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace velmo::audio {

namespace {

void capture_thread(StopReceiver stop, ReportSender<Status> report, const StartRoutine& start) {
  Result<std::unique_ptr<InputStream>> started = Result<std::unique_ptr<InputStream>>::fail("");
  try {
    started = start();
  } catch (...) {
    // A start routine that throws has broken its contract; the starter hears about it through
    // the closed report channel ("Audio thread stopped unexpectedly"), and the exception stays
    // on this thread.
    return;
  }
  if (!started) {
    report.send(Status::fail(started.error()));
    return;
  }
  report.send(ok_status());
  stop.wait();
  // The stream, its data callback and the Chunker inside it are released here, on the thread
  // that opened them; audio not yet emitted is dropped with them.
  started.value().reset();
}

}  // namespace

Status AudioState::run_capture(const std::string& source, StartRoutine start) {
  stop_source(source);
  auto [stop_sender, stop_receiver] = make_stop_channel();
  auto [report_sender, report_receiver] = make_report_channel<Status>();
  try {
    std::thread(capture_thread, std::move(stop_receiver), std::move(report_sender), std::move(start))
        .detach();
  } catch (const std::system_error& e) {
    return Status::fail(std::string("Velmo could not start an audio thread (") + e.what() +
                        "). Close some programs and try again.");
  }
  std::optional<Status> report = report_receiver.wait();
  if (!report) return Status::fail(kThreadStoppedUnexpectedly);
  if (!*report) return *report;
  std::lock_guard lock(mutex_);
  // A start of the same source that finished in between is replaced: assigning destroys its
  // stop sender, which ends that capture.
  captures_.insert_or_assign(source, std::move(stop_sender));
  return ok_status();
}

std::size_t AudioState::stop_source(std::optional<std::string_view> source) {
  std::lock_guard lock(mutex_);
  std::size_t stopped = 0;
  for (auto it = captures_.begin(); it != captures_.end();) {
    if (source && it->first != *source) {
      ++it;
      continue;
    }
    it->second.send();
    it = captures_.erase(it);
    ++stopped;
  }
  return stopped;
}

std::vector<std::string> AudioState::sources() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [name, sender] : captures_) names.push_back(name);
  return names;
}

}  // namespace velmo::audio
