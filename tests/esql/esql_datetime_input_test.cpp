// scratch
#include "esqlfixture.h"
#include "esqlint.h"
#include <cstdio>

namespace {
class DtIn : public EsqlTest {};
TEST_F(DtIn, Probe) {
  use("probe");
  run("create table t (k integer, d datetime year to day, y datetime year to year, s datetime year to second, dd date)");
  const char *stmts[] = {
    "insert into t (k, d) values (1, '2024')",
    "insert into t (k, d) values (2, 45000)",
    "insert into t (k, y) values (3, '2024')",
    "insert into t (k, y) values (4, 2024)",
    "insert into t (k, d) values (5, today)",
    "insert into t (k, dd) values (6, 45000)",
    "insert into t (k, d) select 7, dd from t where k = 6",
    "insert into t (k, s) values (8, '2024-01-02')",
    "update t set d = '1999' where k = 1",
    "insert into t (k, d) values (9, '2024-02-30')",
    "insert into t (k, d) values (10, '2024-01-02 10')",
    "insert into t (k, s) values (11, '2024-01-02 10:11:12.123')",
    "insert into t (k, y) values (12, 'x')",
  };
  for (const char *s : stmts) {
    esql::execute_immediate(s);
    std::printf("%s -> %d %s\n", s, sqlca.sqlcode, sqlca.sqlerrm);
  }
  for (auto &r : rows("select k, d, y, s, dd from t order by k")) std::printf("%s\n", r.c_str());
  int code;
  for (auto &r : rows("select k from t where d = '2024'", &code)) std::printf("w %s\n", r.c_str());
  std::printf("code %d\n", code);
  for (auto &r : rows("select k from t where d = 45000", &code)) std::printf("w %s\n", r.c_str());
  std::printf("code %d\n", code);
}
}
