// sybadmin: the administrator's tool for the servers of the Sybase layer.
//
//   sybadmin [-H sybase] [-S server] [-w password_file] create
//   sybadmin [-H sybase] [-S server] createdb NAME
//   sybadmin [-H sybase] [-S server] [-w password_file] addlogin NAME [DATABASE]
//   sybadmin [-H sybase] [-S server] adduser DATABASE LOGIN
//   sybadmin [-H sybase] [-S server] [-w password_file] run LOGIN [-f FILE]
//
// The directory and server default to $SYBASE and $DSQUERY (else the
// layer's default server). The password (of sa for create, of the new login
// for addlogin, of LOGIN for run) is the first line of the file given by -w,
// or else the environment variable SYBADMIN_PASSWORD; there is none built
// in. The older -p PASSWORD still works, but the argument is wiped at once
// (the process list showed it). Making a server, a
// database, a login or a user works on the files directly, so whoever may
// write the server's directory administers it. run reads a script (FILE or
// standard input), sends each batch (ended by a line holding only "go") as
// a language command through the layer's calls, prints rows and messages,
// and stops at the first failing batch (exit status 1).
#include "ctlib.h"
#include "sybserver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: sybadmin [-H sybase] [-S server] [-w password_file] create\n"
               "       sybadmin [-H sybase] [-S server] createdb NAME\n"
               "       sybadmin [-H sybase] [-S server] [-w password_file] addlogin NAME"
               " [DATABASE]\n"
               "       sybadmin [-H sybase] [-S server] adduser DATABASE LOGIN\n"
               "       sybadmin [-H sybase] [-S server] [-w password_file] run LOGIN [-f FILE]\n"
               "The password is the first line of the -w file or else $SYBADMIN_PASSWORD;\n"
               "the directory and server default to $SYBASE and $DSQUERY.\n");
}

bool failed = false;

extern "C" CS_RETCODE onClient(CS_CONTEXT *, CS_CONNECTION *, CS_CLIENTMSG *m) {
  std::fprintf(stderr, "Client message %d, severity %d: %s\n", m->msgnumber & 0xff, m->severity,
               m->msgstring);
  if (m->severity != CS_SV_INFORM) failed = true;
  return CS_SUCCEED;
}

extern "C" CS_RETCODE onServer(CS_CONTEXT *, CS_CONNECTION *, CS_SERVERMSG *m) {
  if (m->severity > 10) {
    std::fprintf(stderr, "Msg %d, Level %d: %s\n", m->msgnumber, m->severity, m->text);
    failed = true;
  }
  return CS_SUCCEED;
}

// The batches of a script: text up to each line holding only "go".
std::vector<std::string> splitBatches(std::istream &in) {
  std::vector<std::string> out;
  std::string line, cur;
  auto flush = [&] {
    if (cur.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(cur);
    cur.clear();
  };
  while (std::getline(in, line)) {
    size_t b = line.find_first_not_of(" \t\r");
    size_t e = line.find_last_not_of(" \t\r");
    if (b != std::string::npos && e - b == 1 && (line[b] == 'g' || line[b] == 'G') &&
        (line[b + 1] == 'o' || line[b + 1] == 'O')) {
      flush();
      continue;
    }
    cur += line;
    cur += '\n';
  }
  flush();
  return out;
}

// Runs one batch; prints the rows of its row results, tab-separated.
bool runBatch(CS_CONNECTION *con, const std::string &batch) {
  CS_COMMAND *cmd = nullptr;
  if (ct_cmd_alloc(con, &cmd) != CS_SUCCEED) return false;
  failed = false;
  ct_command(cmd, CS_LANG_CMD, const_cast<char *>(batch.c_str()), CS_NULLTERM, CS_UNUSED);
  bool ok = ct_send(cmd) == CS_SUCCEED;
  CS_INT type;
  CS_RETCODE rc;
  while (ok && (rc = ct_results(cmd, &type)) == CS_SUCCEED) {
    if (type == CS_CMD_FAIL) ok = false;
    if (type != CS_ROW_RESULT) continue;
    CS_INT n = 0;
    ct_res_info(cmd, CS_NUMDATA, &n, CS_UNUSED, nullptr);
    std::vector<std::vector<char>> bufs(n, std::vector<char>(4096));
    std::vector<CS_SMALLINT> ind(n);
    for (CS_INT i = 0; i < n; i++) {
      CS_DATAFMT f{};
      f.datatype = CS_CHAR_TYPE;
      f.format = CS_FMT_NULLTERM;
      f.maxlength = 4096;
      f.count = 1;
      ct_bind(cmd, i + 1, &f, bufs[i].data(), nullptr, &ind[i]);
    }
    CS_RETCODE f;
    while ((f = ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr)) == CS_SUCCEED ||
           f == CS_ROW_FAIL) {
      for (CS_INT i = 0; i < n; i++)
        std::printf("%s%s", i ? "\t" : "", ind[i] == -1 ? "NULL" : bufs[i].data());
      std::printf("\n");
    }
  }
  ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
  ct_cmd_drop(cmd);
  return ok && !failed;
}

