// The Sybase back end's own SQL in this process, on the layer's fixture
// server: QelExecute and its outputs, database names, the list of the
// server's databases, QelUse with its probe refused and its failures,
// transactions in manual mode, settings in force that send nothing, the session's date order, and a
// running statement ended by the interrupt check.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/pair_connection.h"
#include "backend.h"
#include "cttest.h"
#include "fixture.h"
#include "harness.h"
#include "mainserv.h"
#include "qelhandlers.h"
#include "sybase_dialect.h"
#include "syblogon.h"

namespace {

::testing::Environment *const Env = ::testing::AddGlobalTestEnvironment(new ctfix::ServerFixture);

std::string Show(const std::vector<ErrorTriple> &list) {
  std::string out;
  for (const ErrorTriple &t : list)
    out += "(" + std::to_string(t.component) + ", " + std::to_string(t.odbcIndex) + ", " +
           std::to_string(t.native) + ")";
  return out;
}

// A session of the back end as sa in sales, its answers read and dropped.
class SybaseRoutines : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(pair_.Open());
    Connect();
  }
  void Connect() {
    std::string database = "sales", user = "sa", password = ctfix::SaPassword,
                server = ctfix::Server, product = "";
    QelReqConnect(pair_.handle, 200, database.data(), user.data(), password.data(), server.data(),
                  product.data());
    Answer();
    ASSERT_TRUE(SybConnected());
    QelTakeErrors();
    QelErrorIsSet = 0;
  }
  void TearDown() override {
    QelReqDisconnect(pair_.handle);
    Answer();
    QelTakeErrors();
  }
  // Reads the next answer off the connection.
  void Answer() {
    std::string payload;
    EXPECT_TRUE(zortest::ReadDataUnit(pair_.client(), payload, 5000));
  }
  static std::string Current() {
    std::string name;
    QelExecute("select db_name()", nullptr, nullptr, &name);
    return name;
  }
  static int Count(const std::string &sql) {
    int n = -1;
    EXPECT_EQ(QelExecute(sql, &n), 1) << sql;
    return n;
  }
  zortest::PairConnection pair_;
};

TEST_F(SybaseRoutines, ExecuteBindsTheFirstRowsColumns) {
  int i = -1;
  short sh = -1;
  std::string text = "old";
  EXPECT_EQ(QelExecute("select 1, 2, 'x'", &i, &sh, &text), 1);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(sh, 2);
  EXPECT_EQ(text, "x");
  // Only the text: it takes the first column.
  EXPECT_EQ(QelExecute("select 1, 2, 'x'", nullptr, nullptr, &text), 1);
  EXPECT_EQ(text, "1");
  // A NULL leaves its output cleared; so does a result without rows.
  EXPECT_EQ(QelExecute("select null, 2", &i, &sh), 1);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(sh, 2);
  EXPECT_EQ(QelExecute("select id from customers where id = -1", &i), 1);
  EXPECT_EQ(i, 0);
  // A name of 30 characters fits the text output.
  const std::string thirty(30, 'n');
  EXPECT_EQ(QelExecute("select '" + thirty + "'", nullptr, nullptr, &text), 1);
  EXPECT_EQ(text, thirty);
  EXPECT_TRUE(QelPendingErrors().empty());
  // A statement the server refuses: 0, with the server's triples.
  EXPECT_EQ(QelExecute("select * from nosuch", &i), 0);
  EXPECT_EQ(Show(QelPendingErrors()), "(4, 56, 208)(4, 50, 0)");
  EXPECT_EQ(QelErrorIsSet, 1);
}

TEST_F(SybaseRoutines, DatabaseNamesAndTheirList) {
  EXPECT_EQ(QelIsGoodQualifier(""), 1);
  EXPECT_EQ(QelIsGoodQualifier("sales"), 1);
  EXPECT_EQ(QelIsGoodQualifier("nosuch"), 0);
  EXPECT_EQ(QelIsGoodQualifier("o'x"), 0);
  EXPECT_TRUE(QelPendingErrors().empty());
  EXPECT_STREQ(QelGetDatabaseList(), "master,tempdb,sybsystemprocs,sales,test");
  // Without a session the list is empty.
  CS_CONNECTION *saved = Connection;
  Connection = nullptr;
  EXPECT_STREQ(QelGetDatabaseList(), "");
  Connection = saved;
}

