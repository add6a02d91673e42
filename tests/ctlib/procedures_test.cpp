// Stored procedures of the Sybase layer: the fixture's group pr, procedure
// calls and EXEC, their result sequences, defaults and refusals, and the
// catalog rows that describe them.
#include "command_helpers.h"

#include <functional>

using namespace ctfix;

namespace {

using cmdtest::rpc;

// Short names for the result types that the expected sequences compare against.
const CS_INT Row = CS_ROW_RESULT, Done = CS_CMD_DONE, End = CS_END_RESULTS;

TEST(CtlibProcedures, CallsGiveRowsOutputStatusAndDefaults) {
  Session s;
  ASSERT_EQ(s.connect("u1", UserPassword), CS_SUCCEED);
  std::vector<std::string> rows;
  // pr;1: two row results, its OUTPUT parameter, its status.
  EXPECT_EQ(rpc(s.con(), "..pr;1", &rows,
                [](CS_COMMAND *cmd) {
                  cmdtest::intParam(cmd, "@region", 1);
                  // The OUTPUT parameter is set up by hand: CS_RETURN in status marks it as a
                  // return parameter, namelen 6 is the length of @count, and the value is a
                  // four-byte CS_INT zero with indicator 0.
                  CS_DATAFMT f{};
                  std::snprintf(f.name, sizeof f.name, "@count");
                  f.namelen = 6;
                  f.datatype = CS_INT_TYPE;
                  f.status = CS_RETURN;
                  CS_INT zero = 0;
                  ct_param(cmd, &f, &zero, 4, 0);
                }),
            (std::vector<CS_INT>{Row, Done, Row, Done, CS_PARAM_RESULT, Done, CS_STATUS_RESULT,
                                 Done, End}));
  // The rows of the row results come first, then the OUTPUT value and the return status, each as
  // its own entry.
  EXPECT_EQ(rows,
            (std::vector<std::string>{"1|Smith", "2|Jones", "10|99.95", "param 1", "status 3"}));

  // One call per case: the name as sent, how its parameters are set (nullptr sends none), and
  // every row it must give.
  struct Case {
    const char *name;
    std::function<void(CS_COMMAND *)> params;
    std::vector<std::string> rows;
  };
  // The names differ only in qualification: bare, database and owner, owner only, and empty
  // database and owner. The ..pr;1 case gives the same rows as the named call above, so unnamed
  // values bind by position.
  const Case cases[] = {
      {"pr;2", nullptr, {"Jones", "status 0"}}, // the default
      {"sales.dbo.pr;2",
       [](CS_COMMAND *c) { cmdtest::intParam(c, "@id", 1); },
       {"Smith", "status 0"}},
      {".dbo.pr;2", [](CS_COMMAND *c) { cmdtest::intParam(c, nullptr, 1); }, {"Smith", "status 0"}},
      {"..pr;1",
       [](CS_COMMAND *c) {
         cmdtest::intParam(c, nullptr, 1);
         cmdtest::textParam(c, nullptr, "Jones");
       },
       {"1|Smith", "2|Jones", "10|99.95", "param 1", "status 3"}},
      {"pr;1",
       [](CS_COMMAND *c) {
         cmdtest::intParam(c, "@region", 2);
         // @name is sent as a null CS_CHAR value with indicator -1; with region 2 the call gives
         // no rows, only the OUTPUT value 0 and status 3.
         cmdtest::param(c, "@name", CS_CHAR_TYPE, nullptr, CS_UNUSED, -1);
       },
       {"param 0", "status 3"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rows.clear();
    Messages().clear();
    // Only the last type and the rows are checked, since the number of results differs by case.
    std::vector<CS_INT> types = rpc(s.con(), c.name, &rows, c.params);
    EXPECT_EQ(types.back(), End);
    EXPECT_EQ(rows, c.rows);
    EXPECT_TRUE(Messages().empty());
  }
}

// Each refusal gives CS_CMD_FAIL then CS_END_RESULTS with a server message: 2812 for a name, group
// number or database where the procedure is not found, 201 for a parameter left out, 8145 for a
// name pr;2 lacks, and 8144 for a second positional value to pr;2.
TEST(CtlibProcedures, RefusalsAndCancel) {
  Session s;
  ASSERT_EQ(s.connect("u1", UserPassword), CS_SUCCEED);
  struct Case {
    const char *name;
    std::function<void(CS_COMMAND *)> params;
    int number;
  };
  const Case cases[] = {
      {"nosuch", nullptr, 2812},
      {"pr;7", nullptr, 2812},
      {"test.dbo.pr;1", nullptr, 2812},
      {"pr;1", nullptr, 201}, // @region has no default
      {"pr;2", [](CS_COMMAND *c) { cmdtest::intParam(c, "@nosuch", 1); }, 8145},
      {"pr;2",
       [](CS_COMMAND *c) {
         cmdtest::intParam(c, nullptr, 1);
         cmdtest::intParam(c, nullptr, 2);
       },
       8144},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Messages().clear();
    EXPECT_EQ(rpc(s.con(), c.name, nullptr, c.params), (std::vector<CS_INT>{CS_CMD_FAIL, End}));
    EXPECT_TRUE(cmdtest::hasServerMessage(c.number));
  }
  // CANCEL CURRENT moves on to the next result.
  CS_COMMAND *cmd;
  ASSERT_EQ(ct_cmd_alloc(s.con(), &cmd), CS_SUCCEED);
  // Sent directly rather than through rpc, so each row result can be cancelled as it arrives.
  ct_command(cmd, CS_RPC_CMD, const_cast<char *>("pr;1"), CS_NULLTERM, CS_UNUSED);
  cmdtest::intParam(cmd, "@region", 1);
  ct_send(cmd);
  std::vector<CS_INT> types;
  CS_INT type;
  while (ct_results(cmd, &type) == CS_SUCCEED) {
    types.push_back(type);
    // Cancelling discards the current row result unfetched; later results still arrive.
    // CS_END_RESULTS is absent from the expected list because ct_results returns it instead of
    // CS_SUCCEED, which ends the loop.
    if (type == Row) ct_cancel(nullptr, cmd, CS_CANCEL_CURRENT);
  }
  EXPECT_EQ(types, (std::vector<CS_INT>{Row, Done, Row, Done, CS_PARAM_RESULT, Done,
                                        CS_STATUS_RESULT, Done}));
  ct_cmd_drop(cmd);
}

TEST(CtlibProcedures, ExecInABatchGivesTheSameResults) {
  Session s;
  ASSERT_EQ(s.connect("u1", UserPassword), CS_SUCCEED);
  std::vector<std::string> rows;
  // pr;1 with region 2 still gives its two row results, but they hold no rows, so between the two
  // selects only pr;2 adds a row.
  EXPECT_EQ(s.run("select 1\nexec pr;2 @id = 1\nexecute pr;1 2, 'Jones'\nselect 2", &rows),
            (std::vector<CS_INT>{Row, Done, Row, Done, CS_STATUS_RESULT, Done, Row, Done, Row, Done,
                                 CS_PARAM_RESULT, Done, CS_STATUS_RESULT, Done, Row, Done, End}));
  EXPECT_EQ(rows, (std::vector<std::string>{"1", "Smith", "2"})); // the run reads row results only
  Messages().clear();
  rows.clear();
  // A missing procedure ends its statement; the batch goes on.
  EXPECT_EQ(s.run("exec nosuch select 2", &rows),
            (std::vector<CS_INT>{CS_CMD_FAIL, Row, Done, End}));
  EXPECT_TRUE(cmdtest::hasServerMessage(2812));
  EXPECT_EQ(rows, std::vector<std::string>{"2"});
}

// Checks the catalog as the agent queries it, which create procedure bodies are refused, lookup in
// sybsystemprocs from another database, and drop.
TEST(CtlibProcedures, CreateDropAndTheCatalog) {
  Session s;
  ASSERT_EQ(s.connect("sa", SaPassword), CS_SUCCEED);
  s.run("use sales");
  // Existence and parameters as the agent asks for them.
  auto exists = [&](const char *name, int number) {
    std::string q =
        std::string(
            "SELECT ob.id FROM sysobjects ob, sysprocedures pr WHERE ob.type='P' AND ob.name='") +
        name + "' AND pr.id=ob.id AND pr.number = " + std::to_string(number);
    // The query is doubled with UNION ALL, and only its second half gets the sybsystemprocs..
    // prefix, so one query searches both the current database and sybsystemprocs. Each find starts
    // after UNION ALL so the first half stays unqualified.
    q += " UNION ALL " + q;
    size_t at = q.find("sysobjects", q.find("UNION ALL"));
    q.insert(at, "sybsystemprocs..");
    at = q.find("sysprocedures", q.find("UNION ALL"));
    q.insert(at, "sybsystemprocs..");
    return cmdtest::query(s.con(), q);
  };
  // Each existing group number finds exactly one row; a number with no group finds none.
  EXPECT_EQ(exists("pr", 1).size(), 1u);
  EXPECT_EQ(exists("pr", 2).size(), 1u);
  EXPECT_EQ(exists("pr", 1), exists("pr", 2)); // one object, two groups
  EXPECT_TRUE(exists("pr", 3).empty());
  auto params = [&](const char *name, int number) {
    std::string q = std::string("SELECT name, usertype FROM syscolumns WHERE id = ( SELECT id FROM "
                                "sysobjects WHERE type='P' AND name = '") +
                    name + "' ) AND number = " + std::to_string(number);
    return cmdtest::query(s.con(), q);
  };
  // Parameters are kept apart by group number: group 1 lists its three, group 2 only @id.
  EXPECT_EQ(params("pr", 1), (std::vector<std::string>{"@region|7", "@name|2", "@count|7"}));
  EXPECT_EQ(params("pr", 2), (std::vector<std::string>{"@id|7"}));

  // Bodies the layer cannot run are refused whole.
  for (const char *text :
       {"create procedure l2bad as declare @x nosuchtype select 1",
        "create procedure l2bad as if 1 = 1 begin select 1",
        "create procedure l2bad as while 1 = 1 create table l2x(a int)",
        "create procedure l2bad as if (select nosuchcolumn from customers) = 1 return",
        "create procedure l2bad as break", "create procedure l2bad as select 1 else select 2",
        "create procedure l2bad as create table l2x(a int)",
        "create procedure l2bad as select * from nosuchtable",
        "create procedure l2bad @a nosuchtype as select 1", "create procedure pr;1 as select 1",
        "create procedure customers as select 1"}) {
    SCOPED_TRACE(text);
    Messages().clear();
    // Only the first result is checked: a refused create gives CS_CMD_FAIL and at least one
    // message, whatever the reason.
    EXPECT_EQ(s.run(text).front(), CS_CMD_FAIL);
    EXPECT_FALSE(Messages().empty());
  }
  // No l2bad row in sysobjects shows that none of the failing creates left an object behind.
  EXPECT_EQ(cmdtest::query(s.con(), "select count(*) from sysobjects where name = 'l2bad'"),
            std::vector<std::string>{"0"});
  // A procedure of sybsystemprocs is found from every database.
  Messages().clear();
  // Two statements give two success and done pairs; on failure the last message text is printed to
  // show why.
  EXPECT_EQ(s.run("use sybsystemprocs\ncreate procedure sp_l2where as select db_name()"),
            (std::vector<CS_INT>{CS_CMD_SUCCEED, Done, CS_CMD_SUCCEED, Done, End}))
      << (Messages().empty() ? "" : Messages().back().text);
  s.run("use sales");
  std::vector<std::string> rows;
  // Called from sales with no database in the name, the procedure is found in sybsystemprocs, and
  // db_name() inside it reports the caller's database.
  EXPECT_EQ(rpc(s.con(), "sp_l2where", &rows).back(), End);
  EXPECT_EQ(rows, (std::vector<std::string>{"sales", "status 0"}));
  // Dropped, it is gone from the catalog and from calls.
  EXPECT_EQ(s.run("create procedure l2gone @a int as select @a + 1").front(), CS_CMD_SUCCEED);
  rows.clear();
  // The positional 41 binds to @a, so the body selects 42.
  rpc(s.con(), "l2gone", &rows, [](CS_COMMAND *c) { cmdtest::intParam(c, nullptr, 41); });
  EXPECT_EQ(rows, (std::vector<std::string>{"42", "status 0"}));
  EXPECT_EQ(s.run("drop procedure l2gone").front(), CS_CMD_SUCCEED);
  EXPECT_TRUE(exists("l2gone", 1).empty());
  // After the drop, both a call and a second drop fail.
  EXPECT_EQ(rpc(s.con(), "l2gone", nullptr).front(), CS_CMD_FAIL);
  EXPECT_EQ(s.run("drop procedure l2gone").front(), CS_CMD_FAIL);
}

} // namespace
