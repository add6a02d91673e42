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
