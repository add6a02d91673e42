// Changes to a database file made past its client layer, whose triggers
// hold values to their columns: for tests of values the layer itself
// refuses to store.
#ifndef ZOR_TEST_PAST_LAYER_H
#define ZOR_TEST_PAST_LAYER_H

#include <sqlite3.h>

#include <string>
#include <vector>

namespace zortest {

// Drops the triggers of table in the database file, then runs sql there:
// the rows sql changed, or -1 when a step fails.
inline int ChangePastTheLayer(const std::string &file, const std::string &table,
                              const std::string &sql) {
  sqlite3 *db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  std::vector<std::string> triggers;
  char *quoted = sqlite3_mprintf(
      "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = %Q", table.c_str());
  int rc = sqlite3_exec(
      db, quoted,
      [](void *out, int, char **values, char **) {
        static_cast<std::vector<std::string> *>(out)->push_back(values[0]);
        return 0;
      },
      &triggers, nullptr);
  sqlite3_free(quoted);
  for (const std::string &t : triggers)
    if (rc == SQLITE_OK)
      rc = sqlite3_exec(db, ("DROP TRIGGER \"" + t + "\"").c_str(), nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  const int changed = rc == SQLITE_OK ? sqlite3_changes(db) : -1;
  sqlite3_close(db);
  return changed;
}

} // namespace zortest

#endif