TEST_F(SybaseRoutines, UseWithTheProbeRefused) {
  ASSERT_EQ(CurQualif, "sales");
  ct::armPrepareFault(6, 16, "Dynamic prepare: not allowed in this database.");
  EXPECT_EQ(QelUse("test", true, false), 0);
  EXPECT_EQ(QelErrorIsSet, 1);
  // Exactly one (4, 56, 6), and the previous database current again.
  int sixes = 0;
  for (const ErrorTriple &t : QelPendingErrors())
    if (t.component == 4 && t.odbcIndex == 56 && t.native == 6) sixes++;
  EXPECT_EQ(sixes, 1) << Show(QelPendingErrors());
  EXPECT_EQ(Current(), "sales");
  std::string text;
  ASSERT_TRUE(QelGetError(6, &text));
  EXPECT_EQ(text, "CONNECT DATABASE not allowed in this database.");

  // A short text becomes the words alone.
  QelTakeErrors();
  ct::armPrepareFault(6, 16, "No.");
  EXPECT_EQ(QelUse("test", false, false), 0);
  ASSERT_TRUE(QelGetError(6, &text));
  EXPECT_EQ(text, "CONNECT DATABASE");
  EXPECT_EQ(Current(), "sales");

  // A probe refused with another message is not reported.
  QelTakeErrors();
  QelErrorIsSet = 0;
  ct::armPrepareFault(7, 16, "Something else.");
  EXPECT_EQ(QelUse("test", false, false), 1);
  EXPECT_EQ(QelErrorIsSet, 0);
  EXPECT_EQ(Current(), "test");
  EXPECT_EQ(QelGetError(7, &text), false);
  QelUse("sales", false, false);
}

TEST_F(SybaseRoutines, FailedUseStaysInTheSessionsDatabase) {
  // After "use master" went before it, a failed use goes back.
  EXPECT_NE(QelUse("nosuch", true, false), 1);
  EXPECT_EQ(Current(), "sales");
  EXPECT_EQ(Show(QelPendingErrors()), "(4, 56, 3022)(4, 56, 143)(4, 12, 0)");
  std::string text;
  EXPECT_TRUE(QelGetError(143, &text));
  // Quietly: the first try's errors are dropped, the second's reported.
  QelTakeErrors();
  EXPECT_NE(QelUse("nosuch", false, true), 1);
  EXPECT_EQ(Show(QelPendingErrors()), "(4, 56, 3022)(4, 56, 143)(4, 12, 0)");
  EXPECT_TRUE(QelGetError(143, &text));
  EXPECT_FALSE(QelGetError(143, &text)) << text;
  EXPECT_EQ(Current(), "sales");
  // The select-into option switches quietly and stays in the database.
  QelTakeErrors();
  QelNoLog(1);
  QelNoLog(0);
  EXPECT_TRUE(QelPendingErrors().empty());
  EXPECT_EQ(Current(), "sales");
}

TEST_F(SybaseRoutines, ManualModeCommitsAndRollsBack) {
  ASSERT_EQ(QelExecute("create table s1_manual (a int)"), 1);
  QelSetAutocommit(pair_.handle, 0);
  Answer();
  ASSERT_EQ(AutoCommit, 0);
  ASSERT_EQ(QelExecute("insert into s1_manual values (1)"), 1);
  EXPECT_EQ(Count("select count(*) from s1_manual"), 1);
  QelRollback(pair_.handle);
  Answer();
  EXPECT_EQ(Count("select count(*) from s1_manual"), 0);
  ASSERT_EQ(QelExecute("insert into s1_manual values (2)"), 1);
  QelCommit(pair_.handle);
  Answer();
  // Committed: a rollback now takes nothing back.
  QelRollback(pair_.handle);
  Answer();
  EXPECT_EQ(Count("select count(*) from s1_manual"), 1);
  // Disconnect rolls back what is open.
  ASSERT_EQ(QelExecute("insert into s1_manual values (3)"), 1);
  QelReqDisconnect(pair_.handle);
  Answer();
  Connect();
  EXPECT_EQ(AutoCommit, 0);
  EXPECT_EQ(Count("select count(*) from s1_manual"), 1);
  QelSetAutocommit(pair_.handle, 1);
  Answer();
  EXPECT_EQ(QelExecute("drop table s1_manual"), 1);
  EXPECT_TRUE(QelPendingErrors().empty()) << Show(QelPendingErrors());
}

