// What an agent's reading ahead must keep, for the agents' tests of it: a
// request sequence run with reading ahead off and on puts the same bytes on
// the wire, and rows are held ahead only with it on (at some point when the
// sequence should let it).
#ifndef ZOR_TEST_READING_AHEAD_H
#define ZOR_TEST_READING_AHEAD_H

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

namespace zortest {

// run(on, &mostHeld) runs the sequence with reading ahead on or off: the
// answers' bytes in order, and the most rows held ahead after a request.
// The answers with reading ahead on; *mostHeldOn its most rows held.
template <typename Run>
std::vector<std::string> CompareReadingAhead(Run run, bool holds, int64_t *mostHeldOn) {
  int64_t heldOff = 0, heldOn = 0;
  const std::vector<std::string> off = run(false, &heldOff);
  const std::vector<std::string> on = run(true, &heldOn);
  *mostHeldOn = heldOn;
  EXPECT_EQ(heldOff, 0);
  if (holds)
    EXPECT_GT(heldOn, 0);
  else
    EXPECT_EQ(heldOn, 0);
  EXPECT_EQ(on.size(), off.size());
  for (size_t i = 0; i < on.size() && i < off.size(); i++)
    EXPECT_TRUE(on[i] == off[i]) << "answer " << i << ": " << on[i].size() << " bytes against "
                                 << off[i].size();
  return on;
}

} // namespace zortest

#endif
