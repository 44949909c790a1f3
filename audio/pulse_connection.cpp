/*
 * Runs a PulseAudio context on a main loop thread of its own and turns libpulse's asynchronous
 * requests into blocking calls. A waiter holds the loop's lock and sleeps until a callback
 * signals, then checks its condition again, because a signal does not say what changed.
 */
#include "audio/pulse_connection.h"

namespace velmo::audio {

namespace {

void on_context_state(pa_context*, void* userdata) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

}  // namespace

std::string describe_pulse_error(int error) {
  std::string text = pa_strerror(error);
  switch (error) {
    case PA_ERR_KILLED:
      return "the recording device is no longer available (" + text + ")";
    case PA_ERR_CONNECTIONTERMINATED:
      return "the sound server went away (" + text + ")";
    default:
      return text;
  }
}

Result<std::shared_ptr<PulseConnection>> PulseConnection::open(const std::optional<std::string>& server) {
  using R = Result<std::shared_ptr<PulseConnection>>;
  // The constructor is private, which rules out make_shared. Each early return below leaves
  // cleanup to the destructor, which copes with a half-built connection.
  std::shared_ptr<PulseConnection> connection(new PulseConnection());
  connection->loop_ = pa_threaded_mainloop_new();
  if (connection->loop_ == nullptr) return R::fail(kNoSoundServer);
  connection->context_ = pa_context_new(pa_threaded_mainloop_get_api(connection->loop_), "Velmo");
  if (connection->context_ == nullptr) return R::fail(kNoSoundServer);
  pa_context_set_state_callback(connection->context_, on_context_state, connection->loop_);

  // Declared after the connection, so on failure the lock is released before the destructor stops
  // the loop; stopping it with the lock held would deadlock.
  Lock lock(*connection);
  if (pa_context_connect(connection->context_, server ? server->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN,
                         nullptr) < 0) {
    return R::fail(kNoSoundServer);
  }
  if (pa_threaded_mainloop_start(connection->loop_) < 0) return R::fail(kNoSoundServer);
  connection->loop_running_ = true;
  for (;;) {
    pa_context_state_t state = pa_context_get_state(connection->context_);
    if (state == PA_CONTEXT_READY) return R::ok(std::move(connection));
    if (!PA_CONTEXT_IS_GOOD(state)) return R::fail(kNoSoundServer);
    pa_threaded_mainloop_wait(connection->loop_);
  }
}

PulseConnection::~PulseConnection() {
  // Stopping joins the loop's thread, so the context can then be taken apart without the lock.
  if (loop_running_) pa_threaded_mainloop_stop(loop_);
  if (context_ != nullptr) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  // The loop goes last because the context was created on its API.
  if (loop_ != nullptr) pa_threaded_mainloop_free(loop_);
}

bool PulseConnection::ready() const {
  Lock lock(*this);
  return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool PulseConnection::wait(pa_operation* operation) const {
  // libpulse returns null when the request could not be issued, so there is nothing to wait for or
  // release.
  if (operation == nullptr) return false;
  std::unique_ptr<pa_operation, decltype(&pa_operation_unref)> owned(operation, pa_operation_unref);
  // The context's state callback also signals, so a server that goes away ends this wait: its
  // operations are cancelled.
  while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
  return pa_operation_get_state(operation) == PA_OPERATION_DONE;
}

std::string PulseConnection::last_error() const { return describe_pulse_error(pa_context_errno(context_)); }

}  // namespace velmo::audio
