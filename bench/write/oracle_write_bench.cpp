// The Oracle write benchmark (run by hand).
//
//   oracle_write_bench [-rows=N] [-bulkrows=N] [-roads=arpxbcds] [-nopg]
//
// N rows (100 000 by default) of the benchmarks' 16-column table
// (bench_table.h), each road into a table of its own, a commit every 1,000
// rows:
//   a. through zorodbc-oracle (started as inetd starts it, over loopback):
//      the INSERT prepared once, then executed with one parameter set per
//      execution (a BindParam and an Execute request), and with arrays of
//      100 sets per execution; (p) with one set per execution, BindParam
//      and Execute sent together and their answers read after; also (a')
//      sent with one set by execute-direct each time, and the round trip of
//      a request the agent answers alone;
//   b. through the Oracle layer's own calls in this process: oparse once,
//      obndrn and oexec per row, autocommit off (ocof) and ocom; the
//      layer's calls take one row per execution, so no arrays;
//   c. oradmin sql running a script of plain INSERTs (autocommit on, as
//      the tool runs);
//   d. unless -nopg, PostgreSQL through libpq, each commit synced to disk
//      as the layers' are; d' the same with commits not waited for;
//   s. SQLite alone, the floor under the layer (write_bench.h).
// -bulkrows gives c and s's commit per row their own row count; -roads
// runs only the roads named (r: a's arrays alone, p: a pipelined, x: a's
// execute-direct).  Every table is read
// back through the layer and checked.  Prints rows per second of each
// road, processor time per row, and the ratios.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "../../tests/common/home_oracle.h"
#include "bench_sources.h"
#include "oci7.h"
#include "write_bench.h"

namespace zorbench {
namespace {

OraLda lda{};

std::string OraWhy(const char *step, const OraCda &c) {
  char text[256];
  oerhms(&lda, static_cast<int16_t>(c.rc), text, sizeof text);
  return std::string(step) + ": " + text;
}

bool Run(const std::string &sql, std::string &why) {
  OraCda c{};
  const bool ok = !oopen(&c, &lda, nullptr, -1, -1, nullptr, -1) &&
                  !oparse(&c, sql.c_str(), -1, 0, 2) && !oexec(&c);
  if (!ok) why = OraWhy(sql.substr(0, 40).c_str(), c);
  oclose(&c);
  return ok;
}

// The check's query, every value defined as a string.
bool Check(const std::string &table, TableCheck &t, std::string &why) {
  OraCda c{};
  char text[8][64];
  int16_t ind[8];
  bool ok = !oopen(&c, &lda, nullptr, -1, -1, nullptr, -1) &&
            !oparse(&c, CheckQuery(table).c_str(), -1, 0, 2);
  for (int k = 0; ok && k < 8; k++)
    ok = !odefin(&c, k + 1, reinterpret_cast<uint8_t *>(text[k]), sizeof text[k], ORA_EXT_STRING,
                 -1, &ind[k], nullptr, -1, -1, nullptr, nullptr);
  ok = ok && !oexec(&c) && !ofetch(&c);
  std::vector<std::string> texts;
  for (int k = 0; ok && k < 8; k++) texts.push_back(ind[k] == -1 ? "NULL" : text[k]);
  if (!ok) why = OraWhy("the check's query", c);
  oclose(&c);
  return ok && CheckFromTexts(texts, t);
}

// b: the INSERT parsed once, executed per row.  The layer's obndrn takes
// the value when called (not at oexec), so every row is bound again.
bool Layer(const std::string &table, int64_t rows, std::string &why) {
  OraCda c{};
  if (oopen(&c, &lda, nullptr, -1, -1, nullptr, -1) ||
      oparse(&c, InsertText(table, ':').c_str(), -1, 0, 2))
    return why = OraWhy("the INSERT's parse", c), oclose(&c), false;
  if (ocof(&lda)) return why = OraWhy("autocommit off", lda), oclose(&c), false;
  int32_t ints[5];
  uint8_t dates[2][7];
  int16_t ind[16] = {};
  RowSource src;
  RowTexts r;
  bool ok = true;
  for (int64_t key = 1; ok && key <= rows; key++) {
    src.Make(key);
    r.Make(src);
    int rc = 0;
    for (int k = 0; k < 16; k++) {
      ind[k] = r.null[k] ? -1 : 0;
      if (k < 5) {
        ints[k] = static_cast<int32_t>(src.typed.ints[k]);
        rc |= obndrn(&c, k + 1, reinterpret_cast<uint8_t *>(&ints[k]), 4, ORA_EXT_INTEGER, -1,
                     &ind[k], nullptr, -1, -1);
      } else if (k == 10 || k == 11) {
        OracleDate(src.typed.dates[k - 10], dates[k - 10]);
        rc |= obndrn(&c, k + 1, dates[k - 10], 7, ORA_EXT_DATE, -1, &ind[k], nullptr, -1, -1);
      } else {
        rc |= obndrn(&c, k + 1, reinterpret_cast<const uint8_t *>(r.text[k].c_str()), -1,
                     ORA_EXT_STRING, -1, &ind[k], nullptr, -1, -1);
      }
    }
    if (rc || oexec(&c)) {
      why = OraWhy(("row " + std::to_string(key)).c_str(), c);
      ok = false;
    } else if ((key % kCommitEvery == 0 || key == rows) && ocom(&lda)) {
      why = OraWhy("commit", lda);
      ok = false;
    }
  }
  oclose(&c);
  ocon(&lda);
  return ok;
}

int Main(const WriteOptions &o) {
  const zortest::HomeSpec names = BenchNames("bench-system-");
  zortest::OracleHome oracle(names);
  if (!oracle.ok()) {
    fprintf(stderr, "cannot make the database: %s\n", oracle.error().c_str());
    return 1;
  }
  const std::string &home = oracle.path();
  uint8_t hda[256] = {};
  const std::string password = AgentPassword();
  if (orlon(&lda, hda, "bench", -1, password.c_str(), -1, 0)) {
    fprintf(stderr, "cannot log on through the layer: %d\n", lda.rc);
    return 1;
  }

  WriteBackEnd be;
  be.agentName = "zorodbc-oracle";
  be.ddl = kOracleTable;
  be.run = Run;
  be.check = Check;
  be.layer1Name = "layer, oparse once, obndrn and oexec per row";
  be.layer1 = Layer;
  be.layerArrayNote = "none in the layer (no oexn: oexec runs one row of values)";
  be.bulkName = "oradmin sql, plain INSERTs (autocommit)";
  be.bulkDir = home;
  be.dateForm = "TO_DATE('%s', 'YYYY-MM-DD HH24:MI:SS')";
  be.after = ";\n";
  be.bulkCommand = std::string(ZOR_ORADMIN) + " sql bench -f";
  be.passwordVariable = "ORADMIN_PASSWORD";
  be.password = password;
  be.agent.path = ZOR_ORACLE_AGENT;
  be.agent.argv = {"zorodbc-oracle", "-output=" + home + "/agent-trace.txt"};
  be.agent.env = {"ORACLE_HOME=" + home, "PATH=/usr/bin:/bin"};
  be.database = be.user = "BENCH";
  const int status = RunWriteBench(o, be);
  ologof(&lda);
  return status;
}

} // namespace
} // namespace zorbench

int main(int argc, char **argv) {
  return zorbench::Main(zorbench::ParseWriteOptions(
      argc, argv, "oracle_write_bench",
      "Oracle agent zorodbc-oracle, the Oracle layer's own calls, oradmin"));
}