// The language commands the calls of a step sent to the server.
std::vector<std::string> LanguageCommands(const std::vector<std::string> &log) {
  std::vector<std::string> texts;
  const std::string head = "ct_command(" + std::to_string(CS_LANG_CMD) + ", ";
  for (const std::string &line : log)
    if (line.rfind(head, 0) == 0) {
      const std::string rest = line.substr(head.size()); // "text, option)"
      texts.push_back(rest.substr(0, rest.rfind(", ")));
    }
  return texts;
}

TEST_F(SybaseRoutines, SettingsInForceSendNothing) {
  using Texts = std::vector<std::string>;
  struct Step {
    const char *what;
    void (*run)(CSHandle c);
    Texts sent;
  } steps[] = {
      {"commit in autocommit mode", [](CSHandle c) { QelCommit(c); }, {}},
      {"rollback in autocommit mode", [](CSHandle c) { QelRollback(c); }, {}},
      {"autocommit on while on", [](CSHandle c) { QelSetAutocommit(c, 1); }, {}},
      {"autocommit off",
       [](CSHandle c) { QelSetAutocommit(c, 0); },
       {"begin transaction maintrans"}},
      {"autocommit off again", [](CSHandle c) { QelSetAutocommit(c, 0); }, {}},
      {"the current database again",
       [](CSHandle c) {
         char name[] = "sales";
         QelSetCurrentQualifier(c, name);
       },
       {}},
      {"autocommit on",
       [](CSHandle c) { QelSetAutocommit(c, 1); },
       {"commit transaction maintrans"}},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    ct::startCallLog();
    step.run(pair_.handle);
    const std::vector<std::string> log = ct::stopCallLog();
    Answer();
    EXPECT_EQ(LanguageCommands(log), step.sent);
    if (step.sent.empty()) {
      EXPECT_TRUE(log.empty()) << log.front();
    }
  }
  EXPECT_EQ(AutoCommit, 1);
}

TEST_F(SybaseRoutines, DateTextsFollowTheSessionsOrder) {
  EXPECT_EQ(SybReadDateFormat, SybSessionDateFormat);
  EXPECT_EQ(SybSessionDateFormat(), 1);
  CS_INT order = 3;
  ASSERT_EQ(ct_options(Connection, CS_SET, CS_OPT_DATEFORMAT, &order, CS_UNUSED, nullptr),
            CS_SUCCEED);
  DateFormat = 0;
  char text[27];
  QelConvertDate(DateValue{1998, 7, 4, 0, 5, 9, 123000}, text);
  EXPECT_STREQ(text, "1998 Jul  4 12:05:09:123AM");
  order = 1;
  ct_options(Connection, CS_SET, CS_OPT_DATEFORMAT, &order, CS_UNUSED, nullptr);
  DateFormat = 0;
}

int AlwaysCancel() { return 1; }

TEST_F(SybaseRoutines, ARunningStatementEndsWhenInterrupted) {
  SybSetInterruptCheck(AlwaysCancel);
  EXPECT_EQ(QelExecute("select count(*) from sysobjects a, sysobjects b, sysobjects c,"
                       " sysobjects d, sysobjects e"),
            0);
  SybSetInterruptCheck(ServerInterruption);
  EXPECT_EQ(Show(QelPendingErrors()), "(4, 56, 37)");
  std::string text;
  EXPECT_TRUE(QelGetError(37, &text));
  EXPECT_EQ(text, "Command has been aborted.");
  EXPECT_EQ(Current(), "sales");
}

} // namespace
