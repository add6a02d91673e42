// A server for the Sybase layer's tests and the agents' tests built on it.
//
// ServerFixture makes, in a temporary directory named by $SYBASE, the server
// "TESTSRV" with the logins sa, u1 and joe (default database sales) and the
// databases sales and test, with tables of every Sybase type, a two-column
// primary key, an index, a foreign key and a view, all granted to public,
// as are CREATE TABLE, VIEW and PROCEDURE in sales.
// Session connects through the calls and records every message the
// callbacks receive.
#ifndef ZOR_CTLIB_FIXTURE_H
#define ZOR_CTLIB_FIXTURE_H

#include "../common/home_sybase.h"
#include "ctlib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ctfix {

constexpr const char *Server = "TESTSRV";
constexpr const char *SaPassword = "sa-secret";
constexpr const char *UserPassword = "u1-secret";
constexpr const char *JoePassword = "joe-secret";

struct Message {
  bool server;
  int number; // whole
  int severity;
  std::string text;
};

// Messages of the callbacks, in order, for the session being tested.
inline std::vector<Message> &Messages() {
  static std::vector<Message> m;
  return m;
}

extern "C" inline CS_RETCODE recordClient(CS_CONTEXT *, CS_CONNECTION *, CS_CLIENTMSG *m) {
  Messages().push_back({false, m->msgnumber, m->severity, m->msgstring});
  return CS_SUCCEED;
}

extern "C" inline CS_RETCODE recordServer(CS_CONTEXT *, CS_CONNECTION *, CS_SERVERMSG *m) {
  Messages().push_back({true, m->msgnumber, m->severity, m->text});
  return CS_SUCCEED;
}

// A connection with its context.
// Binds every column of the current row result as text and fetches its
// rows into rows ("NULL" for null), columns joined by '|'.
inline void fetchRowTexts(CS_COMMAND *cmd, std::vector<std::string> *rows) {
  CS_INT ncols = 0;
  ct_res_info(cmd, CS_NUMDATA, &ncols, CS_UNUSED, nullptr);
  std::vector<std::vector<char>> bufs(static_cast<size_t>(ncols), std::vector<char>(1024));
  std::vector<CS_SMALLINT> ind(static_cast<size_t>(ncols));
  std::vector<CS_INT> len(static_cast<size_t>(ncols));
  for (CS_INT i = 0; i < ncols; i++) {
    CS_DATAFMT f{};
    f.datatype = CS_CHAR_TYPE;
    f.format = CS_FMT_NULLTERM;
    f.maxlength = 1024;
    f.count = 1;
    ct_bind(cmd, i + 1, &f, bufs[i].data(), &len[i], &ind[i]);
  }
  while (ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) {
    std::string row;
    for (CS_INT i = 0; i < ncols; i++) {
      if (i) row += '|';
      row += ind[i] == -1 ? "NULL" : bufs[i].data();
    }
    if (rows) rows->push_back(row);
  }
}

class Session {
public:
  Session() {
    EXPECT_EQ(cs_ctx_alloc(CS_VERSION_100, &ctx_), CS_SUCCEED);
    EXPECT_EQ(ct_init(ctx_, CS_VERSION_100), CS_SUCCEED);
    ct_callback(ctx_, nullptr, CS_SET, CS_CLIENTMSG_CB, reinterpret_cast<CS_VOID *>(recordClient));
    ct_callback(ctx_, nullptr, CS_SET, CS_SERVERMSG_CB, reinterpret_cast<CS_VOID *>(recordServer));
    EXPECT_EQ(ct_con_alloc(ctx_, &con_), CS_SUCCEED);
  }
  ~Session() {
    if (connected_) ct_close(con_, CS_UNUSED);
    ct_con_drop(con_);
    ct_exit(ctx_, CS_UNUSED);
    cs_ctx_drop(ctx_);
  }
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  CS_RETCODE connect(const char *user, const char *password, const char *server = Server) {
    Messages().clear();
    ct_con_props(con_, CS_SET, CS_USERNAME, const_cast<char *>(user), CS_NULLTERM, nullptr);
    ct_con_props(con_, CS_SET, CS_PASSWORD, const_cast<char *>(password), CS_NULLTERM, nullptr);
    CS_RETCODE rc = ct_connect(con_, const_cast<char *>(server), server ? CS_NULLTERM : 0);
    connected_ = rc == CS_SUCCEED;
    return rc;
  }

  // Runs a batch and reads every result; the rows of each row result as
  // texts ("NULL" for null), columns joined by '|'. Returns the result
  // types seen.
  std::vector<CS_INT> run(const std::string &sql, std::vector<std::string> *rows = nullptr) {
    std::vector<CS_INT> types;
    CS_COMMAND *cmd = nullptr;
    if (ct_cmd_alloc(con_, &cmd) != CS_SUCCEED) return types;
    ct_command(cmd, CS_LANG_CMD, const_cast<char *>(sql.c_str()), CS_NULLTERM, CS_UNUSED);
    ct_send(cmd);
    CS_INT type;
    CS_RETCODE rc;
    while ((rc = ct_results(cmd, &type)) == CS_SUCCEED) {
      types.push_back(type);
      if (type != CS_ROW_RESULT) continue;
      fetchRowTexts(cmd, rows);
    }
    types.push_back(rc);
    ct_cmd_drop(cmd);
    return types;
  }

