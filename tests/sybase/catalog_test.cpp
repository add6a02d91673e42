// The Sybase agent's catalog requests end to end, through the real agent on
// the layer's fixture server (sales: alltypes, customers with its two-column
// key and an index, orders with its key and its foreign key to customers,
// the view bigorders, the procedure group pr), with a row block of one row:
// every text form, the rows as the rewriting gives them, the empty forms of
// unknown and refused qualifiers, and quotes in every argument.
#include <algorithm>
#include <string>
#include <vector>

#include "agent_fixture.h"

namespace {

::testing::Environment *const Env = ::testing::AddGlobalTestEnvironment(new ctfix::ServerFixture);

using Triples = std::vector<QclTriple>;
using Rows = std::vector<std::string>;
const Triples kClear = {{0, 0, 0}};

class CatalogTest : public SybaseAgentTest {
protected:
  void SetUp() override {
    SybaseAgentTest::SetUp();
    SybaseAgentOptions options;
    if (!config_.empty()) options.config = WriteAccessFile(config_);
    StartAgent(options);
    ConnectSa(Client());
    // One row per block: every row goes through the fetch on its own.
    ASSERT_EQ(Client().SetConnectOption(1002, 1).errors, kClear);
    s_ = Client().AllocStmt(5).statement;
    ASSERT_GT(s_, 0);
  }

  // The rows of a catalog answer, values as texts joined by "|"; the answer
  // must be a result set of width columns without errors.
  Rows Fetch(const QclAnswer &a, size_t width) {
    Rows out;
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.code, 2024);
    EXPECT_EQ(a.errors, kClear);
    EXPECT_EQ(a.resultSet, 1);
    EXPECT_EQ(a.columns.size(), width);
    if (a.resultSet != 1) return out;
    for (int guard = 0; guard < 1000; guard++) {
      QclAnswer f = Client().FetchLine(s_);
      EXPECT_TRUE(f.ok);
      EXPECT_EQ(f.errors, kClear);
      for (const QclRow &row : f.rows) out.push_back(LineOf(row));
      if (f.endState == 0 || !f.ok) break;
    }
    return out;
  }
  // The first text of a query.
  std::string Value(const std::string &query) {
    const int s = Client().AllocStmt(6).statement;
    QclAnswer a = Client().ExecDirect(s, query);
    EXPECT_EQ(a.errors, kClear);
    QclAnswer f = Client().FetchLine(s);
    Client().FreeStmt(s, 1);
    return f.rows.empty() || f.rows[0].empty() ? "" : f.rows[0][0].Text();
  }

  std::string config_;
  int s_ = 0;
};

