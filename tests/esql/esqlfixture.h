// A private data directory for each test: $INFORMIXDIR in a temporary
// directory, with the databases the test asks for.
#ifndef ZOR_ESQLFIXTURE_H
#define ZOR_ESQLFIXTURE_H

#include "../common/home_informix.h"
#include "esql5.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class EsqlTest : public ::testing::Test {
protected:
  void SetUp() override {
    zortest::HomeSpec engine;
    engine.database = ""; // the test makes the ones it asks for
    engine_ = std::make_unique<zortest::InformixHome>(engine);
    home_ = engine_->path();
    ASSERT_EQ(engine_->error(), "");
  }
  void TearDown() override {
    esql::rollback_work();
    esql::close_database();
    engine_.reset();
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
  // Every row of a query, its values as texts joined by '|' (NULL for a
  // null); the first failure's sqlcode in code (else a test failure).
  std::vector<std::string> rows(const std::string &sql, int *code = nullptr) {
    std::vector<std::string> out;
    if (code) *code = 0;
    esql::prepare("rq", sql);
    if (sqlca.sqlcode != 0) {
      if (code)
        *code = sqlca.sqlcode;
      else
        ADD_FAILURE() << sql << ": " << sqlca.sqlcode << " " << sqlca.sqlerrm;
      return out;
    }
    sqlda *da = nullptr;
    esql::describe("rq", &da);
    size_t n = da ? static_cast<size_t>(da->sqld) : 0;
    esql::declare("rc", "rq");
    esql::open("rc");
    std::vector<std::vector<char>> bufs(n, std::vector<char>(300));
    std::vector<int16_t> inds(n);
    std::vector<sqlvar_struct> vars(n);
    for (size_t i = 0; i < n; i++) vars[i] = {CSTRINGTYPE, 300, bufs[i].data(), &inds[i], nullptr};
    for (int guard = 0; sqlca.sqlcode == 0 && guard < 1000; guard++) {
      esql::fetch_into("rc", vars.data(), static_cast<int>(n));
      if (sqlca.sqlcode != 0) break;
      std::string row;
      for (size_t i = 0; i < n; i++)
        row += (i ? "|" : "") + (inds[i] < 0 ? std::string("NULL") : std::string(bufs[i].data()));
      out.push_back(row);
    }
    int last = sqlca.sqlcode;
    if (code)
      *code = last == 100 ? 0 : last;
    else if (last != 100)
      ADD_FAILURE() << sql << ": " << last << " " << sqlca.sqlerrm;
    esql::close("rc");
    esql::free("rc");
    esql::free("rq");
    return out;
  }
  std::unique_ptr<zortest::InformixHome> engine_;
  std::string home_;
};

#endif
