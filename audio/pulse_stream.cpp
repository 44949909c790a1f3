#include "audio/pulse_stream.h"

#include <utility>

namespace velmo::audio {

namespace {

// About 25 ms per fragment. Left to the server, a record stream is buffered for about two
// seconds, and every chunk would arrive that much later.
constexpr pa_usec_t kFragmentUsec = 25 * 1000;

class PulseRecordStream final : public InputStream {
 public:
  PulseRecordStream(std::shared_ptr<PulseConnection> connection, DataCallback on_data, ErrorCallback on_error)
      : connection_(std::move(connection)), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {}

  ~PulseRecordStream() override {
    if (stream_ == nullptr) return;
    PulseConnection::Lock lock(*connection_);
    // Callbacks are cleared first, under the lock, so none runs once this returns.
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }

  Status connect(const std::string& source_name, const pa_sample_spec& spec) {
    PulseConnection::Lock lock(*connection_);
    stream_ = pa_stream_new(connection_->context(), "Velmo capture", &spec, nullptr);
    if (stream_ == nullptr) return Status::fail(connection_->last_error());
    pa_stream_set_state_callback(stream_, on_state, this);
    pa_stream_set_read_callback(stream_, on_read, this);

    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentUsec, &spec));
    // DONT_MOVE: a capture stays on the device it opened. Without it the server would move a
    // stream whose device vanished to the default source, and the call's sound could suddenly
    // become the microphone's.
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                                PA_STREAM_START_CORKED);
    if (pa_stream_connect_record(stream_, source_name.c_str(), &attr, flags) < 0) {
      return Status::fail(connection_->last_error());
    }
    for (;;) {
      pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(state)) return Status::fail(connection_->last_error());
      pa_threaded_mainloop_wait(connection_->loop());
    }
    connected_ = true;
    return ok_status();
  }

  Status start() override {
    PulseConnection::Lock lock(*connection_);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)) ||
        !connection_->wait(pa_stream_cork(stream_, 0, on_success, connection_->loop()))) {
      return Status::fail(connection_->last_error());
    }
    return ok_status();
  }

 private:
  static void on_success(pa_stream*, int, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
  }

  static void on_state(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseRecordStream*>(userdata);
    pa_threaded_mainloop_signal(self->connection_->loop(), 0);
    // Failures before the stream is ready are the start's error, not a stream error.
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED && self->connected_ && !self->failure_reported_) {
      self->failure_reported_ = true;
      self->on_error_(self->connection_->last_error());
    }
  }

  static void on_read(pa_stream* stream, std::size_t, void* userdata) {
    auto* self = static_cast<PulseRecordStream*>(userdata);
    for (;;) {
      const void* data = nullptr;
      std::size_t bytes = 0;
      if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
      // A hole (no data, some length) is a gap the server could not fill; there is nothing to
      // hear in it.
      if (data != nullptr) self->on_data_(data, bytes);
      pa_stream_drop(stream);
    }
  }

  std::shared_ptr<PulseConnection> connection_;
  DataCallback on_data_;
  ErrorCallback on_error_;
  pa_stream* stream_ = nullptr;
  bool connected_ = false;
  bool failure_reported_ = false;
};

}  // namespace

Result<std::unique_ptr<InputStream>> open_pulse_record_stream(std::shared_ptr<PulseConnection> connection,
                                                              const std::string& source_name,
                                                              const pa_sample_spec& spec,
                                                              DataCallback on_data, ErrorCallback on_error) {
  using R = Result<std::unique_ptr<InputStream>>;
  auto stream =
      std::make_unique<PulseRecordStream>(std::move(connection), std::move(on_data), std::move(on_error));
  if (Status connected = stream->connect(source_name, spec); !connected) return R::fail(connected.error());
  return R::ok(std::move(stream));
}

}  // namespace velmo::audio
