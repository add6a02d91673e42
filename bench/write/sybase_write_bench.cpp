// The Sybase write benchmark (run by hand).
//
//   sybase_write_bench [-rows=N] [-bulkrows=N] [-roads=arpxbcds] [-nopg]
//
// N rows (100 000 by default) of the benchmarks' 16-column table
// (bench_table.h), each road into a table of its own, a commit every 1,000
// rows:
//   a. through zorodbc-sybase (started as inetd starts it, over loopback):
//      the INSERT prepared once, then executed with one parameter set per
//      execution (a BindParam and an Execute request), and with arrays of
//      100 sets per execution; (p) with one set per execution, BindParam
//      and Execute sent together and their answers read after; also (a')
//      sent with one set by execute-direct each time, and the round trip of
//      a request the agent answers alone;
//   b. through the Sybase layer's own calls in this process: a dynamic
//      statement prepared once and executed per row (ct_dynamic, ct_param),
//      and the language command with named parameters per row as the agent
//      sends it; the layer has no parameter arrays;
//   c. sybadmin running a script of plain INSERTs (a "go" every 1,000);
//   d. unless -nopg, PostgreSQL through libpq, each commit synced to disk
//      as the layers' are; d' the same with commits not waited for;
//   s. SQLite alone, the floor under the layer (write_bench.h).
// -bulkrows gives c and s's commit per row their own row count; -roads
// runs only the roads named (r: a's arrays alone, p: a pipelined, x: a's execute-direct).  Every
// table is read back through the layer and checked.  Prints rows per second of each road, processor
// time per row, and the ratios.
#include <stdio.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "../../tests/common/home_sybase.h"
#include "ctlib.h"
#include "write_bench.h"

