// A fixture for tests of an agent's answer senders: a message-layer
// connection whose client end is one side of a socket pair, so the test
// reads what a sender writes from the other side, with the error triple the
// senders copy set as each case needs.
#ifndef ZOR_TEST_SENDER_TEST_H
#define ZOR_TEST_SENDER_TEST_H

#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "pair_connection.h"
#include "qelproto.h"

namespace zortest {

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

  CSHandle c_ = 0;
  PairConnection pair_;
};

} // namespace zortest

#endif
