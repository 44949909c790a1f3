/*
 * Passes the process's arguments to run and returns its exit code.
 */
#include "desktop/app.h"

int main(int argc, char** argv) { return velmo::desktop::run(argc, argv); }
