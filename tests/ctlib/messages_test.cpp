// Server and client messages of the Sybase layer: the numbers and
// severities of conditions, on the fixture server.
#include "fixture.h"
#include "cttest.h"
#include "ctint.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

using namespace ctfix;

namespace {

// A statement and the server message it should raise. Only the low byte of the number is compared,
// so the duplicate-key case stores 2627 & 0xff rather than 2627.
struct ConditionCase {
  const char *sql;
  int number; // low byte
  int severity;
};

TEST(CtlibMessages, ConditionsGiveTheirNumbersAndSeverities) {
  const ConditionCase cases[] = {
      {"selec 1", 102, 15},
      {"select * from nosuch", 208, 16},
      {"select nosuch from customers", 207, 16},
      {"insert into customers values(1, 1, 'Dup')", 2627 & 0xff, 14}, // primary key
      {"create table customers(a int)", 154, 16},
      {"use nosuchdb", 143, 11},
      {"use test", 69, 10}, // context change: a warning
  };
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  for (const ConditionCase &c : cases) {
    SCOPED_TRACE(c.sql);
    // Messages are cleared before each statement, so the check below sees exactly the one message
    // that this statement produced.
    Messages().clear();
    s.run(c.sql);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(Messages()[0].server);
    EXPECT_EQ(Messages()[0].number & 0xff, c.number);
    EXPECT_EQ(Messages()[0].severity, c.severity);
    // "use test" moves the session out of sales, and later cases name sales tables unqualified, so
    // every case ends by switching back.
    s.run("use sales");
  }
}

TEST(CtlibMessages, ClientMessagesCarryTheirSeverityInTheNumber) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  Messages().clear();
  CS_INT type;
  // No command has been sent, so ct_results fails and raises a client message rather than a server
  // one.
  EXPECT_EQ(ct_results(cmd, &type), CS_FAIL); // nothing sent
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_FALSE(Messages()[0].server);
  // The severity sits in the bits above the low byte, so shifting right by 8 recovers the same
  // CS_SV_API_FAIL that the severity field reports.
  EXPECT_EQ(Messages()[0].number >> 8, CS_SV_API_FAIL);
  EXPECT_EQ(Messages()[0].severity, CS_SV_API_FAIL);
  ct_cmd_drop(cmd);
}

} // namespace
