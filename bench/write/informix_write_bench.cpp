// The Informix write benchmark (run by hand, as root: the agent logs in the
// test fixture's account).
//
//   informix_write_bench [-rows=N] [-bulkrows=N] [-roads=arpxbcds] [-nopg]
//
// N rows (100 000 by default) of the benchmarks' 16-column table
// (bench_table.h) in a logged database, each road into a table of its own,
// a commit every 1,000 rows:
//   a. through zorodbc (started as inetd starts it, over loopback): the
//      INSERT prepared once, then executed with one parameter set per
//      execution (a BindParam and an Execute request), and with arrays of
//      100 sets per execution; (p) with one set per execution, BindParam
//      and Execute sent together and their answers read after; also (a')
//      sent with one set by execute-direct each time, and the round trip of
//      a request the agent answers alone;
//   b. through the Informix layer's own calls in this process: PREPARE
//      once, EXECUTE USING DESCRIPTOR per row inside BEGIN WORK / COMMIT
//      WORK; the layer has no insert cursor, so no arrays;
//   c. ifxadmin sql running a script of plain INSERTs (each its own
//      transaction, as in a logged database without BEGIN WORK);
//   d. unless -nopg, PostgreSQL through libpq, each commit synced to disk
//      as the layers' are; d' the same with commits not waited for;
//   s. SQLite alone, the floor under the layer (write_bench.h).
// -bulkrows gives c and s's commit per row their own row count; -roads
// runs only the roads named (r: a's arrays alone, p: a pipelined, x: a's execute-direct).  Every
// table is read back through the layer and checked.  Prints rows per second of each road, processor
// time per row, and the ratios.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "../../tests/common/home_informix.h"
#include "esql5.h"
#include "ifx_fixture.h"
#include "write_bench.h"

