// placeholder
#include <gtest/gtest.h>
TEST(PulseHost, Placeholder) {}
