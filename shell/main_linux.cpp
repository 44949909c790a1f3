/*
 * Passes the arguments to run and exits with its result.
 */
#include "shell/app.h"

int main(int argc, char** argv) { return velmo::shell::run(argc, argv); }
