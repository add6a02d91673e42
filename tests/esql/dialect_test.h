// A small database for the dialect tests and a reader of whole results.
#ifndef ZOR_DIALECT_TEST_H
#define ZOR_DIALECT_TEST_H

#include "esqlfixture.h"

#include <string>
#include <vector>

class DialectTest : public EsqlTest {
protected:
  // a: three rows; b: the match of a's first row only.
  void tables() {
    use("stores");
    run("create table a (k integer, x integer, name char(10), d date, n decimal(8,2), "
        "t datetime hour to second, ts datetime year to fraction(5))");
    run("insert into a values (1, 1, 'abc', '01/15/1996', 12.5, '10:20:30', '1996-01-15 "
        "10:20:30.12345')");
    run("insert into a values (2, 4, 'ABC', '12/31/1999', -3.25, '23:59:59', '1999-12-31 "
        "23:59:59.00000')");
    run("insert into a values (3, 9, 'a_c', '02/29/2000', 0, '00:00:00', '2000-02-29 "
        "00:00:00.00000')");
    run("create table b (k integer, v varchar(20))");
    run("insert into b values (1, 'one')");
  }
  // Every row of a query, its values as texts joined by '|' (NULL for a
  // null); sqlca.sqlcode of the first failure in code.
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
    int n = da ? da->sqld : 0;
    esql::declare("rc", "rq");
    esql::open("rc");
    std::vector<std::vector<char>> bufs(static_cast<size_t>(n), std::vector<char>(256));
    std::vector<int16_t> inds(static_cast<size_t>(n));
    std::vector<sqlvar_struct> vars(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
      vars[static_cast<size_t>(i)] = {CSTRINGTYPE, 256, bufs[static_cast<size_t>(i)].data(),
                                      &inds[static_cast<size_t>(i)], nullptr};
    for (int guard = 0; sqlca.sqlcode == 0 && guard < 1000; guard++) {
      esql::fetch_into("rc", vars.data(), n);
      if (sqlca.sqlcode != 0) break;
      std::string row;
      for (int i = 0; i < n; i++)
        row += (i ? "|" : "") + (inds[static_cast<size_t>(i)] < 0
                                     ? std::string("NULL")
                                     : std::string(bufs[static_cast<size_t>(i)].data()));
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
  // The first value of the first row.
  std::string one(const std::string &sql) {
    std::vector<std::string> r = rows(sql);
    return r.empty() ? "<no row>" : r[0];
  }
  // sqlca.sqlcode of a statement run at once.
  int code(const std::string &sql) {
    esql::execute_immediate(sql);
    return sqlca.sqlcode;
  }
};

#endif
