#include "assistant/http_server.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <thread>

#include "assistant/cors.h"
#include "assistant/http_router.h"
#include "assistant/http_routes.h"
#include "assistant/http_workers.h"

namespace velmo::assistant {
namespace {

std::string_view detail_for(int status) {
  switch (status) {
    case 400:
      return "The request could not be read. Update Velmo and try again.";
    case 404:
      return "There is nothing at this address. Update Velmo and try again.";
    case 405:
      return "This address does not take that method. Update Velmo and try again.";
    case 413:
      return kTooLargeDetail;
    case 414:
      return "The address is too long. Update Velmo and try again.";
    default:
      return "The assistant service could not handle this request. Try again.";
  }
}

constexpr std::size_t kMaxWorkers = 256;
constexpr std::uint64_t kMaxDrainedBytes = 4 * kMaxRequestBytes;

// The Content-Length, 0 when there is none; too large when it is not a number.
std::uint64_t stated_length(const httplib::Request& req) {
  if (!req.has_header("Content-Length")) return 0;
  std::string text = req.get_header_value("Content-Length");
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : UINT64_MAX;
}

}  // namespace

AssistantServer::AssistantServer(Store& store, ServiceConfig config)
    : pairing_(config.pairing_clock ? config.pairing_clock : now_ms),
      ctx_{store, std::move(config), transcriptions_, library_, pairing_} {
  configure(server_);
}

void AssistantServer::configure(DeadlineServer& server) {
  server.set_payload_max_length(kMaxRequestBytes);
  server.set_keep_alive_max_count(1000);
  server.set_tcp_nodelay(true);  // replies go out as headers then body: no Nagle wait between them
  // Connections beyond the first few get workers of their own, so slow or long ones cannot
  // take every worker; past the limit, new connections wait for one.
  server.new_task_queue = [] { return new HttpWorkers(8, kMaxWorkers); };
  server.set_read_timeout(30);
  server.set_header_deadline(std::chrono::milliseconds(ctx_.config.header_deadline_ms));
  server.set_write_timeout(30);

  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Browsers ask for Brotli, which this build of the HTTP library writes at its slowest
    // quality: 50 ms or more for one session poll. On loopback compression buys nothing, so
    // replies go out as they are. The request object is the server's own, not a constant.
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    // A page on another name that resolves to loopback (DNS rebinding) names its own host.
    if (!is_served_host_header(ctx_.config, req.get_header_value("Host"))) {
      res.set_header("Connection", "close");
      send_error(res, 403,
                 "This address does not name the assistant service. Open it as http://localhost:" +
                     std::to_string(ctx_.config.port) + "/ instead.");
      return httplib::Server::HandlerResponse::Handled;
    }
    apply_cors(ctx_.config, req, res);
    // A stated length a little past the limit is read and dropped by the library, so that the
    // client, still sending, can read the 413; one far past it is refused before a byte of it is
    // read, however large it claims to be.
    if (stated_length(req) > kMaxDrainedBytes) {
      res.set_header("Connection", "close");
      send_error(res, 413, kTooLargeDetail);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.method == "OPTIONS") {
      res.status = res.has_header("Access-Control-Allow-Origin") ? 204 : 403;
      if (res.status == 403) send_error(res, 403, "This page may not call the assistant service.");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Failures that the routes did not describe (no route, body too large, unreadable request)
  // still answer with JSON and, for allowed pages, CORS headers so the page can read them.
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([this](const httplib::Request& req, httplib::Response& res) {
        apply_cors(ctx_.config, req, res);
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        send_error(res, res.status, detail_for(res.status));
        return httplib::Server::HandlerResponse::Handled;
      }));

  server.set_exception_handler([this](const httplib::Request& req, httplib::Response& res,
                                      const std::exception_ptr& error) {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
      std::cerr << "velmo-assistant: " << req.method << " " << req.path << " failed: " << e.what() << "\n";
    } catch (...) {
      std::cerr << "velmo-assistant: " << req.method << " " << req.path << " failed\n";
    }
    res.headers.clear();
    apply_cors(ctx_.config, req, res);
    send_error(res, 500, "The assistant service could not finish this request. Try again.");
  });

  Router routes(server, kMaxRequestBytes);
  add_account_routes(routes, ctx_);
  add_connect_routes(routes, ctx_);
  add_cv_page_routes(routes, ctx_);
  add_session_routes(routes, ctx_);
  add_library_routes(routes, ctx_);
  add_pairing_routes(routes, ctx_);
  add_guide_media_routes(routes, ctx_);
  add_static_routes(routes, ctx_);
  routes.finish();
}

Result<int> AssistantServer::bind(const std::string& host, int port) {
  int bound = port;
  bool ok = port == 0 ? (bound = server_.bind_to_any_port(host)) > 0 : server_.bind_to_port(host, port);
  if (!ok) {
    return Result<int>::fail(
        "Could not listen on " + host + ":" + std::to_string(port) +
        ". Another program may use the port: stop it, or start velmo-assistant with --port.");
  }
  ctx_.config.host = host;
  ctx_.config.port = bound;
  return Result<int>::ok(bound);
}

Status AssistantServer::bind_lan(const Result<std::string>& address) {
  if (!address) {
    ctx_.config.lan_problem = address.error();
    return Status::fail(address.error());
  }
  auto lan = std::make_unique<DeadlineServer>();
  configure(*lan);
  if (!lan->bind_to_port(address.value(), ctx_.config.port)) {
    ctx_.config.lan_problem = "Velmo could not listen on the network address " + address.value() + ":" +
                              std::to_string(ctx_.config.port) +
                              ", so a phone cannot reach it. Check that the address is this computer's, or "
                              "stop the program that uses the port.";
    return Status::fail(ctx_.config.lan_problem);
  }
  lan_server_ = std::move(lan);
  ctx_.config.lan_host = address.value();
  ctx_.config.lan_problem.clear();
  return ok_status();
}

void AssistantServer::run() {
  if (!lan_server_) return (void)server_.listen_after_bind();
  std::atomic<bool> lan_done = false;
  std::thread lan([&] {
    lan_server_->listen_after_bind();
    lan_done = true;
  });
  server_.listen_after_bind();
  // A stop that comes before the network listener has started its loop is lost: repeat it
  // until that loop has ended.
  while (!lan_done) {
    lan_server_->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  lan.join();
}

void AssistantServer::stop() {
  server_.stop();
  if (lan_server_) lan_server_->stop();
}

}  // namespace velmo::assistant
