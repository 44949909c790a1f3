/*
 * Picks the IPv4 address that other devices can use to reach this computer, and tests whether a
 * port can be bound on an address. The system's interface list is copied into plain records first,
 * and the choice is then made on those alone, so it can be tested without a network. Failures come
 * back as sentences for the user, with the system's reason where a call failed.
 */
#include "assistant/lan_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmo::assistant {
namespace {

bool parse_ipv4(const std::string& text, std::uint32_t& out) {
  in_addr address{};
  if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
  out = ntohl(address.s_addr);
  return true;
}

bool is_private(std::uint32_t a) {
  return (a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1u) || (a >> 16) == ((192u << 8) | 168u);
}

bool is_loopback_or_link_local(std::uint32_t a) {
  return (a >> 24) == 127 || (a >> 16) == ((169u << 8) | 254u) || a == 0;
}

}  // namespace

std::string choose_lan_address(const std::vector<NetworkInterface>& interfaces) {
  std::string other;
  for (const auto& each : interfaces) {
    std::uint32_t address = 0;
    if (!each.up || each.loopback || !parse_ipv4(each.ipv4, address) || is_loopback_or_link_local(address))
      continue;
    if (is_private(address)) return each.ipv4;
    // Only the first other address is kept, and the loop goes on because a private one may still
    // follow.
    if (other.empty()) other = each.ipv4;
  }
  return other;
}

Result<std::string> find_lan_address() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    return Result<std::string>::fail(std::string("The network interfaces could not be read (") +
                                     std::strerror(errno) + "). Name the address with --lan-address.");
  }
  std::vector<NetworkInterface> interfaces;
  for (ifaddrs* at = list; at; at = at->ifa_next) {
    // An entry may have no address at all, so the null check must come before the family is read.
    if (!at->ifa_addr || at->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(at->ifa_addr)->sin_addr, text, sizeof text);
    interfaces.push_back({at->ifa_name ? at->ifa_name : "", text, (at->ifa_flags & IFF_UP) != 0,
                          (at->ifa_flags & IFF_LOOPBACK) != 0});
  }
  ::freeifaddrs(list);
  std::string chosen = choose_lan_address(interfaces);
  if (chosen.empty()) {
    return Result<std::string>::fail(
        "This computer has no address on a network, so a phone cannot reach it. Connect it to your Wi-Fi "
        "or network and try again, or name the address with --lan-address.");
  }
  return Result<std::string>::ok(chosen);
}

Status can_listen_on(const std::string& address, int port) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) {
    return Status::fail(address + " is not a network address. Name one such as 192.168.1.20.");
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Status::fail(std::string("No socket could be opened (") + std::strerror(errno) + ").");
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
  // Saved before close(), which may overwrite errno.
  int error = errno;
  ::close(fd);
  if (!bound) {
    return Status::fail("Velmo could not listen on " + address + ":" + std::to_string(port) + " (" +
                        std::strerror(error) + "). Stop the program that uses it, or choose another port.");
  }
  return ok_status();
}

}  // namespace velmo::assistant
