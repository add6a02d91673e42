// The Sybase layer's server rules end to end through the real agent: what
// a typed column stores, foreign keys, grouped queries, the values and
// messages of functions and failing statements, single-row sub-queries and
// unique keys checked when an update ends, one case of each group (the
// layer's own tables of cases: tests/ctlib/server_results_test.cpp,
// tests/ctlib/server_checks_test.cpp).
#include <algorithm>
#include <string>
#include <vector>

#include "agent_fixture.h"
#include "ctint.h"

namespace {

::testing::Environment *const Env = ::testing::AddGlobalTestEnvironment(new ctfix::ServerFixture);

class ServerRulesTest : public SybaseAgentTest {
protected:
  void SetUp() override {
    StartAgent();
    ConnectSa(Client(), "test");
  }
  // Runs text through execute-direct on a statement of its own: the
  // server messages it raised (component 4), each as its native number (the
  // message number's low byte, as the agent reports it) and its text.
  std::vector<std::string> Run(const std::string &text) {
    QclAnswer s = Client().AllocStmt(99);
    EXPECT_GT(s.statement, 0);
    QclAnswer a = Client().ExecDirect(s.statement, text);
    std::vector<std::string> out;
    for (const QclTriple &t : a.errors)
      if (t.component == 4 && t.native)
        out.push_back(std::to_string(t.native) + " " +
                      Client().Error(s.statement, t.component, t.odbcIndex, t.native).text);
    Client().FreeStmt(s.statement, 1);
    return out;
  }
  // Every row of a query, as texts joined by "|".
  std::vector<std::string> Rows(const std::string &text) {
    return RowsOf(Client().AllocStmt(98).statement, text);
  }
};

using Texts = std::vector<std::string>;

TEST_F(ServerRulesTest, ATypedColumnRefusesTextAndFractions) {
  ASSERT_EQ(Run("create table e2e_tf (f float null, i int null)"), Texts{});
  const std::string noConversion = "1 Implicit conversion from datatype 'VARCHAR' to '";
  EXPECT_EQ(
      Run("insert into e2e_tf (f) values ('x')"),
      Texts{noConversion + "FLOAT' is not allowed.  Use the CONVERT function to run this query."});
  EXPECT_EQ(
      Run("insert into e2e_tf (i) values (1.5)"),
      Texts{"241 Scale error during implicit conversion of NUMERIC value '1.5' to a INT field."});
  EXPECT_EQ(
      Run("select i from e2e_tf where i = '1'"),
      Texts{noConversion + "INT' is not allowed.  Use the CONVERT function to run this query."});
  EXPECT_EQ(Rows("select count(*) from e2e_tf"), Texts{"0"});
}

TEST_F(ServerRulesTest, AForeignKeyHolds) {
  ASSERT_EQ(Run("create table e2e_p (k int not null primary key)\n"
                "create table e2e_c (k int not null references e2e_p(k))\n"
                "insert e2e_p values (1)\ninsert e2e_c values (1)"),
            Texts{});
  // 546 and 547 as the agent reports them: their low bytes.
  EXPECT_EQ(Run("insert e2e_c values (2)"),
            Texts{"34 Foreign key constraint violation occurred, dbname = 'test', table name = "
                  "'e2e_c'."});
  EXPECT_EQ(Run("delete e2e_p"),
            Texts{"35 Dependent foreign key constraint violation in a referential integrity "
                  "constraint. dbname = 'test', table name = 'e2e_p'."});
  EXPECT_EQ(Rows("select count(*) from e2e_p, e2e_c where e2e_p.k = e2e_c.k"), Texts{"1"});
}

TEST_F(ServerRulesTest, AnExpressionOfTheGroupingColumnGivesOneRowPerGroup) {
  ASSERT_EQ(Run("create table e2e_g (col1 int not null)\ninsert e2e_g values (1)\n"
                "insert e2e_g values (1)\ninsert e2e_g values (2)"),
            Texts{});
  EXPECT_EQ(Rows("select -col1 from e2e_g group by col1 order by 1"), (Texts{"-2", "-1"}));
}

TEST_F(ServerRulesTest, FailuresAndValuesInTheServersWords) {
  ASSERT_EQ(Run("create table e2e_nn (k int not null, n int null)"), Texts{});
  EXPECT_EQ(Run("insert e2e_nn (k) values (null)"),
            Texts{"233 The column k in table e2e_nn does not allow null values."});
  EXPECT_EQ(Run("insert e2e_nn values (1, 1)\ninsert e2e_nn values (2, 2)"), Texts{});
  EXPECT_EQ(Rows("select avg(n), datalength(n), substring('abc', 2, 9) from e2e_nn group by k "
                 "having k = 2"),
            Texts{"2|4|bc"});
  EXPECT_EQ(Rows("select @@version"), Texts{ct::ServerVersion});
}

TEST_F(ServerRulesTest, ASingleRowSubqueryAndAKeyCheckedWhenTheUpdateEnds) {
  ASSERT_EQ(Run("create table e2e_uk (id int primary key, v varchar(5))\n"
                "insert e2e_uk values (1, 'a')\ninsert e2e_uk values (2, 'b')\n"
                "insert e2e_uk values (3, 'c')"),
            Texts{});
  // Message 512 fails the statement: as the agent reports it, its low
  // byte, 0, is no number it keeps a text under.
  QclAnswer s = Client().AllocStmt(97);
  QclAnswer a = Client().ExecDirect(s.statement, "select (select v from e2e_uk where id > 1)");
  EXPECT_EQ(a.errors, (std::vector<QclTriple>{{4, 56, 0}}));
  Client().FreeStmt(s.statement, 1);
  EXPECT_EQ(Rows("select (select v from e2e_uk where id = 2)"), Texts{"b"});
  EXPECT_EQ(Run("update e2e_uk set id = id + 1"), Texts{});
  EXPECT_EQ(Rows("select id, v from e2e_uk order by id"), (Texts{"2|a", "3|b", "4|c"}));
}

// A batch goes on after a statement's error, and @@error tells the last
// statement's error (2627 reported by its low byte, 67).
TEST_F(ServerRulesTest, ABatchGoesOnAfterADuplicateKey) {
  ASSERT_EQ(Run("create table e2e_u (id int primary key)\ncreate table e2e_tx (id int, v "
                "varchar(10))\ninsert e2e_u values (1)"),
            Texts{});
  EXPECT_EQ(Run("insert e2e_u values (1)\ninsert e2e_tx values (9, 'after')\n"
                "insert e2e_u values (1)"),
            (Texts{"67 Attempt to insert duplicate key row in object 'e2e_u' with a PRIMARY KEY "
                   "or UNIQUE constraint.",
                   "67 Attempt to insert duplicate key row in object 'e2e_u' with a PRIMARY KEY "
                   "or UNIQUE constraint."}));
  EXPECT_EQ(Rows("select @@error"), Texts{"2627"});
  EXPECT_EQ(Rows("select v from e2e_tx"), Texts{"after"});
  EXPECT_EQ(Rows("select @@error"), Texts{"0"});
}

// A variable holds a value of its type; a datetime is on the server's tick.
TEST_F(ServerRulesTest, VariablesAndDatesHoldTheirTypesValues) {
  ASSERT_EQ(Run("create procedure e2e_vars as\ndeclare @d datetime, @v varchar(3)\n"
                "select @d = 'Mar 15 1996 14:30', @v = 'abcdef'\n"
                "select convert(char(8), @d, 112), @v, datalength(@v)\n"),
            Texts{});
  QclAnswer s = Client().AllocStmt(97);
  QclAnswer a = Client().ExecDirect(s.statement, "exec e2e_vars");
  EXPECT_EQ(a.resultSet, 2);
  QclAnswer f = Client().FetchLine(s.statement, a.columns);
  ASSERT_EQ(f.rows.size(), 1u);
  EXPECT_EQ(LineOf(f.rows[0]), "19960315|abc|3");
  Client().FreeStmt(s.statement, 1);
  EXPECT_EQ(Rows("select datepart(ms, '1996-03-15 10:00:00.002'), "
                 "datepart(ss, convert(datetime, '1996-03-15 10:00:00.999'))"),
            Texts{"3|1"});
}

// Storage sizes after convert, a CASE in a CASE's WHEN, an unknown
// function (14216, reported by its low byte, 136).
TEST_F(ServerRulesTest, SmallThingsAsTheServerHasThem) {
  EXPECT_EQ(Rows("select datalength(convert(smallint, 1)), "
                 "case 1 when (case 2 when 3 then 4 end) then 5 else 6 end"),
            Texts{"2|6"});
  EXPECT_EQ(Run("select total(1)"), Texts{"136 Function 'total' not found."});
}

// A view over a missing table and a foreign key to a column that is no key
// are refused when made, and nothing is made.
TEST_F(ServerRulesTest, AViewOrForeignKeyOverWhatIsNotThereIsRefused) {
  ASSERT_EQ(Run("create table e2e_mp (k int not null primary key, n int null)"), Texts{});
  EXPECT_EQ(Run("create view e2e_mv as select k from e2e_mp, e2e_none"),
            Texts{"208 e2e_none not found."});
  // 1776 and 1750 as the agent reports them: their low bytes.
  EXPECT_EQ(Run("create table e2e_mc (x int null references e2e_mp(n))"),
            (Texts{"240 There are no primary or candidate keys in the referenced table 'e2e_mp' "
                   "that match the referencing column list in the foreign key 'e2e_mc'.",
                   "214 Could not create constraint. See previous errors."}));
  EXPECT_EQ(Rows("select count(*) from sysobjects where name in ('e2e_mv', 'e2e_mc')"), Texts{"0"});
}

// A table that a view reads is dropped; the view stays and fails when used.
TEST_F(ServerRulesTest, DroppingAViewsTableLeavesTheView) {
  ASSERT_EQ(Run("create table e2e_t5 (a int)"), Texts{});
  ASSERT_EQ(Run("create view e2e_v5 as select a from e2e_t5"), Texts{});
  EXPECT_EQ(Run("drop table e2e_t5"), Texts{});
  EXPECT_EQ(Run("select a from e2e_v5"), Texts{"208 e2e_t5 not found."});
  EXPECT_EQ(Rows("select count(*) from sysobjects where name = 'e2e_v5'"), Texts{"1"});
}

} // namespace
