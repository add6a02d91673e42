// A fixture for tests of an agent's answer senders: a message-layer
// connection whose client end is one side of a socket pair, so the test
// reads what a sender writes from the other side, with the error triple the
// senders copy set as each case needs; and the layouts of the senders every
// back end shares (qelsenders.h), as cases each back end's test runs.
#ifndef ZOR_TEST_SENDER_TEST_H
#define ZOR_TEST_SENDER_TEST_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hex.h"
#include "harness.h"
#include "pair_connection.h"
#include "qelproto.h"
#include "qelsenders.h"

namespace zortest {

// The triple the cases' senders answer with: (4, 31, 900).
inline const char *const kSenderTriple = "0004 001F 00000384";

// One sender run on a set triple, and the packet it must write.
struct SenderCase {
  const char *name;
  short component; // the triple set before the sender runs: (component, 31, 900)
  std::function<void(CSHandle)> send;
  std::string expected; // hex
};

// The senders that take no statement, on the triple (4, 31, 900).
inline std::vector<SenderCase> SharedSenderCases() {
  const std::string t = kSenderTriple;
  return {
      {"2000", 4, [](CSHandle c) { QelAswAllocStmt(c, 0x01020304, 7); },
       "07D0 01020304 0001" + t + "00000007"},
      {"2001", 4, [](CSHandle c) { QelAswBindCol(c, 9); }, "07D1 00000009 0001" + t},
      {"2002", 4, [](CSHandle c) { QelAswCancel(c, 9); }, "07D2 00000009 0001" + t},
      {"2004", 4, [](CSHandle c) { QelAswConnect(c, 1, 100, 500); },
       "07D4 0001" + t + "0001 00000064 000001F4"},
      {"2006", 4, [](CSHandle c) { QelAswDisconnect(c); }, "07D6 0001" + t},
      {"2007", 4, [](CSHandle c) { QelAswError(c, 9, "ab"); }, "07D7 00000009 0001" + t + "616200"},
      {"2009, the failure form", 4, [](CSHandle c) { QelAswFetchCol(c, 9); },
       "07D9 00000009 0001" + t + "FFFFFFFE 00000000"},
      {"2010 short", 4, [](CSHandle c) { QelAswFetchLine(c, 9); },
       "07DA 00000009 0001" + t + "00 00 00000000"},
      {"2011 -1 as Int4", 4, [](CSHandle c) { QelAswGetInfo(c, nullptr, 70000, -1); },
       "07DB 0001" + t + "0003 00011170"},
      {"2011 Int2", 4, [](CSHandle c) { QelAswGetInfo(c, nullptr, 5, 7); },
       "07DB 0001" + t + "0002 0007"},
      {"2013", 4, [](CSHandle c) { QelAswBindParam(c, 9); }, "07DD 00000009 0001" + t},
      {"2015", 4, [](CSHandle c) { QelAswSetStmtOption(c, 9); }, "07DF 00000009 0001" + t},
      {"2019", 4, [](CSHandle c) { QelAswTransact(c); }, "07E3 0001" + t},
      {"2020", 4, [](CSHandle c) { QelAswFreeStmt(c, 9); }, "07E4 00000009 0001" + t},
      {"2021", 4, [](CSHandle c) { QelAswSetConnectOption(c); }, "07E5 0001" + t},
      {"2022", 4, [](CSHandle c) { QelAswGetStmtOption(c, 9, 300); },
       "07E6 00000009 0001" + t + "0003 0000012C"},
      {"2023 Int4", 4, [](CSHandle c) { QelAswGetConnectOption(c, 3, 1, nullptr); },
       "07E7 0001" + t + "0003 00000001"},
      {"2023 text", 4, [](CSHandle c) { QelAswGetConnectOption(c, 0, 0, "DB"); },
       "07E7 0001" + t + "0000 444200"},
      {"2029", 4, [](CSHandle c) { QelAswNativeSql(c, "abc", 3); },
       "07ED 0001" + t + "00000003 616263"},
      {"2029 none", 4, [](CSHandle c) { QelAswNativeSql(c, nullptr, 0); },
       "07ED 0001" + t + "00000000"},
      {"2032", 4, [](CSHandle c) { QelAswMoreResults(c, 9, 1); },
       "07F0 00000009 0001" + t + "0001"},
      {"2033", 4, [](CSHandle c) { QelAswSetCursorName(c, 9); }, "07F1 00000009 0001" + t},
      {"2034", 4, [](CSHandle c) { QelAswGetCursorName(c, 9, "C1"); },
       "07F2 00000009 0001" + t + "433100"},
  };
}

// Answer 2005 to a describe of statement 5 that found one column, name,
// with its size, type name and flags, after a zero triple.
inline std::string DescribeColAnswer(const std::string &name, int size, const std::string &typeName,
                                     short flags) {
  return FromHex("07D5 00000005 0001 0000 0000 00000000 0001") + name + '\0' + name +
         std::string(4, '\0') +
         std::string{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                     static_cast<char>(size >> 8), static_cast<char>(size)} +
         typeName + '\0' + std::string{static_cast<char>(flags >> 8), static_cast<char>(flags)};
}

class SenderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(pair_.Open());
    c_ = pair_.handle;
    SetTriple(0, 0, 0);
  }
  static void SetTriple(short component, short index, int native) {
    QELComponentError = component;
    QELODBCError = index;
    QELNativeError = native;
  }
  // The payload of the next packet, or "<none>".
  std::string Packet() {
    std::string payload;
    if (!ReadDataUnit(pair_.client(), payload, 2000)) return "<none>";
    return payload;
  }
  bool NothingMore() { return ReadByte(pair_.client(), 20) == -1; }
  // Each case's sender writes its packet and nothing more.
  void ExpectLayouts(const std::vector<SenderCase> &cases) {
    for (const SenderCase &k : cases) {
      SCOPED_TRACE(k.name);
      SetTriple(k.component, 31, 900);
      k.send(c_);
      EXPECT_EQ(HexCells(Packet()), HexCells(FromHex(k.expected)));
      EXPECT_TRUE(NothingMore());
    }
  }

  CSHandle c_ = 0;
  PairConnection pair_;
};

} // namespace zortest

#endif