namespace zorbench {
namespace {

CS_CONTEXT *ctx = nullptr;
CS_CONNECTION *con = nullptr;

// Runs a command's results to their end; false when one failed.
bool Results(CS_COMMAND *cmd) {
  CS_INT type;
  bool ok = true;
  CS_RETCODE rc;
  while ((rc = ct_results(cmd, &type)) == CS_SUCCEED) ok = ok && type != CS_CMD_FAIL;
  return ok && rc == CS_END_RESULTS;
}

bool Batch(const std::string &sql, std::string &why) {
  CS_COMMAND *cmd;
  if (ct_cmd_alloc(con, &cmd) != CS_SUCCEED) return why = "no command", false;
  bool ok = ct_command(cmd, CS_LANG_CMD, const_cast<char *>(sql.c_str()), CS_NULLTERM, CS_UNUSED) ==
                CS_SUCCEED &&
            ct_send(cmd) == CS_SUCCEED && Results(cmd);
  ct_cmd_drop(cmd);
  if (!ok) why = "failed: " + sql.substr(0, 60);
  return ok;
}

// The check's query, every value bound as text.
bool Check(const std::string &table, TableCheck &t, std::string &why) {
  CS_COMMAND *cmd;
  if (ct_cmd_alloc(con, &cmd) != CS_SUCCEED) return why = "no command", false;
  const std::string sql = CheckQuery(table);
  ct_command(cmd, CS_LANG_CMD, const_cast<char *>(sql.c_str()), CS_NULLTERM, CS_UNUSED);
  ct_send(cmd);
  char text[8][64];
  CS_INT len[8];
  CS_SMALLINT ind[8];
  std::vector<std::string> texts;
  CS_INT type;
  while (ct_results(cmd, &type) == CS_SUCCEED) {
    if (type != CS_ROW_RESULT) continue;
    for (int k = 0; k < 8; k++) {
      CS_DATAFMT f{};
      f.datatype = CS_CHAR_TYPE;
      f.format = CS_FMT_NULLTERM;
      f.maxlength = sizeof text[k];
      f.count = 1;
      ct_bind(cmd, k + 1, &f, text[k], &len[k], &ind[k]);
    }
    while (ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED)
      for (int k = 0; k < 8; k++) texts.push_back(ind[k] == -1 ? "NULL" : text[k]);
  }
  ct_cmd_drop(cmd);
  if (!CheckFromTexts(texts, t)) return why = "the check's query gave no row", false;
  return true;
}

// The parameter formats of the 16 columns: integers as CS_INT and
// CS_SMALLINT, everything else as text (the layer converts); named @p001..
// for the language command, unnamed for the dynamic statement.
void Formats(CS_DATAFMT (&f)[16], bool named) {
  for (int k = 0; k < 16; k++) {
    f[k] = CS_DATAFMT{};
    f[k].status = CS_INPUTVALUE;
    f[k].datatype = k == 2 || k == 3 ? CS_SMALLINT_TYPE : k < 5 ? CS_INT_TYPE : CS_CHAR_TYPE;
    if (named) f[k].namelen = snprintf(f[k].name, sizeof f[k].name, "@p%03d", k + 1);
  }
}

// Passes a row's values as ct_param calls.
bool Params(CS_COMMAND *cmd, CS_DATAFMT (&f)[16], const RowSource &src, const RowTexts &r) {
  CS_INT ints[5];
  CS_SMALLINT shorts[5];
  bool ok = true;
  for (int k = 0; k < 16; k++) {
    CS_RETCODE rc;
    if (k < 5 && (k == 2 || k == 3)) {
      shorts[k] = static_cast<CS_SMALLINT>(src.typed.ints[k]);
      rc = ct_param(cmd, &f[k], &shorts[k], 2, 0);
    } else if (k < 5) {
      ints[k] = static_cast<CS_INT>(src.typed.ints[k]);
      rc = ct_param(cmd, &f[k], &ints[k], 4, 0);
    } else if (r.null[k]) {
      rc = ct_param(cmd, &f[k], nullptr, CS_UNUSED, -1);
    } else {
      rc = ct_param(cmd, &f[k], const_cast<char *>(r.text[k].data()),
                    static_cast<CS_INT>(r.text[k].size()), 0);
    }
    ok = ok && rc == CS_SUCCEED;
  }
  return ok;
}

// The rows in transactions of kCommitEvery rows, each row sent by
// `send` on the command.
template <typename Send> bool Rows(CS_COMMAND *cmd, int64_t rows, std::string &why, Send send) {
  RowSource src;
  RowTexts r;
  if (!Batch("begin tran", why)) return false;
  for (int64_t key = 1; key <= rows; key++) {
    src.Make(key);
    r.Make(src);
    if (!send(src, r) || ct_send(cmd) != CS_SUCCEED || !Results(cmd))
      return why = "insert of row " + std::to_string(key) + " failed", false;
    if (key % kCommitEvery == 0 || key == rows) {
      if (!Batch("commit tran", why) || (key < rows && !Batch("begin tran", why))) return false;
    }
  }
  return true;
}

// b: a dynamic statement prepared once, executed per row.
bool LayerDynamic(const std::string &table, int64_t rows, std::string &why) {
  CS_COMMAND *cmd;
  if (ct_cmd_alloc(con, &cmd) != CS_SUCCEED) return why = "no command", false;
  const std::string sql = InsertText(table, '?');
  char id[] = "wins";
  bool ok = ct_dynamic(cmd, CS_PREPARE, id, CS_NULLTERM, const_cast<char *>(sql.c_str()),
                       CS_NULLTERM) == CS_SUCCEED &&
            ct_send(cmd) == CS_SUCCEED && Results(cmd);
  if (!ok) why = "prepare failed";
  CS_DATAFMT f[16];
  Formats(f, false);
  ok = ok && Rows(cmd, rows, why, [&](const RowSource &src, const RowTexts &r) {
         return ct_dynamic(cmd, CS_EXECUTE, id, CS_NULLTERM, nullptr, CS_UNUSED) == CS_SUCCEED &&
                Params(cmd, f, src, r);
       });
  if (ct_dynamic(cmd, CS_DEALLOC, id, CS_NULLTERM, nullptr, CS_UNUSED) == CS_SUCCEED &&
      ct_send(cmd) == CS_SUCCEED)
    Results(cmd);
  ct_cmd_drop(cmd);
  return ok;
}

// b': the language command with named parameters, per row, as the agent
// runs an INSERT with markers.
bool LayerLanguage(const std::string &table, int64_t rows, std::string &why) {
  CS_COMMAND *cmd;
  if (ct_cmd_alloc(con, &cmd) != CS_SUCCEED) return why = "no command", false;
  std::string sql = "insert into " + table + " (" + kColumns + ") values (";
  for (int k = 1; k <= 16; k++) {
    char name[8];
    snprintf(name, sizeof name, "@p%03d", k);
    sql += std::string(k > 1 ? ", " : "") + name;
  }
  sql += ")";
  CS_DATAFMT f[16];
  Formats(f, true);
  const bool ok = Rows(cmd, rows, why, [&](const RowSource &src, const RowTexts &r) {
    return ct_command(cmd, CS_LANG_CMD, sql.data(), CS_NULLTERM, CS_UNUSED) == CS_SUCCEED &&
           Params(cmd, f, src, r);
  });
  ct_cmd_drop(cmd);
  return ok;
}

int Main(const WriteOptions &o) {
  const zortest::HomeSpec names = BenchNames("bench-sa-");
  zortest::SybaseHome sybase(names);
  if (!sybase.ok()) {
    fprintf(stderr, "cannot make the server: %s\n", sybase.error().c_str());
    return 1;
  }
  const std::string &home = sybase.path();
  cs_ctx_alloc(CS_VERSION_100, &ctx);
  ct_init(ctx, CS_VERSION_100);
  ct_con_alloc(ctx, &con);
  const std::string password = AgentPassword();
  ct_con_props(con, CS_SET, CS_USERNAME, const_cast<char *>("bench"), CS_NULLTERM, nullptr);
  ct_con_props(con, CS_SET, CS_PASSWORD, const_cast<char *>(password.c_str()), CS_NULLTERM,
               nullptr);
  if (ct_connect(con, const_cast<char *>("BENCH"), CS_NULLTERM) != CS_SUCCEED) {
    fprintf(stderr, "cannot connect through the layer\n");
    return 1;
  }

  WriteBackEnd be;
  be.agentName = "zorodbc-sybase";
  be.ddl = kSybaseTable;
  be.run = Batch;
  be.check = Check;
  be.layer1Name = "layer, ct_dynamic prepared once, executed per row";
  be.layer1 = LayerDynamic;
  be.layerArrayNote = "none in the layer (ct_param takes one value per parameter)";
  be.layerOtherName = "layer, language command, named parameters (the agent's calls)";
  be.layerOther = LayerLanguage;
  be.bulkName = "sybadmin run, plain INSERTs, a go every 1,000";
  be.bulkDir = home;
  be.batchEnd = "go\n";
  be.bulkCommand = std::string(ZOR_SYBADMIN) + " -S BENCH run bench -f";
  be.passwordVariable = "SYBADMIN_PASSWORD";
  be.password = password;
  be.agent.path = ZOR_SYBASE_AGENT;
  be.agent.argv = {"zorodbc-sybase"};
  be.agent.env = {"SYBASE=" + home, "SYBSERVNAME=BENCH", "PATH=/usr/bin:/bin"};
  be.database = be.user = "bench";
  const int status = RunWriteBench(o, be);
  ct_close(con, CS_UNUSED);
  ct_con_drop(con);
  ct_exit(ctx, CS_UNUSED);
  cs_ctx_drop(ctx);
  return status;
}

} // namespace
} // namespace zorbench

int main(int argc, char **argv) {
  return zorbench::Main(zorbench::ParseWriteOptions(
      argc, argv, "sybase_write_bench",
      "Sybase agent zorodbc-sybase, the Sybase layer's own calls, sybadmin"));
}