  CS_CONTEXT *ctx() { return ctx_; }
  CS_CONNECTION *con() { return con_; }

private:
  CS_CONTEXT *ctx_ = nullptr;
  CS_CONNECTION *con_ = nullptr;
  bool connected_ = false;
};

// The tables of the fixture, made by sa in sales.
constexpr const char *SalesTables =
    "create table alltypes(c_char char(10), c_varchar varchar(30), c_nchar nchar(5),"
    " c_binary binary(4), c_varbinary varbinary(8), c_tinyint tinyint, c_smallint smallint,"
    " c_int int, c_float float, c_real real, c_numeric numeric(10,2), c_decimal decimal(8,3),"
    " c_money money, c_smallmoney smallmoney, c_datetime datetime, c_smalldatetime smalldatetime,"
    " c_bit bit NOT NULL, c_text text, c_image image, c_sysname sysname);\n"
    "insert into alltypes values('abc', 'hello', 'xy', x'01020304', x'0a0b', 200, -300, 70000,"
    " 2.5, 1.25, 12.5, 1.125, 3.1416, 2.5, '1998-07-04 00:05:09.123', '1998-07-04 13:30:00.000',"
    " 1, 'long text', x'ff00', 'name1');\n"
    "insert into alltypes(c_bit) values(0);\n"
    "create table customers(region int NOT NULL, id int NOT NULL, name varchar(30) NOT NULL,"
    " PRIMARY KEY(region, id));\n"
    "create index customers_name on customers(name);\n"
    "create table orders(ordno int NOT NULL PRIMARY KEY, region int NOT NULL, cust int NOT NULL,"
    " amount numeric(10,2), odate datetime,"
    " FOREIGN KEY(region, cust) REFERENCES customers(region, id));\n"
    "insert into customers values(1, 1, 'Smith');\n"
    "insert into customers values(1, 2, 'Jones');\n"
    "insert into orders values(10, 1, 1, 99.95, '2001-02-03 00:00:00.000');\n"
    "create view bigorders as select ordno, amount from orders where amount > 50;\n";

// The procedure group pr of sales, each made by a batch of its own: pr;1
// gives two row results, an OUTPUT parameter and a return status; pr;2
// takes a parameter with a default.
constexpr const char *SalesProcedures[] = {
    "create procedure pr;1 @region int, @name varchar(30) = 'Smith', @count int output as\n"
    "select id, name from customers where region = @region order by id\n"
    "select ordno, amount from orders where region = @region\n"
    "select @count = count(*) from customers where region = @region and name = @name\n"
    "return 3\n",
    "create procedure pr;2 @id int = 2 as\n"
    "select name from customers where id = @id\n",
};

// What every user of sales may do with dbo's tables, view and procedures,
// and the objects it may make there.
constexpr const char *SalesGrants = "grant all on alltypes to public\n"
                                    "grant all on customers to public\n"
                                    "grant all on orders to public\n"
                                    "grant all on bigorders to public\n"
                                    "grant execute on pr to public\n"
                                    "grant create table, create view, create procedure to public\n";

// Makes the server once per test program, in a temporary directory.
class ServerFixture : public ::testing::Environment {
public:
  void SetUp() override {
    zortest::HomeSpec names;
    names.server = Server;
    names.adminPassword = SaPassword;
    names.database = "sales";
    names.user = "u1";
    names.password = UserPassword;
    home_ = std::make_unique<zortest::SybaseHome>(names);
    ASSERT_EQ(home_->error(), "");
    std::string srv = home_->ServerDir();
    ASSERT_TRUE(syb::createDatabase(srv, "test").ok());
    ASSERT_TRUE(syb::addLogin(srv, "joe", JoePassword, "sales").ok());
    ASSERT_TRUE(syb::addUser(srv, "sales", "joe").ok());
    Session sa;
    ASSERT_EQ(sa.connect("sa", SaPassword), CS_SUCCEED);
    // Columns created without NULL or NOT NULL take NULL in both
    // databases, so that the tests' tables may hold NULL.
    std::vector<CS_INT> types =
        sa.run(std::string("sp_dboption sales, \"allow nulls by default\", true\n"
                           "sp_dboption test, \"allow nulls by default\", true\n"
                           "use sales\n") +
               SalesTables);
    ASSERT_FALSE(types.empty());
    ASSERT_EQ(types.back(), CS_END_RESULTS);
    for (CS_INT t : types)
      ASSERT_NE(t, CS_CMD_FAIL) << (Messages().empty() ? "" : Messages().back().text);
    for (const char *proc : SalesProcedures) {
      types = sa.run(proc);
      ASSERT_EQ(types.front(), CS_CMD_SUCCEED)
          << (Messages().empty() ? "" : Messages().back().text);
    }
    types = sa.run(SalesGrants);
    for (CS_INT t : types)
      ASSERT_NE(t, CS_CMD_FAIL) << (Messages().empty() ? "" : Messages().back().text);
  }
  void TearDown() override { home_.reset(); }

private:
  std::unique_ptr<zortest::SybaseHome> home_;
};

} // namespace ctfix

#endif
