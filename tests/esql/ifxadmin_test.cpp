// The administrator's tool: engine settings, databases, statements.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../common/tool_run.h"

namespace {

using Result = zortest::ToolResult;

// Runs the tool with args (a shell word list) under INFORMIXDIR=home.
Result ifxadmin(const std::string &home, const std::string &args) {
  return zortest::RunTool("INFORMIXDIR='" + home + "' " IFXADMIN " " + args);
}

class Ifxadmin : public ::testing::Test {
protected:
  void SetUp() override {
    alarm(100);
    char t[] = "/tmp/ifxadminXXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    home_ = t;
  }
  void TearDown() override {
    std::filesystem::remove_all(home_);
    alarm(0);
  }
  std::string home_;
};

TEST_F(Ifxadmin, InitCreateListAndRunStatements) {
  EXPECT_EQ(ifxadmin(home_, "init OL 7.31").status, 0);
  EXPECT_NE(ifxadmin(home_, "init XX 7.31").status, 0);
  EXPECT_NE(ifxadmin(home_, "init SE 123456789").status, 0);
  EXPECT_EQ(ifxadmin(home_, "create sales --log").status, 0);
  EXPECT_EQ(ifxadmin(home_, "create plain").status, 0);
  EXPECT_NE(ifxadmin(home_, "create sales").status, 0);
  EXPECT_NE(ifxadmin(home_, "create ../out").status, 0);
  EXPECT_FALSE(std::filesystem::exists(home_ + "/out"));
  Result list = ifxadmin(home_, "list");
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "plain\nsales\n");

  Result r = ifxadmin(home_, "sql sales \"create table t (a integer, b char(5))\" "
                             "\"insert into t values (1, 'x')\" \"select a, b from t\"");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "a\tb\n1\tx\n");

  // A script stops at its first failure.
  // A ';' in a comment ends nothing.
  std::ofstream(home_ + "/s.sql") << "-- rows; the second fails\n"
                                     "insert into t values (2, 'y; z');\n"
                                     "insert into nosuch values (3);\n"
                                     "insert into t values (4, 'w');\n";
  r = ifxadmin(home_, "sql sales -f " + home_ + "/s.sql");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("-206"), std::string::npos) << r.out;
  r = ifxadmin(home_, "sql sales \"select b from t order by b\"");
  EXPECT_EQ(r.out, "b\nx\ny; z\n");

  r = ifxadmin(home_, "sql ../sales \"select 1\"");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("-329"), std::string::npos) << r.out;
  EXPECT_NE(ifxadmin(home_, "frobnicate").status, 0);
}

} // namespace
