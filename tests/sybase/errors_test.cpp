// The Sybase back end's errors: the classification of server and client
// messages, what the callbacks keep and record (the messages they ignore,
// newlines, operating-system numbers, message 222 inside and outside a
// prepare), the kept messages taken out oldest first and bounded in number
// and length, the error part of an answer, and statements of the agent's
// own whose errors are dropped with their messages.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/hex.h"
#include "../common/pair_connection.h"
#include "backend.h"
#include "sybtest.h"
#include "harness.h"

namespace {

using Triples = std::vector<ErrorTriple>;

std::string Show(const Triples &list) {
  std::string out;
  for (const ErrorTriple &t : list)
    out += "(" + std::to_string(t.component) + ", " + std::to_string(t.odbcIndex) + ", " +
           std::to_string(t.native) + ")";
  return out;
}

using zortest::HexOf;

class SybaseErrors : public ::testing::Test {
protected:
  void SetUp() override {
    message.clear();
    QelTakeErrors();
    QelErrorIsSet = 0;
    QelSkipContextMsg = 1;
    QelTextOrImage = QEL_TOI_IDLE;
  }
  void TearDown() override { SetUp(); }

  static void Server(int number, int severity, const std::string &text) {
    CS_SERVERMSG m{};
    m.msgnumber = number;
    m.severity = severity;
    std::snprintf(m.text, sizeof m.text, "%s", text.c_str());
    EXPECT_EQ(QelStoreErrorS(nullptr, nullptr, &m), CS_SUCCEED);
  }
  static void Client(int number, int severity, const std::string &text, int osnumber = 0,
                     const std::string &ostext = "") {
    CS_CLIENTMSG m{};
    m.msgnumber = number;
    m.severity = severity;
    std::snprintf(m.msgstring, sizeof m.msgstring, "%s", text.c_str());
    m.osnumber = osnumber;
    std::snprintf(m.osstring, sizeof m.osstring, "%s", ostext.c_str());
    EXPECT_EQ(QelStoreErrorC(nullptr, nullptr, &m), CS_SUCCEED);
  }
  static std::string Text(int number) {
    std::string text;
    QelGetError(number, &text);
    return text;
  }
};

TEST_F(SybaseErrors, ServerMessagesByNumberAndSeverity) {
  struct Case {
    int n, severity;
    Triples triples;
    bool error, keep;
  } cases[] = {
      {23, 16, {{4, 24, 0}}, true, true},
      {38, 16, {{4, 56, 38}, {4, 50, 0}}, true, true},
      {117, 16, {{4, 56, 117}, {4, 50, 0}}, true, true},
      {121, 16, {{4, 56, 121}, {4, 50, 0}}, true, true},
      {208, 16, {{4, 56, 208}, {4, 50, 0}}, true, true},
      {102, 15, {{4, 56, 102}, {4, 31, 0}}, true, true},
      {102, 16, {{4, 56, 102}, {4, 31, 0}}, true, true},
      {105, 16, {{-4, 1, 105}}, false, true},
      {107, 11, {{-4, 1, 107}}, false, true},
      {143, 11, {{4, 56, 3022}, {4, 56, 143}, {4, 12, 0}}, true, true},
      {154, 16, {{4, 56, 154}, {4, 49, 0}}, true, true},
      {162, 14, {{4, 56, 162}, {4, 29, 0}}, true, true},
      {207, 16, {{4, 56, 207}, {4, 54, 0}}, true, true},
      {233, 14, {{4, 56, 233}, {4, 26, 0}}, true, true},
      {247, 16, {{4, 56, 247}, {4, 21, 0}}, true, true},
      {252, 16, {{4, 31, 0}}, true, false},
      {252, 15, {{4, 31, 0}}, true, false},
      {252, 10, {{-4, 1, 252}}, false, true},
      {37, 16, {{4, 56, 37}}, true, true},
      {37, 15, {{4, 56, 37}, {4, 31, 0}}, true, true},
      {208, 10, {{-4, 1, 208}}, false, true},
      {124, 10, {{-4, 1, 124}}, false, true},
      {5, 9, {}, false, true},
      {5, 0, {}, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " severity " + std::to_string(c.severity));
    SybMessageClass cls = SybClassifyServer(c.n, c.severity);
    EXPECT_EQ(Show(cls.triples), Show(c.triples));
    EXPECT_EQ(cls.error, c.error);
    EXPECT_EQ(cls.keep, c.keep);
  }
}

TEST_F(SybaseErrors, ClientMessagesByNumberAndSeverity) {
  struct Case {
    int n, severity;
    Triples triples;
    bool error;
  } cases[] = {
      {44, CS_SV_COMM_FAIL, {{4, 56, 44}}, true}, {16, CS_SV_API_FAIL, {{4, 56, 16}}, true},
      {16, CS_SV_INFORM, {{-4, 1, 16}}, false},   {51, CS_SV_API_FAIL, {{-4, 1, 51}}, false},
      {132, CS_SV_FATAL, {{-4, 1, 132}}, false},  {135, CS_SV_API_FAIL, {{-4, 1, 135}}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    SybMessageClass cls = SybClassifyClient(c.n, c.severity);
    EXPECT_EQ(Show(cls.triples), Show(c.triples));
    EXPECT_EQ(cls.error, c.error);
  }
}

TEST_F(SybaseErrors, CallbacksKeepAndRecord) {
  // The first change of database context is not reported, later ones are.
  Server(5701, 10, "Changed database context to 'master'.");
  EXPECT_TRUE(QelPendingErrors().empty());
  EXPECT_TRUE(message.empty());
  Server(5701, 10, "Changed database context to 'sales'.\n");
  EXPECT_EQ(Show(QelPendingErrors()), "(-4, 1, 69)");
  EXPECT_EQ(QelErrorIsSet, 0);
  EXPECT_EQ(Text(69), "Changed database context to 'sales'.");
  // Row counts are never kept; a trailing newline is dropped.
  QelTakeErrors();
  Server(3708, 10, "(1 row affected)"); // 3708 = 14 * 256 + 124
  EXPECT_TRUE(message.empty());
  EXPECT_TRUE(QelPendingErrors().empty());
  Server(1234 * 256 + 208, 16, "Invalid object name 'x'.\n");
  EXPECT_EQ(Show(QelPendingErrors()), "(4, 56, 208)(4, 50, 0)");
  EXPECT_EQ(QelErrorIsSet, 1);
  EXPECT_EQ(Text(208), "Invalid object name 'x'.");
  // 252: the text is not kept, only the syntax class.
  QelTakeErrors();
  Server(252, 16, "gone");
  EXPECT_EQ(Show(QelPendingErrors()), "(4, 31, 0)");
  EXPECT_EQ(Text(252), "Message not found");
  // A client message with the operating system's part: two triples, the
  // second with the operating system's number whole.
  QelTakeErrors();
  Client(CS_SV_COMM_FAIL << 8 | 44, CS_SV_COMM_FAIL, "cannot reach", 70000, "No route");
  EXPECT_EQ(Show(QelPendingErrors()), "(4, 56, 44)(4, 56, 70000)");
  EXPECT_EQ(Text(70000), "No route");
  EXPECT_EQ(Text(44), "cannot reach");
}

TEST_F(SybaseErrors, MessageTwoHundredTwentyTwoOnlyDuringAPrepare) {
  // Outside a prepare it is an ordinary error.
  Server(222 + 256, 16, "text in a prepared statement");
  EXPECT_EQ(Show(QelPendingErrors()), "(4, 56, 222)");
  QelTakeErrors();
  // A prepare of an INSERT or UPDATE ignores it...
  QelTextOrImage = 0;
  Server(222 + 256, 16, "ignored");
  EXPECT_TRUE(QelPendingErrors().empty());
  EXPECT_EQ(QelTextOrImage, 1);
  // ...another statement's prepare reports it.
  QelTextOrImage = -1;
  Server(222 + 256, 16, "reported");
  EXPECT_EQ(Show(QelPendingErrors()), "(4, 56, 222)");
  EXPECT_EQ(QelTextOrImage, 2);
}

TEST_F(SybaseErrors, TextsAreTakenOldestFirst) {
  Server(208, 16, "first");
  Server(208, 16, "second");
  Server(207, 16, "other");
  EXPECT_EQ(Text(208), "first");
  EXPECT_EQ(Text(208), "second");
  EXPECT_EQ(Text(208), "Message not found");
  EXPECT_EQ(Text(207), "other");
}

TEST_F(SybaseErrors, KeptMessagesAreBounded) {
  for (int i = 0; i < 1005; i++) Server(1, 5, "m" + std::to_string(i));
  EXPECT_EQ(message.size(), SybMessagesKept);
  // The oldest were dropped.
  EXPECT_EQ(message.back().text, "m5");
  EXPECT_EQ(message.front().text, "m1004");
  // A text fills at most its bound.
  CS_SERVERMSG m{};
  m.msgnumber = 9;
  m.severity = 16;
  std::memset(m.text, 'x', sizeof m.text); // no terminator
  QelStoreErrorS(nullptr, nullptr, &m);
  EXPECT_EQ(message.front().text.size(), SybMessageTextMax);
}

TEST_F(SybaseErrors, ErrorPartOfAnAnswer) {
  zortest::PairConnection pair;
  ASSERT_TRUE(pair.Open());
  auto packet = [&] {
    std::string payload;
    if (!zortest::ReadDataUnit(pair.client(), payload, 2000)) return std::string("<none>");
    return HexOf(payload);
  };
  QelAswTransact(pair.handle);
  EXPECT_EQ(packet(), "07 E3 00 01 00 00 00 00 00 00 00 00");
  Server(102, 15, "Incorrect syntax near 'x'.");
  Server(5701, 10, "context"); // the first: ignored
  Server(5701, 10, "context");
  EXPECT_EQ(QelErrorIsSet, 1);
  QelAswTransact(pair.handle);
  EXPECT_EQ(packet(), "07 E3 00 03 00 04 00 38 00 00 00 66 00 04 00 1F 00 00 00 00 FF FC 00 01 "
                      "00 00 00 45");
  EXPECT_EQ(QelErrorIsSet, 0);
  // The texts stay for request 1007.
  EXPECT_EQ(message.size(), 2u);
}

TEST_F(SybaseErrors, OwnStatementsDropTheirErrorsAndMessages) {
  QelSkipContextMsg = 0;
  Server(5701, 10, "before");
  ASSERT_EQ(Show(QelPendingErrors()), "(-4, 1, 69)");
  SybErrorMark mark = SybErrorsAside();
  EXPECT_TRUE(QelPendingErrors().empty());
  Server(5701, 10, "inside");
  Server(208, 16, "inside too");
  SybDropErrors(std::move(mark));
  EXPECT_EQ(QelErrorIsSet, 0);
  // The list as it was, and only the messages of the statements dropped.
  EXPECT_EQ(Show(QelPendingErrors()), "(-4, 1, 69)");
  EXPECT_EQ(Text(69), "before");
  EXPECT_EQ(Text(69), "Message not found");
  EXPECT_EQ(Text(208), "Message not found");

  // Kept instead: behind what was there.
  QelTakeErrors();
  QelSetError(-3, 1, 3007);
  mark = SybErrorsAside();
  Server(208, 16, "kept");
  SybKeepErrors(std::move(mark));
  EXPECT_EQ(Show(QelPendingErrors()), "(-3, 1, 3007)(4, 56, 208)(4, 50, 0)");
  EXPECT_EQ(Text(208), "kept");
}

TEST_F(SybaseErrors, FailedCallsNeverLookLikeSuccess) {
  EXPECT_FALSE(SybCallFailed(CS_SUCCEED));
  EXPECT_TRUE(QelPendingErrors().empty());
  // A failure nothing reported gets a triple of its own.
  EXPECT_TRUE(SybCallFailed(CS_FAIL));
  EXPECT_EQ(Show(QelPendingErrors()), "(4, 57, 0)");
  EXPECT_EQ(QelErrorIsSet, 1);
  // One that was reported keeps what was reported.
  QelTakeErrors();
  QelErrorIsSet = 0;
  Server(208, 16, "x");
  EXPECT_TRUE(SybCallFailed(CS_SUCCEED));
  EXPECT_EQ(Show(QelPendingErrors()), "(4, 56, 208)(4, 50, 0)");
}

} // namespace
