#pragma once
// The whole life of the desktop app: assemble it, run the main loop, return the exit status.
namespace velmo::desktop {

int run(int argc, char** argv);

}  // namespace velmo::desktop