TEST_F(CatalogTest, TablesInEveryForm) {
  struct Case {
    const char *what;
    std::string qualifier, owner, table, types;
    Rows rows;
  } cases[] = {
      {"databases",
       "%",
       "",
       "",
       "",
       {"master|NULL|NULL|NULL|NULL", "sales|NULL|NULL|NULL|NULL",
        "sybsystemprocs|NULL|NULL|NULL|NULL", "tempdb|NULL|NULL|NULL|NULL",
        "test|NULL|NULL|NULL|NULL"}},
      {"owners", "", "%", "", "", {"NULL|dbo|NULL|NULL|NULL"}},
      {"table types",
       "",
       "",
       "",
       "%",
       {"NULL|NULL|SYSTEM TABLE|NULL|NULL", "NULL|NULL|TABLE|NULL|NULL",
        "NULL|NULL|VIEW|NULL|NULL"}},
      {"tables and views",
       "",
       "",
       "%",
       "TABLE,VIEW",
       {"sales|dbo|alltypes|TABLE|NULL", "sales|dbo|customers|TABLE|NULL",
        "sales|dbo|orders|TABLE|NULL", "sales|dbo|bigorders|VIEW|NULL"}},
      {"quoted types",
       "sales",
       "d%",
       "%o%",
       "'TABLE' 'VIEW'",
       {"sales|dbo|customers|TABLE|NULL", "sales|dbo|orders|TABLE|NULL",
        "sales|dbo|bigorders|VIEW|NULL"}},
      {"system tables", "", "", "sysu%", "SYSTEM TABLE", {"sales|dbo|sysusers|SYSTEM TABLE|NULL"}},
      {"unknown type", "", "", "%", "FOO", {}},
      {"any type", "", "", "c%", "", {"sales|dbo|customers|TABLE|NULL"}},
      {"another database", "test", "", "%", "TABLE", {}},
      {"unknown qualifier", "nosuch", "", "%", "", {}},
      {"qualifier not a name", "sales..sysobjects x,sales", "", "%", "", {}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(Fetch(Client().Tables(s_, k.qualifier, k.owner, k.table, k.types), 5), k.rows);
  }
  EXPECT_NE(Trace().find("QelReqTables() ==> QelReqPrepare\n"), std::string::npos);
}

// Every column of the all-types table, its type rewritten from the user
// type: DATA_TYPE, TYPE_NAME, PRECISION (the length for character and
// binary types), SCALE, RADIX (NULL for character and binary types) and
// NULLABLE from the status bits.
TEST_F(CatalogTest, ColumnsOfEveryType) {
  const Rows expected = {
      "sales|dbo|alltypes|c_char|1|char|10|10|NULL|NULL|1|NULL",
      "sales|dbo|alltypes|c_varchar|12|varchar|30|30|NULL|NULL|1|NULL",
      "sales|dbo|alltypes|c_nchar|1|char|5|5|NULL|NULL|1|NULL",
      "sales|dbo|alltypes|c_binary|-2|binary|4|4|NULL|NULL|1|NULL",
      "sales|dbo|alltypes|c_varbinary|-3|varbinary|8|8|NULL|NULL|1|NULL",
      "sales|dbo|alltypes|c_tinyint|-6|tinyint|3|1|0|10|1|NULL",
      "sales|dbo|alltypes|c_smallint|5|smallint|5|2|0|10|1|NULL",
      "sales|dbo|alltypes|c_int|4|int|10|4|0|10|1|NULL",
      "sales|dbo|alltypes|c_float|6|float|15|8|NULL|10|1|NULL",
      "sales|dbo|alltypes|c_real|7|real|7|4|NULL|10|1|NULL",
      "sales|dbo|alltypes|c_numeric|2|numeric|10|6|2|10|1|NULL",
      "sales|dbo|alltypes|c_decimal|3|decimal|8|5|3|10|1|NULL",
      "sales|dbo|alltypes|c_money|3|money|19|8|4|10|1|NULL",
      "sales|dbo|alltypes|c_smallmoney|3|money4|10|4|4|10|1|NULL",
      "sales|dbo|alltypes|c_datetime|11|datetime|23|8|3|10|1|NULL",
      "sales|dbo|alltypes|c_smalldatetime|11|smalldatetime|16|4|0|10|1|NULL",
      "sales|dbo|alltypes|c_bit|-7|bit|1|1|0|2|0|NULL",
      "sales|dbo|alltypes|c_text|-1|text|2147483647|16|NULL|NULL|1|NULL",
      "sales|dbo|alltypes|c_image|-4|image|2147483647|16|NULL|NULL|1|NULL",
      "sales|dbo|alltypes|c_sysname|12|varchar|30|30|NULL|NULL|1|NULL",
  };
  EXPECT_EQ(Fetch(Client().Columns(s_, "", "", "alltypes", ""), 12), expected);
  EXPECT_EQ(Fetch(Client().Columns(s_, "sales", "d%", "all%", "c\\_i%"), 12),
            (Rows{expected[7], expected[18]}));
  EXPECT_NE(Trace().find("QelReqColumns() => QelReqPrepare()\n"), std::string::npos);
}

// Statistics of a table of another database: the request goes there and
// comes back, unique indexes only or all.
TEST_F(CatalogTest, StatisticsInAnotherDatabase) {
  ASSERT_EQ(Client().SetConnectOption(109, "test").errors.size(), 1u);
  ASSERT_EQ(Value("select db_name()"), "test");
  const std::string table = "sales|dbo|customers|NULL|NULL|NULL|0|NULL|NULL|NULL|2|1|NULL";
  const std::string byName = "sales|dbo|customers|1|customers|customers_name|3|1|name|A|NULL|NULL|"
                             "NULL";
  const Rows key = {"sales|dbo|customers|0|customers|customers_pk|1|1|region|A|2|1|NULL",
                    "sales|dbo|customers|0|customers|customers_pk|1|2|id|A|2|1|NULL"};
  EXPECT_EQ(Fetch(Client().Statistics(s_, "sales", "", "customers", 1, 0), 13),
            (Rows{table, byName, key[0], key[1]}));
  EXPECT_EQ(Value("select db_name()"), "test");
  EXPECT_EQ(Fetch(Client().Statistics(s_, "sales", "dbo", "customers", 0, 0), 13),
            (Rows{table, key[0], key[1]}));
  EXPECT_EQ(Value("select db_name()"), "test");
  // A table the other database does not have: its rows only.
  EXPECT_EQ(Fetch(Client().Statistics(s_, "sales", "", "nosuch", 1, 0), 13), Rows{});
  EXPECT_EQ(Value("select db_name()"), "test");
}

TEST_F(CatalogTest, SpecialColumnsOfBothKinds) {
  const int s = Client().AllocStmt(9).statement;
  ASSERT_EQ(Client()
                .ExecDirect(s, "create table stamped(id int NOT NULL PRIMARY KEY, ts timestamp)")
                .errors,
            kClear);
  Client().FreeStmt(s, 0);
  EXPECT_EQ(Fetch(Client().SpecialColumns(s_, 1, "", "", "customers", 0, 0), 8),
            (Rows{"2|region|4|int|10|4|0|1", "2|id|4|int|10|4|0|1"}));
  EXPECT_EQ(Fetch(Client().SpecialColumns(s_, 1, "sales", "dbo", "stamped", 0, 0), 8),
            (Rows{"2|id|4|int|10|4|0|1"}));
  EXPECT_EQ(Fetch(Client().SpecialColumns(s_, 2, "", "", "customers", 0, 0), 8), Rows{});
  const Rows version = Fetch(Client().SpecialColumns(s_, 2, "", "", "stamped", 0, 0), 8);
  ASSERT_EQ(version.size(), 1u);
  EXPECT_EQ(version[0].rfind("NULL|ts|", 0), 0u) << version[0];
  ASSERT_EQ(Client().ExecDirect(s, "drop table stamped").errors, kClear);
}

TEST_F(CatalogTest, PrimaryKeysHereAndFromAnotherDatabase) {
  const Rows key = {"sales|dbo|customers|region|1|customers_pk",
                    "sales|dbo|customers|id|2|customers_pk"};
  EXPECT_EQ(Fetch(Client().PrimaryKeys(s_, "", "", "customers"), 6), key);
  EXPECT_EQ(Fetch(Client().PrimaryKeys(s_, "", "dbo", "orders"), 6),
            (Rows{"sales|dbo|orders|ordno|1|orders_pk"}));
  EXPECT_EQ(Fetch(Client().PrimaryKeys(s_, "", "", "bigorders"), 6), Rows{});
  ASSERT_EQ(Client().SetConnectOption(109, "test").errors.size(), 1u);
  EXPECT_EQ(Fetch(Client().PrimaryKeys(s_, "sales", "", "customers"), 6), key);
  EXPECT_EQ(Value("select db_name()"), "test");
}

// The keys of one reference in key order, from either side; KEY_SEQ
// numbered over rows fetched one by one.
TEST_F(CatalogTest, ForeignKeysFromEitherSide) {
  const Rows keys = {"sales|dbo|customers|region|sales|dbo|orders|region|1|1|1|customers_pk|NULL",
                     "sales|dbo|customers|id|sales|dbo|orders|cust|2|1|1|customers_pk|NULL"};
  struct Case {
    const char *what;
    std::string pq, po, pt, fq, fo, ft;
    Rows rows;
  } cases[] = {
      {"by the primary table", "", "", "customers", "", "", "", keys},
      {"by the foreign table", "", "", "", "", "", "orders", keys},
      {"both, qualified", "sales", "dbo", "customers", "sales", "dbo", "orders", keys},
      {"a table without references", "", "", "orders", "", "", "", {}},
      {"an unknown table", "", "", "nosuch", "", "", "", {}},
      {"no table", "", "", "", "", "", "", {}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(Fetch(Client().ForeignKeys(s_, k.pq, k.po, k.pt, k.fq, k.fo, k.ft), 13), k.rows);
  }
  EXPECT_NE(Trace().find("QelReqForeignKey() => QelReqPrepare()\n"), std::string::npos);
}

TEST_F(CatalogTest, TypeInformation) {
  const Rows all = Fetch(Client().GetTypeInfo(s_, 0), 15);
  ASSERT_EQ(all.size(), 22u);
  EXPECT_EQ(all.front(), "bit|-7|1|NULL|NULL|NULL|0|0|2|NULL|0|NULL|bit|NULL|NULL");
  EXPECT_NE(std::find(all.begin(), all.end(), "money|3|19|$|NULL|NULL|1|0|2|0|1|0|money|NULL|NULL"),
            all.end());
  EXPECT_NE(std::find(all.begin(), all.end(),
                      "decimal|3|38|NULL|NULL|precision,scale|1|0|2|0|0|0|decimal|0|38"),
            all.end());
  EXPECT_EQ(Fetch(Client().GetTypeInfo(s_, 2), 15),
            (Rows{"numeric|2|38|NULL|NULL|precision,scale|1|0|2|0|0|0|numeric|0|38"}));
}

TEST_F(CatalogTest, ProceduresAndTheirColumns) {
  EXPECT_EQ(Fetch(Client().Procedures(s_, "", "", "%"), 8),
            (Rows{"sales|dbo|pr;1|-1|-1|-1|NULL|0", "sales|dbo|pr;2|-1|-1|-1|NULL|0"}));
  EXPECT_EQ(Fetch(Client().Procedures(s_, "sales", "dbo", "pr"), 8),
            (Rows{"sales|dbo|pr;1|-1|-1|-1|NULL|0", "sales|dbo|pr;2|-1|-1|-1|NULL|0"}));
  const std::string id = "sales|dbo|pr;2|@id|0|4|int|10|4|0|10|1|NULL";
  const Rows first = {"sales|dbo|pr;1|@region|0|4|int|10|4|0|10|1|NULL",
                      "sales|dbo|pr;1|@name|0|12|varchar|30|30|NULL|NULL|1|NULL",
                      "sales|dbo|pr;1|@count|0|4|int|10|4|0|10|1|NULL"};
  struct Case {
    std::string procedure, column;
    Rows rows;
  } cases[] = {
      {"pr;2", "", {id}},
      {"pr", "", first},
      {"pr%", "", {first[0], first[1], first[2], id}},
      {"pr;%", "@n%", {first[1]}},
      {"nosuch", "", {}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.procedure);
    EXPECT_EQ(Fetch(Client().ProcedureColumns(s_, "", "", k.procedure, k.column), 13), k.rows);
  }
}

// An unknown qualifier, one that is no name and one the access file
// refuses: the empty result of the request's width, no error.
TEST_F(CatalogTest, UnusableQualifiersGiveEmptyResults) {
  SybaseAgentOptions options;
  options.config = WriteAccessFile("[DENIED]\nmaster,*,*\n");
  StartAgent(options);
  ConnectSa(Client());
  ASSERT_EQ(Client().SetConnectOption(1002, 1).errors, kClear);
  s_ = Client().AllocStmt(5).statement;
  for (const std::string q : {"nosuch", "sales x", "master"}) {
    SCOPED_TRACE(q);
    EXPECT_EQ(Fetch(Client().Tables(s_, q, "", "%", ""), 5), Rows{});
    EXPECT_EQ(Fetch(Client().Columns(s_, q, "", "%", ""), 12), Rows{});
    EXPECT_EQ(Fetch(Client().Statistics(s_, q, "", "sysusers", 1, 0), 13), Rows{});
    EXPECT_EQ(Fetch(Client().SpecialColumns(s_, 1, q, "", "sysusers", 0, 0), 8), Rows{});
    EXPECT_EQ(Fetch(Client().Procedures(s_, q, "", "%"), 8), Rows{});
    EXPECT_EQ(Fetch(Client().ForeignKeys(s_, q, "", "sysusers", "", "", ""), 13), Rows{});
    EXPECT_EQ(Fetch(Client().ForeignKeys(s_, "", "", "", q, "", "sysusers"), 13), Rows{});
    EXPECT_EQ(Fetch(Client().PrimaryKeys(s_, q, "", "sysusers"), 6), Rows{});
    EXPECT_EQ(Fetch(Client().ProcedureColumns(s_, q, "", "%", ""), 13), Rows{});
  }
  EXPECT_EQ(Value("select db_name()"), "sales");
  // The database itself is known: the enumeration still lists it.
  EXPECT_EQ(Fetch(Client().Tables(s_, "%", "", "", ""), 5).front(), "master|NULL|NULL|NULL|NULL");
}

// A quote in any argument stays inside its literal: the statement runs and
// selects what the text names, here nothing.
TEST_F(CatalogTest, QuotesInArgumentsStayInTheirLiterals) {
  const std::string q = "x' OR 'a' = 'a";
  const std::string like = "%' OR name LIKE '%";
  EXPECT_EQ(Fetch(Client().Tables(s_, q, "", "%", ""), 5), Rows{});
  EXPECT_EQ(Fetch(Client().Tables(s_, "", like, "", "TABLE"), 5), Rows{});
  EXPECT_EQ(Fetch(Client().Tables(s_, "", "", like, ""), 5), Rows{});
  // Table types are tokens, never text of the statement.
  EXPECT_EQ(Fetch(Client().Tables(s_, "", "", "%", "'VIEW' OR 'U '='U ' --"), 5),
            Rows{"sales|dbo|bigorders|VIEW|NULL"});
  EXPECT_EQ(Fetch(Client().Columns(s_, "", like, "%", ""), 12), Rows{});
  EXPECT_EQ(Fetch(Client().Columns(s_, "", "", like, ""), 12), Rows{});
  EXPECT_EQ(Fetch(Client().Columns(s_, "", "", "customers", like), 12), Rows{});
  EXPECT_EQ(Fetch(Client().Statistics(s_, "", "o'x", "customers", 1, 0), 13), Rows{});
  EXPECT_EQ(Fetch(Client().Statistics(s_, "", "", "customers') OR ('1", 1, 0), 13), Rows{});
  EXPECT_EQ(Fetch(Client().SpecialColumns(s_, 1, "", "", "customers')--", 0, 0), 8), Rows{});
  EXPECT_EQ(Fetch(Client().SpecialColumns(s_, 2, "", "o'", "customers", 0, 0), 8), Rows{});
  EXPECT_EQ(Fetch(Client().Procedures(s_, "", like, ""), 8), Rows{});
  EXPECT_EQ(Fetch(Client().Procedures(s_, "", "", like), 8), Rows{});
  EXPECT_EQ(Fetch(Client().ForeignKeys(s_, "", "d'", "customers", "", "", ""), 13), Rows{});
  EXPECT_EQ(Fetch(Client().ForeignKeys(s_, "", "", "customers' OR '1'='1", "", "", ""), 13),
            Rows{});
  EXPECT_EQ(Fetch(Client().ForeignKeys(s_, "", "", "", "", "dbo' --", "orders"), 13), Rows{});
  EXPECT_EQ(Fetch(Client().PrimaryKeys(s_, "", "", "customers' OR '1'='1"), 6), Rows{});
  EXPECT_EQ(Fetch(Client().PrimaryKeys(s_, "", "d'", "customers"), 6), Rows{});
  EXPECT_EQ(Fetch(Client().ProcedureColumns(s_, "", like, "%", ""), 13), Rows{});
  EXPECT_EQ(Fetch(Client().ProcedureColumns(s_, "", "", like, ""), 13), Rows{});
  EXPECT_EQ(Fetch(Client().ProcedureColumns(s_, "", "", "pr%", like), 13), Rows{});
}

// A statement whose results are still pending, and a number that names no
// statement: the request is refused before anything is asked of the server.
TEST_F(CatalogTest, RefusedStatements) {
  ASSERT_EQ(Client().Tables(s_, "", "", "%", "TABLE").resultSet, 1);
  for (const QclAnswer &a : {Client().Columns(s_, "", "", "customers", ""),
                             Client().PrimaryKeys(s_, "", "", "customers"),
                             Client().ForeignKeys(s_, "", "", "customers", "", "", ""),
                             Client().ProcedureColumns(s_, "", "", "pr", "")}) {
    EXPECT_EQ(a.code, 2024);
    EXPECT_EQ(a.handle, 5);
    EXPECT_EQ(a.errors, (Triples{{3, 56, 3003}}));
  }
  QclAnswer a = Client().Statistics(99, "", "", "customers", 1, 0);
  EXPECT_EQ(a.code, 2024);
  EXPECT_EQ(a.handle, 0);
  EXPECT_EQ(a.errors, (Triples{{3, 56, 0}}));
  // The pending rows are still there.
  QclAnswer f = Client().FetchLine(s_);
  EXPECT_EQ(f.errors, kClear);
  ASSERT_EQ(f.rows.size(), 1u);
  EXPECT_EQ(f.rows[0][2].Text(), "alltypes");
}

} // namespace
