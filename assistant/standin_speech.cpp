// Stand-in for the speech library while it is not part of the build: it hears nothing. Linked
// only when the real one is absent.
#include "assistant/speech/transcriber.h"

namespace velmo::assistant {

Result<Transcription> transcribe(const TranscribeRequest& request) {
  if (request.audio.empty()) return Result<Transcription>::fail("The recording is empty. Record again.");
  return Result<Transcription>::ok(Transcription{});
}

}  // namespace velmo::assistant
