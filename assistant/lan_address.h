#pragma once
// The address other devices on the user's network reach this computer at, for --lan.
#include <string>
#include <vector>

#include "common/result.h"

namespace velmo::assistant {

struct NetworkInterface {
  std::string name;
  std::string ipv4;  // dotted quad
  bool up = false;
  bool loopback = false;
};

// A private (home or office) address of an interface that is up, else any other routable one;
// never loopback or link-local. Empty when there is none.
std::string choose_lan_address(const std::vector<NetworkInterface>& interfaces);

// The machine's interfaces as the system lists them, and the choice among them; fails with a
// sentence when the computer has no network address.
Result<std::string> find_lan_address();

// Whether a listening socket could be opened on the address and port right now.
Status can_listen_on(const std::string& address, int port);

}  // namespace velmo::assistant
