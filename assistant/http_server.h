#pragma once
// The assistant service's HTTP server: every route, CORS, JSON failures with `detail`, and the
// request size limit.
#include <httplib.h>

#include <memory>
#include <string>

#include "assistant/http_common.h"
#include "assistant/http_connection.h"
#include "assistant/library_index.h"
#include "assistant/pairing.h"
#include "assistant/transcription_queue.h"

namespace velmo::assistant {

class AssistantServer {
 public:
  AssistantServer(Store& store, ServiceConfig config);
  AssistantServer(const AssistantServer&) = delete;
  AssistantServer& operator=(const AssistantServer&) = delete;

  // Binds to the address; port 0 picks a free one. Gives the port bound.
  Result<int> bind(const std::string& host, int port);
  // Also listens on a network address, with the same port, for phones (--lan); call after
  // bind(). Until it succeeds, requests naming that address are refused; a failure (no address
  // was found, or it cannot be bound) is kept as the reason phones cannot reach the service.
  Status bind_lan(const Result<std::string>& address);
  // Serves until stop(); call after bind().
  void run();
  void stop();

 private:
  // Every listener answers the same routes under the same rules.
  void configure(DeadlineServer& server);

  // Two threads decode and recognise; each user may have two recordings waiting or running.
  TranscriptionQueue transcriptions_{2, 2, 16};
  LibraryIndex library_;
  PairingCodes pairing_;
  Context ctx_;
  DeadlineServer server_;
  std::unique_ptr<DeadlineServer> lan_server_;
};

}  // namespace velmo::assistant