int runScript(const std::string &server, const std::string &login, const std::string &password,
              std::istream &in) {
  CS_CONTEXT *ctx = nullptr;
  CS_CONNECTION *con = nullptr;
  if (cs_ctx_alloc(CS_VERSION_100, &ctx) != CS_SUCCEED ||
      ct_init(ctx, CS_VERSION_100) != CS_SUCCEED)
    return 1;
  ct_callback(ctx, nullptr, CS_SET, CS_CLIENTMSG_CB, reinterpret_cast<CS_VOID *>(onClient));
  ct_callback(ctx, nullptr, CS_SET, CS_SERVERMSG_CB, reinterpret_cast<CS_VOID *>(onServer));
  int status = 1;
  if (ct_con_alloc(ctx, &con) == CS_SUCCEED) {
    ct_con_props(con, CS_SET, CS_USERNAME, const_cast<char *>(login.c_str()), CS_NULLTERM, nullptr);
    ct_con_props(con, CS_SET, CS_PASSWORD, const_cast<char *>(password.c_str()), CS_NULLTERM,
                 nullptr);
    if (ct_connect(con, const_cast<char *>(server.c_str()), CS_NULLTERM) == CS_SUCCEED) {
      status = 0;
      for (const std::string &b : splitBatches(in))
        if (!runBatch(con, b)) {
          status = 1;
          break;
        }
      ct_close(con, CS_UNUSED);
    }
    ct_con_drop(con);
  }
  ct_exit(ctx, CS_UNUSED);
  cs_ctx_drop(ctx);
  return status;
}

int report(const dbc::Error &e, const char *what) {
  if (e.ok()) return 0;
  std::fprintf(stderr, "sybadmin: %s: %s\n", what, e.message.c_str());
  return 1;
}

} // namespace

int main(int argc, char **argv) {
  const char *env = std::getenv("SYBASE");
  std::string home = env ? env : "";
  env = std::getenv("DSQUERY");
  std::string server = env && *env ? env : syb::DefaultServer;
  env = std::getenv("SYBADMIN_PASSWORD");
  std::string password = env ? env : "";
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    if (std::strcmp(argv[i], "-H") == 0)
      home = argv[i + 1];
    else if (std::strcmp(argv[i], "-S") == 0)
      server = argv[i + 1];
    else if (std::strcmp(argv[i], "-p") == 0) {
      password = argv[i + 1];
      dbc::wipeArgument(argv[i + 1]);
    } else if (std::strcmp(argv[i], "-w") == 0) {
      if (!dbc::readPasswordFile(argv[i + 1], password)) {
        std::fprintf(stderr, "sybadmin: cannot read the password file %s\n", argv[i + 1]);
        return 2;
      }
    } else {
      break;
    }
  }
  if (i >= argc || home.empty()) {
    usage();
    return 2;
  }
  std::string cmd = argv[i++];
  std::vector<std::string> args(argv + i, argv + argc);
  std::string dir;
  if (!syb::serverDir(home, server, dir)) {
    std::fprintf(stderr, "sybadmin: invalid server name\n");
    return 2;
  }
  if (cmd == "create" && args.empty()) {
    if (password.empty()) {
      std::fprintf(stderr, "sybadmin: no password for sa (-p or SYBADMIN_PASSWORD)\n");
      return 2;
    }
    return report(syb::createServer(home, server, password), "create");
  }
  if (cmd == "createdb" && args.size() == 1)
    return report(syb::createDatabase(dir, args[0]), "createdb");
  if (cmd == "addlogin" && (args.size() == 1 || args.size() == 2)) {
    if (password.empty()) {
      std::fprintf(stderr, "sybadmin: no password for the login (-p or SYBADMIN_PASSWORD)\n");
      return 2;
    }
    return report(syb::addLogin(dir, args[0], password, args.size() == 2 ? args[1] : "master"),
                  "addlogin");
  }
  if (cmd == "adduser" && args.size() == 2)
    return report(syb::addUser(dir, args[0], args[1]), "adduser");
  if (cmd == "run" && (args.size() == 1 || (args.size() == 3 && args[1] == "-f"))) {
    setenv("SYBASE", home.c_str(), 1);
    if (args.size() == 3) {
      std::ifstream f(args[2]);
      if (!f) {
        std::fprintf(stderr, "sybadmin: cannot read %s\n", args[2].c_str());
        return 2;
      }
      return runScript(server, args[0], password, f);
    }
    return runScript(server, args[0], password, std::cin);
  }
  usage();
  return 2;
}
