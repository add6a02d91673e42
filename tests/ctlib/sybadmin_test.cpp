// sybadmin: a server, a database, a login and a user made, a script run as
// the login; no password built in.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../common/tool_run.h"

namespace {

struct Outcome {
  int status;
  std::string out;
};

Outcome run(const std::string &args, const std::string &password, const std::string &input = "") {
  std::string cmd = "env -u SYBADMIN_PASSWORD -u DSQUERY ";
  if (!password.empty()) cmd += "SYBADMIN_PASSWORD='" + password + "' ";
  cmd += std::string(SYBADMIN) + " " + args + " 2>&1";
  if (!input.empty()) cmd = "printf '" + input + "' | " + cmd; // input: printf escapes, no '%'
  Outcome o{-1, {}};
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return o;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
  int st = pclose(p);
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return o;
}

TEST(Sybadmin, MakesAServerAndRunsAScriptAsALogin) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("sybadmin-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::string h = "-H " + dir.string() + " -S DEMO ";
  EXPECT_EQ(run(h + "create", "").status, 2); // no password, none built in
  ASSERT_EQ(run(h + "create", "sa-pw").status, 0);
  EXPECT_NE(run(h + "create", "sa-pw").status, 0); // exists
  ASSERT_EQ(run(h + "createdb sales", "").status, 0);
  EXPECT_NE(run(h + "createdb ../x", "").status, 0);
  ASSERT_EQ(run(h + "addlogin u1 sales", "u1-pw").status, 0);
  ASSERT_EQ(run(h + "adduser sales u1", "").status, 0);
  // Reserved and existing names get the tool's own message; a password
  // may come from a file.
  for (const char *name : {"guest", "DBO", "public"}) {
    Outcome r = run(h + "addlogin " + name, "x-pw");
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.out.find("is a reserved name"), std::string::npos) << r.out;
  }
  Outcome again = run(h + "addlogin u1 sales", "u1-pw");
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.out.find("login u1 exists"), std::string::npos) << again.out;
  std::ofstream(dir / "u2pw") << "u2-pw\n";
  std::ofstream(dir / "openpw") << "u2-pw\n";
  std::filesystem::permissions(dir / "u2pw", std::filesystem::perms::owner_read);
  std::filesystem::permissions(dir / "openpw", std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::others_read);
  // A password file open to others, or a password argument, is refused.
  Outcome open = run(h + "-w " + (dir / "openpw").string() + " addlogin u2 sales", "");
  EXPECT_EQ(open.status, 2);
  EXPECT_NE(open.out.find("group or others may read it"), std::string::npos) << open.out;
  Outcome arg = run(h + "-p u2-pw addlogin u2 sales", "");
  EXPECT_EQ(arg.status, 2);
  EXPECT_NE(arg.out.find("a password on the command line is refused"), std::string::npos);
  EXPECT_EQ(arg.out.find("u2-pw"), std::string::npos) << arg.out;
  ASSERT_EQ(run(h + "-w " + (dir / "u2pw").string() + " addlogin u2 sales", "").status, 0);
  ASSERT_EQ(run(h + "adduser sales u2", "").status, 0);
  // Only dbo makes tables in sales until it grants others to.
  ASSERT_EQ(
      run(h + "run sa", "sa-pw", "use sales\\ngo\\ngrant create table to public\\ngo\\n").status,
      0);
  EXPECT_EQ(run(h + "run u2", "u2-pw", "select 1\\ngo\\n").out, "\n1\n(1 row)\n");
  Outcome o = run(h + "run u1", "u1-pw",
                  "create table t(a int, b varchar(10))\\ninsert into t values(1, \\047x\\047)\\n"
                  "go\\nselect a, b from t\\n  GO \\n");
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, "(0 rows processed)\n(1 row processed)\na | b\n1 | x\n(1 row)\n");
  o = run(h + "run u1", "u1-pw", "select 1\\ngo\\nselec 2\\ngo\\nselect 3\\ngo\\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("1\n"), std::string::npos);
  EXPECT_EQ(o.out.find("3\n"), std::string::npos); // stops at the failing batch
  o = run(h + "run u1", "wrong", "select 1\\ngo\\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out.find("wrong"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// A server with the database sales and the login u1, made by the tool.
class SybadminServer : public ::testing::Test {
protected:
  void SetUp() override {
    alarm(100);
    char t[] = "/tmp/sybadminXXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    home_ = t;
    ASSERT_EQ(sybadmin("create", "sa-pw").status, 0);
    ASSERT_EQ(sybadmin("createdb sales").status, 0);
    ASSERT_EQ(sybadmin("addlogin u1 sales", "u1-pw").status, 0);
    // Every user of sales may make tables and procedures there, as the
    // scripts below do.
    ASSERT_EQ(sybadmin("run sa", "sa-pw",
                       "use sales\ngo\ngrant create table, create procedure to public\ngo\n")
                  .status,
              0);
  }
  void TearDown() override {
    std::filesystem::remove_all(home_);
    alarm(0);
  }
  // The tool under -H home -S DEMO, the password in its variable.
  zortest::ToolOutput sybadmin(const std::string &args, const std::string &password = "",
                               const std::string &input = "") {
    std::string env = "env -u SYBADMIN_PASSWORD -u DSQUERY -u SYBASE ";
    if (!password.empty()) env += "SYBADMIN_PASSWORD='" + password + "' ";
    return zortest::RunToolApart(env + SYBADMIN " -H " + home_ + " -S DEMO " + args, input);
  }
  std::string home_;
};

// A user is made of an existing login in an existing database, once; guest
// stands for no login.
TEST_F(SybadminServer, AddUserRefusesWhatDoesNotExist) {
  struct Case {
    const char *args;
    int status;
    const char *err; // the reason on standard error ("" for none)
    const char *out; // what it did
  } cases[] = {
      {"adduser sales ghost", 1, "sybadmin: adduser: no login ghost\n", ""},
      {"adduser nosuch u1", 1, "sybadmin: adduser: no database nosuch\n", ""},
      {"adduser sales u1", 0, "", "User u1 added to database sales.\n"},
      {"adduser sales u1", 1, "sybadmin: adduser: u1 is already a user of sales\n", ""},
      {"adduser sales guest", 0, "", "User guest added to database sales.\n"},
  };
  for (const Case &c : cases) {
    zortest::ToolOutput r = sybadmin(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
  // The refused login left no row.
  zortest::ToolOutput r = sybadmin(
      "run sa", "sa-pw", "select count(*) from sales..sysusers where name = 'ghost'\ngo\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\n0\n(1 row)\n");
}

// Each command says what it did; a failing batch is shown as the other
// tools show a failing statement, "sybadmin: BATCH: the server's message";
// the server is found as the agent finds it, SYBSERVNAME before DSQUERY.
TEST_F(SybadminServer, SaysWhatItDidAndWhatFailed) {
  struct Case {
    std::string env, args, input;
    int status;
    std::string out, err;
  } cases[] = {
      {"", "createdb books", "", 0, "Database books created.\n", ""},
      {"", "addlogin ann books", "", 0, "Login ann created, default database books.\n", ""},
      {"", "run sa", "select *\n  from nosuch\ngo\n", 1, "",
       "sybadmin: select * from nosuch: Msg 208, Level 16: "},
  };
  for (const Case &c : cases) {
    zortest::ToolOutput r = sybadmin(c.args, "sa-pw", c.input);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args; // then the server's text
  }
  // Without -S: SYBSERVNAME names the server, before DSQUERY.
  std::string env =
      "env -u SYBADMIN_PASSWORD -u SYBASE -u SYBSERVNAME -u DSQUERY SYBADMIN_PASSWORD=sa-pw ";
  std::string tool = SYBADMIN " -H " + home_ + " run sa";
  zortest::ToolOutput r =
      zortest::RunToolApart(env + "SYBSERVNAME=DEMO DSQUERY=OTHER " + tool, "select 1\ngo\n");
  EXPECT_EQ(r.status, 0) << r.err;
  r = zortest::RunToolApart(env + "DSQUERY=DEMO " + tool, "select 1\ngo\n");
  EXPECT_EQ(r.status, 0) << r.err;
  r = zortest::RunToolApart(env + "SYBSERVNAME=OTHER " + tool, "select 1\ngo\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("sybadmin: no server OTHER", 0), 0u) << r.err;
}

// A login made under another hash scheme or cost logs in like any other,
// beside the logins made before.
TEST_F(SybadminServer, HashSchemeAndCostAreSettingsOfTheLoginsMade) {
  struct Case {
    const char *options, *name;
  } cases[] = {
      {"-c 1", "costly1"},         {"-c 3", "costly3"},           {"-m sha512", "fast"},
      {"-m sha512 -c 2", "fast2"}, {"-c 2 -m yescrypt", "slow2"}, {"-m yescrypt", "slow"},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(sybadmin(std::string(c.options) + " addlogin " + c.name, "its-pw").status, 0)
        << c.options;
    zortest::ToolOutput r = sybadmin(std::string("run ") + c.name, "its-pw", "select 1\ngo\n");
    EXPECT_EQ(r.status, 0) << c.options << r.err;
    EXPECT_EQ(sybadmin(std::string("run ") + c.name, "wrong-pw", "select 1\ngo\n").status, 1)
        << c.options;
  }
  EXPECT_EQ(sybadmin("run sa", "sa-pw", "select 1\ngo\n").status, 0); // made before
  EXPECT_EQ(sybadmin("run nobody", "its-pw", "select 1\ngo\n").status, 1);
}

// A mistake says its reason first, then one line of help; asking for help
// is no mistake.
TEST_F(SybadminServer, MistakesSayTheirReason) {
  struct Case {
    std::string args;
    int status;
    std::string err; // standard error's first line, or "" for none
  } cases[] = {
      {"frob", 2, "sybadmin: unknown command frob"},
      {"", 2, "sybadmin: no command given"},
      {"-x create", 2, "sybadmin: unknown option -x"},
      {"-c 0 create", 2, "sybadmin: the hash cost (-c) is a whole number from 1 to 11"},
      {"-c 2x addlogin u2", 2, "sybadmin: the hash cost (-c) is a whole number from 1 to 11"},
      {"-m md5 addlogin u2", 2, "sybadmin: the hash scheme (-m) is yescrypt or sha512"},
      {"-m SHA512 addlogin u2", 2, "sybadmin: the hash scheme (-m) is yescrypt or sha512"},
      {"-m '' addlogin u2", 2, "sybadmin: the hash scheme (-m) is yescrypt or sha512"},
      {"addlogin u2 -m sha512", 2, "sybadmin: wrong arguments for addlogin"},
      {"-m", 2, "sybadmin: option -m needs a value"},
      {"createdb", 2, "sybadmin: wrong arguments for createdb"},
      {"-S OTHER createdb x", 1, "sybadmin: no server OTHER under " + home_},
      {"create", 1, "sybadmin: server DEMO exists under " + home_},
      {"addlogin u1", 1, "sybadmin: addlogin: login u1 exists"},
  };
  for (const Case &c : cases) {
    zortest::ToolOutput r = sybadmin(c.args, "pw");
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err) << c.args;
    EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  }
  for (const char *help : {"-h", "--help"}) {
    zortest::ToolOutput r = sybadmin(help);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: sybadmin", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
  // SQLite's own texts stay behind the tool's words.
  std::ofstream(home_ + "/data/DEMO/master.db", std::ios::trunc) << std::string(4096, 'x');
  zortest::ToolOutput damaged = sybadmin("createdb x");
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.err, "sybadmin: createdb: a file of it is damaged or not a database file\n");
  zortest::ToolOutput r = zortest::RunToolApart("env -u SYBASE " SYBADMIN " createdb x");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "sybadmin: SYBASE is not set\nSet $SYBASE or give the directory with -H.\n");
}

// Without -f, run reads the script from standard input; a script holding
// no batch fails, having run nothing.
TEST_F(SybadminServer, RunNeedsABatch) {
  struct Case {
    const char *input;
    int status;
    const char *out, *err;
  } cases[] = {
      {"select 1\ngo\nselect 2\n", 0, "\n1\n(1 row)\n\n2\n(1 row)\n", ""},
      {"", 1, "", "sybadmin: no batch to run\n"},
      {"\ngo\n  \ngo\n", 1, "", "sybadmin: no batch to run\n"},
  };
  for (const Case &c : cases) {
    zortest::ToolOutput r = sybadmin("run sa", "sa-pw", c.input);
    EXPECT_EQ(r.status, c.status) << c.input;
    EXPECT_EQ(r.out, c.out) << c.input;
    EXPECT_EQ(r.err, c.err) << c.input;
  }
}

// Each result as a header, its rows (a NULL empty) and a row count; a
// statement that changed rows says how many.
TEST_F(SybadminServer, ResultsInOneLayout) {
  ASSERT_EQ(sybadmin("adduser sales u1").status, 0);
  zortest::ToolOutput r = sybadmin("run u1", "u1-pw",
                                   "create table r (k int, v varchar(5) null)\n"
                                   "insert into r values (1, 'one')\n"
                                   "insert into r values (2, null)\n"
                                   "go\n"
                                   "update r set v = 'x'\n"
                                   "select k, v from r where k = 2\n"
                                   "select k from r where k > 5\n"
                                   "go\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "(0 rows processed)\n(1 row processed)\n(1 row processed)\n"
                   "(2 rows processed)\nk | v\n2 | x\n(1 row)\nk\n(0 rows)\n");
  r = sybadmin("run u1", "u1-pw", "update r set v = null where k = 1\nselect v, k from r\ngo\n");
  EXPECT_EQ(r.out, "(1 row processed)\nv | k\n | 1\nx | 2\n(2 rows)\n");
}

// A login that may not use its default database runs nothing and fails.
TEST_F(SybadminServer, RunFailsWhenTheDefaultDatabaseIsRefused) {
  ASSERT_EQ(sybadmin("addlogin u3 sales", "u3-pw").status, 0);
  zortest::ToolOutput r = sybadmin("run u3", "u3-pw", "create table mine (a int)\ngo\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Msg 10351"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("sybadmin: u3 cannot use its default database; nothing was run"),
            std::string::npos)
      << r.err;
  // Once a user of it, the same script runs.
  ASSERT_EQ(sybadmin("adduser sales u3").status, 0);
  r = sybadmin("run u3", "u3-pw", "create table mine (a int)\ngo\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

// A line holding only "go" ends a batch where it begins outside quotes,
// names and comments; batches of blanks and comments alone are no batches.
TEST_F(SybadminServer, GoLinesInsideQuotesAndCommentsEndNoBatch) {
  struct Case {
    std::string script, out;
  } cases[] = {
      {"select 'a\ngo\nb'\ngo\n", "\n\"a\ngo\nb\"\n(1 row)\n"},
      {"select \"x\ngo\"\nGo\n", "\n\"x\ngo\"\n(1 row)\n"},
      {"select 'it''s\n go \n'\n  go  \nselect 2\n", "\n\"it's\n go \n\"\n(1 row)\n\n2\n(1 row)\n"},
      {"/* go\ngo\n*/ select 1\ngo\n", "\n1\n(1 row)\n"},
      {"-- a comment\ngo\nselect 3 -- go\ngo\n", "\n3\n(1 row)\n"},
      {"select 4 as [a\ngo\n]\ngo\n", "\n4\n(1 row)\n"},
      {"go\n\ngo\n/* only */\ngo\nselect 5", "\n5\n(1 row)\n"},
  };
  for (const Case &c : cases) {
    zortest::ToolOutput r = sybadmin("run sa", "sa-pw", c.script);
    EXPECT_EQ(r.status, 0) << c.script << r.err;
    EXPECT_EQ(r.out, c.out) << c.script;
  }
}

// Batches of plain INSERTs run outside a transaction of the script's own
// are committed in groups, yet the script prints, keeps and stops as when
// each statement is committed on its own: a failure in the second group
// keeps the rows before it (and those its batch goes on to write) and
// prints their counts, a transaction of the
// script's own is left to it, other batches end the group, and the batch
// after a group, or a procedure it calls, sees the @@rowcount its last
// INSERT left.
TEST_F(SybadminServer, GroupedInsertsPrintKeepAndStopAsOneByOne) {
  ASSERT_EQ(sybadmin("adduser sales u1").status, 0);
  // INSERTs of the rows from..to into table, a go after every `go` of
  // them; row dup repeats key 1, row bad gives a string to an int column;
  // the batch holding either, folded as messages show it, to failing.
  std::string failing;
  auto inserts = [&](const std::string &table, int from, int to, int go, int dup = 0, int bad = 0) {
    std::string script, lines, folded;
    bool fails = false;
    for (int k = from; k <= to; k++) {
      std::string s = "insert into " + table + " values (" + std::to_string(k == dup ? 1 : k) +
                      ", " + (k == bad ? "'x'" : std::to_string(k % 1000)) + ")";
      fails = fails || k == dup || k == bad;
      lines += s + "\n";
      folded += (folded.empty() ? "" : " ") + s;
      if ((k - from + 1) % go == 0 || k == to) {
        script += lines + "go\n";
        if (fails) failing = folded;
        lines.clear();
        folded.clear();
        fails = false;
      }
    }
    return script;
  };
  auto counts = [](int n) {
    std::string out;
    for (int k = 0; k < n; k++) out += "(1 row processed)\n";
    return out;
  };
  const std::string made = "(0 rows processed)\n";
  auto make = [](const std::string &table) {
    return "create table " + table + " (a int primary key, b int)\ngo\n";
  };
  const std::string duplicate = ": Msg 2627, Level 14: Attempt to insert duplicate key row in "
                                "object 't2' with a PRIMARY KEY or UNIQUE constraint.\n";
  const std::string conversion =
      ": Msg 257, Level 16: Implicit conversion from datatype 'VARCHAR' to 'INT' is not allowed.  "
      "Use the CONVERT function to run this query.\n";
  struct Case {
    std::string table, script;
    int status;
    std::string out, err, stored; // stored: count(*) | sum(a) of table
  };
  std::vector<Case> cases;
  cases.push_back({"t1", make("t1") + inserts("t1", 1, 1500, 100), 0, made + counts(1500), "",
                   "1500 | 1125750"});
  // (A duplicate key ends its statement: its batch goes on, and the
  // script stops after it. A conversion error ends its batch.)
  std::string dup = make("t2") + inserts("t2", 1, 2100, 100, 1203);
  cases.push_back(
      {"t2", dup, 1, made + counts(1299), "sybadmin: " + failing + duplicate, "1299 | 844447"});
  std::string bad = make("t3") + inserts("t3", 1, 2100, 100, 0, 1203);
  cases.push_back(
      {"t3", bad, 1, made + counts(1202), "sybadmin: " + failing + conversion, "1202 | 723003"});
  cases.push_back(
      {"t4", make("t4") + "begin tran\ngo\n" + inserts("t4", 1, 1200, 100) + "rollback tran\ngo\n",
       0, made + "(0 rows processed)\n" + counts(1200) + "(0 rows processed)\n", "", "0 | "});
  cases.push_back({"t5",
                   make("t5") + inserts("t5", 1, 700, 100) + make("t6") +
                       inserts("t6", 1, 700, 50) + "select count(*) from t6\ngo\n",
                   0, made + counts(700) + made + counts(700) + "\n700\n(1 row)\n", "",
                   "700 | 245350"});
  cases.push_back({"t7", make("t7") + inserts("t7", 1, 30, 10) + "select @@rowcount\ngo\n", 0,
                   made + counts(30) + "\n1\n(1 row)\n", "", "30 | 465"});
  cases.push_back({"t9",
                   make("t9") + "create procedure p9 as select @@rowcount\ngo\n" +
                       inserts("t9", 1, 30, 10) + "exec p9\ngo\n",
                   0, made + "(0 rows processed)\n" + counts(30) + "\n1\n(1 row)\n", "",
                   "30 | 465"});
  cases.push_back({"t8", make("t8") + inserts("t8", 1, 1300, 1, 1100), 1, made + counts(1099),
                   "sybadmin: " + failing +
                       ": Msg 2627, Level 14: Attempt to insert duplicate "
                       "key row in object 't8' with a PRIMARY KEY or UNIQUE "
                       "constraint.\n",
                   "1099 | 604450"});
  for (const Case &c : cases) {
    zortest::ToolOutput r = sybadmin("run u1", "u1-pw", c.script);
    EXPECT_EQ(r.status, c.status) << c.table;
    EXPECT_EQ(r.out, c.out) << c.table;
    EXPECT_EQ(r.err, c.err) << c.table;
    r = sybadmin("run u1", "u1-pw", "select count(*), sum(a) from " + c.table + "\ngo\n");
    EXPECT_EQ(r.out, " | \n" + c.stored + "\n(1 row)\n") << c.table;
  }
}

} // namespace
