#pragma once
// The app's own assistant service. When the build talks to velmo-assistant on this machine and
// nothing answers there yet, the app starts the velmo-assistant installed beside it and waits
// until it answers, so the first screen can sign in at once. That service ends with the app; a
// second start of the app does not reach here but shows the running app's window (gtk_app.cpp).
// From the build tree no service lies beside the app, and scripts/run.sh starts one instead.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace velmo::desktop {

struct LocalService {
  std::string host;  // an address to connect to: 127.0.0.1 or ::1
  int port = 0;
};

// The loopback service an http API origin names (localhost, 127.0.0.1 or [::1]); nothing for
// any other origin, which is a service elsewhere that the app does not start.
std::optional<LocalService> local_service(std::string_view api_origin);

// Whether something accepts connections at the service's address.
bool answers(const LocalService& service);

enum class ServiceStart { already_answering, started, none_beside_app };

// Starts velmo-assistant from the folder of `app_program` when nothing answers at `service`,
// and waits up to `wait_ms` for it to answer.
Result<ServiceStart> ensure_local_service(const LocalService& service,
                                          const std::filesystem::path& app_program, int wait_ms = 15000);

}  // namespace velmo::desktop
