// The longest request an agent takes: 64 KiB until the session has
// connected, 256 MiB after.  A longer packet head ends the session before
// anything is allocated or read: the client need not send the bytes it
// claims for the session to end.
#include <stdint.h>

#include <gtest/gtest.h>

#include <string>

#include "cslayer.h"
#include "harness.h"
#include "host_test.h"

namespace {

// The head of a data packet that claims length payload bytes.
std::string Head(uint32_t length) {
  return std::string{'\3', static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                     static_cast<char>(length >> 8), static_cast<char>(length)};
}

bool Echoed(int fd, const std::string &payload) {
  if (!zortest::WriteAll(fd, zortest::DataUnit(payload))) return false;
  std::string answer;
  return zortest::ReadDataUnit(fd, answer, 30000) && answer == payload;
}

TEST(PacketLimit, HeadsAtTheLimitsBeforeAndAfterConnect) {
  static_assert(CSMAXPACKETBEFORECONNECT == 64 * 1024);
  static_assert(CSMAXPACKETAFTERCONNECT == 256 * 1024 * 1024);
  enum State { Fresh, Connected, Disconnected };
  struct Case {
    const char *what;
    State state;
    uint32_t length;
    bool taken;
  } cases[] = {
      {"64 KiB before connect", Fresh, 64 * 1024, true},
      {"64 KiB + 1 before connect", Fresh, 64 * 1024 + 1, false},
      {"2^31 - 1 before connect", Fresh, 0x7fffffff, false},
      {"200 KiB after connect", Connected, 200 * 1024, true},
      {"256 MiB + 1 after connect", Connected, 256u * 1024 * 1024 + 1, false},
      {"2^31 - 1 after connect", Connected, 0x7fffffff, false},
      {"negative length after connect", Connected, 0x80000000u, false},
      {"64 KiB + 1 after a disconnect", Disconnected, 64 * 1024 + 1, false},
  };
  zortest::TempDir dir;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    hosttest::Session s;
    std::string trace = dir.File(s.name + ".trace");
    ASSERT_TRUE(s.Start({"-output=" + trace, "-debug"}));
    int fd = s.handshake.first;
    if (k.state != Fresh) {
      ASSERT_TRUE(Echoed(fd, "connect"));
    }
    if (k.state == Disconnected) {
      ASSERT_TRUE(Echoed(fd, "disconnect"));
    }
    if (k.taken) {
      EXPECT_TRUE(Echoed(fd, std::string(k.length, 'p')));
      EXPECT_TRUE(Echoed(fd, "still here"));
      ASSERT_TRUE(zortest::WriteAll(fd, zortest::StopUnit()));
    } else {
      // Only the head: the agent must not wait for the claimed bytes.
      ASSERT_TRUE(zortest::WriteAll(fd, Head(k.length)));
      EXPECT_TRUE(zortest::WaitClosed(fd, 20000));
      std::string refused =
          "packet length " + std::to_string(static_cast<int32_t>(k.length)) + " refused";
      EXPECT_EQ(zortest::LinesWith(trace, refused).size(), 1u) << zortest::ReadFile(trace);
    }
    int server, watchdog;
    s.WaitBoth(20000, server, watchdog);
    EXPECT_TRUE(WIFEXITED(server) && WEXITSTATUS(server) == 1) << zortest::DescribeStatus(server);
    EXPECT_TRUE(WIFEXITED(watchdog) && WEXITSTATUS(watchdog) == 1)
        << zortest::DescribeStatus(watchdog);
  }
}

} // namespace
