#pragma once
// Capture-hidden mode: one process-wide flag, on from start-up. Windows are created protected
// from other programs' screen captures exactly when it is on.
namespace velmo::shell {

bool hidden_flag();
void store_hidden_flag(bool hidden);

}  // namespace velmo::shell