namespace zorbench {
namespace {

bool Run(const std::string &sql, std::string &why) {
  esql::execute_immediate(sql);
  if (sqlca.sqlcode != 0) why = std::to_string(sqlca.sqlcode) + " " + sqlca.sqlerrm;
  return sqlca.sqlcode == 0;
}

// The check's query, every value fetched as text.
bool Check(const std::string &table, TableCheck &t, std::string &why) {
  esql::prepare("chk", CheckQuery(table));
  sqlda *d = nullptr;
  esql::describe("chk", &d);
  if (sqlca.sqlcode != 0 || d == nullptr || d->sqld != 8)
    return why = "the check's query: " + std::to_string(sqlca.sqlcode), false;
  char text[8][64];
  int16_t ind[8];
  for (int k = 0; k < 8; k++) {
    sqlvar_struct &v = d->sqlvar[k];
    v.sqltype = CSTRINGTYPE, v.sqllen = sizeof text[k], v.sqldata = text[k], v.sqlind = &ind[k];
  }
  esql::declare("chkc", "chk");
  esql::open("chkc");
  esql::fetch_using("chkc", d);
  std::vector<std::string> texts;
  if (sqlca.sqlcode == 0)
    for (int k = 0; k < 8; k++) texts.push_back(ind[k] == -1 ? "NULL" : text[k]);
  esql::close("chkc");
  esql::free("chk");
  if (!CheckFromTexts(texts, t)) return why = "the check's query gave no row", false;
  return true;
}

// b: PREPARE once, EXECUTE USING DESCRIPTOR per row; integers as C
// integers, the other values as strings.
bool Layer(const std::string &table, int64_t rows, std::string &why) {
  esql::prepare("wins", InsertText(table, '?'));
  if (sqlca.sqlcode != 0) return why = "prepare: " + std::to_string(sqlca.sqlcode), false;
  RowSource src;
  RowTexts r;
  int32_t ints[5];
  int16_t shorts[5];
  int16_t nullInd = -1;
  sqlvar_struct v[16] = {};
  sqlda d{16, v};
  esql::begin_work();
  for (int64_t key = 1; key <= rows; key++) {
    src.Make(key);
    r.Make(src);
    for (int k = 0; k < 16; k++) {
      v[k].sqlind = nullptr;
      if (k == 2 || k == 3) {
        shorts[k] = static_cast<int16_t>(src.typed.ints[k]);
        v[k].sqltype = CSHORTTYPE, v[k].sqllen = 2;
        v[k].sqldata = reinterpret_cast<char *>(&shorts[k]);
      } else if (k < 5) {
        ints[k] = static_cast<int32_t>(src.typed.ints[k]);
        v[k].sqltype = CLONGTYPE, v[k].sqllen = 4;
        v[k].sqldata = reinterpret_cast<char *>(&ints[k]);
      } else {
        v[k].sqltype = CSTRINGTYPE;
        v[k].sqllen = static_cast<int16_t>(r.text[k].size() + 1);
        v[k].sqldata = r.null[k] ? nullptr : r.text[k].data();
        if (r.null[k]) v[k].sqlind = &nullInd;
      }
    }
    esql::execute("wins", &d);
    if (sqlca.sqlcode != 0)
      return why = "row " + std::to_string(key) + ": " + std::to_string(sqlca.sqlcode), false;
    if (key % kCommitEvery == 0 || key == rows) {
      esql::commit_work();
      if (sqlca.sqlcode != 0) return why = "commit: " + std::to_string(sqlca.sqlcode), false;
      if (key < rows) esql::begin_work();
    }
  }
  esql::free("wins");
  return true;
}

int Main(const WriteOptions &o) {
  std::string why;
  const ifxtest::RootAccounts *accounts = ifxtest::Accounts(&why);
  if (accounts == nullptr) {
    fprintf(stderr, "informix_write_bench: the fixture accounts are needed: %s\n", why.c_str());
    return 1;
  }
  zortest::HomeSpec names;
  names.database = "bench";
  zortest::InformixHome informix(names);
  if (!informix.ok()) {
    fprintf(stderr, "informix_write_bench: cannot make the database: %s\n",
            informix.error().c_str());
    return 1;
  }
  const std::string &dataDir = informix.path();
  esql::database("bench");
  if (sqlca.sqlcode != 0) {
    fprintf(stderr, "informix_write_bench: cannot open the database: %d\n", sqlca.sqlcode);
    return 1;
  }

  WriteBackEnd be;
  be.agentName = "zorodbc";
  be.ddl = kInformixTable;
  be.run = Run;
  be.check = Check;
  be.layer1Name = "layer, PREPARE once, EXECUTE USING DESCRIPTOR per row";
  be.layer1 = Layer;
  be.layerArrayNote = "none in the layer (no insert cursor)";
  be.bulkName = "ifxadmin sql, plain INSERTs";
  be.bulkDir = dataDir;
  be.after = ";\n";
  be.bulkCommand = std::string(ZOR_IFXADMIN) + " sql bench -f";
  be.agent.path = INFORMIX_TEST_AGENT;
  be.agent.argv = {"zorodbc"};
  be.agent.env = {"INFORMIXDIR=" + dataDir, "PATH=/usr/bin:/bin"};
  be.database = "bench";
  be.user = accounts->user.name;
  be.password = accounts->user.password;
  // The agent runs as the fixture's account: the data is its to use.
  be.beforeAgent = [&dataDir] {
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dataDir))
      chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    chmod(dataDir.c_str(), 0777);
    if (FILE *console = fopen(INFORMIX_TEST_CONSOLE, "a")) fclose(console);
  };
  const int status = RunWriteBench(o, be);
  esql::close_database();
  return status;
}

} // namespace
} // namespace zorbench

int main(int argc, char **argv) {
  return zorbench::Main(zorbench::ParseWriteOptions(
      argc, argv, "informix_write_bench",
      "Informix agent zorodbc (run as root), the Informix layer's own calls, ifxadmin"));
}
