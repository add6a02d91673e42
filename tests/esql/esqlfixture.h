// A private data directory for each test: $INFORMIXDIR in a temporary
// directory, with the databases the test asks for.
#ifndef ZOR_ESQLFIXTURE_H
#define ZOR_ESQLFIXTURE_H

#include "admin.h"
#include "esql5.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

class EsqlTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/esqltestXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    setenv("INFORMIXDIR", home_.c_str(), 1);
    ASSERT_EQ(esql::initEngine(true, "7.31"), "");
  }
  void TearDown() override {
    esql::rollback_work();
    esql::close_database();
    std::filesystem::remove_all(home_);
  }
  // Makes a database and opens it.
  void use(const char *name, bool logging = true, bool ansi = false) {
    ASSERT_EQ(esql::createDatabase(name, logging, ansi), "");
    esql::database(name);
    ASSERT_EQ(sqlca.sqlcode, 0) << sqlca.sqlerrm;
  }
  void run(const char *sql) {
    esql::execute_immediate(sql);
    ASSERT_EQ(sqlca.sqlcode, 0) << sql << ": " << sqlca.sqlerrm;
  }
  std::string home_;
};

#endif
