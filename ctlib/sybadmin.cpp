// sybadmin: the administrator's tool for the servers of the Sybase layer.
//
//   sybadmin [-H sybase] [-S server] [-w password_file] create
//   sybadmin [-H sybase] [-S server] createdb NAME
//   sybadmin [-H sybase] [-S server] [-w password_file] addlogin NAME [DATABASE]
//   sybadmin [-H sybase] [-S server] adduser DATABASE LOGIN
//   sybadmin [-H sybase] [-S server] [-w password_file] run LOGIN [-f FILE]
//
// -m SCHEME and -c COST (before the command) set the scheme (yescrypt, the
// default, or sha512, cheaper to check) and the cost (1 to 11, default 1)
// of the password hashes made; stored hashes keep theirs.
// The directory and server default to $SYBASE and $SYBSERVNAME, else
// $DSQUERY (else the layer's default server). The password (of sa for create, of the new login
// for addlogin, of LOGIN for run) is the first line of the file given by -w,
// or else the environment variable SYBADMIN_PASSWORD; there is none built
// in; a file that group or others may read is refused, and so is a password
// on the command line (-p: wiped at once, as the process list shows it).
// Making a server, a
// database, a login or a user works on the files directly, so whoever may
// write the server's directory administers it. run reads a script (FILE or
// standard input), sends each batch (ended by a line holding only "go") as
// a language command through the layer's calls, prints rows and messages,
// and stops at the first failing batch (exit status 1); a script holding no
// batch is a failure too.
#include "ctlib.h"
#include "dbtokens.h"
#include "resultlayout.h"
#include "sybserver.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line per command: the usage, and the hint after a mistake in it.
const char *const Commands[][2] = {
    {"create", "sybadmin [-H sybase] [-S server] [-w password_file] create"},
    {"createdb", "sybadmin [-H sybase] [-S server] createdb NAME"},
    {"addlogin", "sybadmin [-H sybase] [-S server] [-w password_file] addlogin NAME [DATABASE]"},
    {"adduser", "sybadmin [-H sybase] [-S server] adduser DATABASE LOGIN"},
    {"run", "sybadmin [-H sybase] [-S server] [-w password_file] run LOGIN [-f FILE]"},
};

void usage(FILE *to) {
  for (size_t k = 0; k < std::size(Commands); k++)
    std::fprintf(to, "%s %s\n", k ? "      " : "usage:", Commands[k][1]);
  std::fprintf(
      to, "The password is the first line of the -w file or else $SYBADMIN_PASSWORD;\n"
          "the directory and server default to $SYBASE and $SYBSERVNAME, else $DSQUERY.\n"
          "run reads FILE or standard input, batches ended by lines holding only \"go\",\n"
          "and stops at the first failing batch. -m gives the scheme of the password hashes made\n"
          "(yescrypt, the default, or sha512, several times faster to check), -c their\n"
          "cost (1 to 11, default 1; each step about doubles the time a login takes).\n");
}

// A mistake on the command line: its reason, then one line of help.
int mistake(const std::string &reason, const char *hint = "Try 'sybadmin --help'.") {
  std::fprintf(stderr, "sybadmin: %s\n%s\n", reason.c_str(), hint);
  return 2;
}

bool failed = false;
// What a message is about, as the tools show a failure ("TOOL: WHAT: the
// DBMS's own message"): the batch running (its blanks folded), or the login.
std::string about;

std::string folded(const std::string &text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    if (!blank)
      out += c;
    else if (!out.empty() && out.back() != ' ')
      out += ' ';
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

extern "C" CS_RETCODE onClient(CS_CONTEXT *, CS_CONNECTION *, CS_CLIENTMSG *m) {
  std::fprintf(stderr, "sybadmin: %s: Client message %d, severity %d: %s\n", about.c_str(),
               m->msgnumber & 0xff, m->severity, m->msgstring);
  if (m->severity != CS_SV_INFORM) failed = true;
  return CS_SUCCEED;
}

extern "C" CS_RETCODE onServer(CS_CONTEXT *, CS_CONNECTION *, CS_SERVERMSG *m) {
  if (m->severity > 10) {
    std::fprintf(stderr, "sybadmin: %s: Msg %d, Level %d: %s\n", about.c_str(), m->msgnumber,
                 m->severity, m->text);
    failed = true;
  }
  return CS_SUCCEED;
}

// The batches of a script: text up to each line holding only "go" (outside
// quotes and comments); a batch of nothing but blanks and comments is none.
// The quotes, names and comments are found as the layer's tokenizer reads
// them (no operator swallows the first character of one), in passes over
// the text that keep no tokens: a load's script may hold millions.
std::vector<std::string> splitBatches(std::istream &in) {
  std::ostringstream read;
  read << in.rdbuf();
  const std::string text = std::move(read).str();
  const size_t n = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  // The end of the token at i, and whether it is a comment.
  auto tokenEnd = [&](size_t i, bool &comment) {
    const char c = text[i];
    comment = false;
    if (c == '-' && i + 1 < n && text[i + 1] == '-') {
      comment = true;
      size_t nl = text.find('\n', i);
      return nl == std::string::npos ? n : nl + 1;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      comment = true;
      size_t close = text.find("*/", i + 2);
      return close == std::string::npos ? n : close + 2;
    }
    if (c == '[') {
      size_t close = text.find(']', i);
      return close == std::string::npos ? n : close + 1;
    }
    if (c != '\'' && c != '"') return i + 1;
    for (size_t k = i + 1; k < n; k++) {
      if (text[k] != c) continue;
      if (k + 1 < n && text[k + 1] == c) {
        k++;
        continue;
      }
      return k + 1;
    }
    return n;
  };
  // The quotes, names and block comments that run over a line's end: a
  // line beginning inside one is no end line.
  std::vector<std::pair<size_t, size_t>> spans;
  for (size_t i = 0; i < n;) {
    if (blank(text[i])) {
      i++;
      continue;
    }
    bool comment;
    size_t end = tokenEnd(i, comment);
    if (end > i + 1 && !(comment && text[i] == '-')) {
      const char *nl = static_cast<const char *>(std::memchr(text.data() + i, '\n', end - i));
      if (nl && static_cast<size_t>(nl - text.data()) + 1 < end) spans.emplace_back(i, end);
    }
    i = end;
  }
  // Whether [from, to) holds more than blanks and comments (it begins
  // outside quotes and comments).
  auto significant = [&](size_t from, size_t to) {
    for (size_t i = from; i < to;) {
      if (blank(text[i])) {
        i++;
        continue;
      }
      bool comment;
      size_t end = tokenEnd(i, comment);
      if (!comment) return true;
      i = end;
    }
    return false;
  };
  std::vector<std::string> out;
  size_t start = 0, span = 0;
  for (size_t ls = 0; ls < n;) {
    size_t nl = text.find('\n', ls);
    const size_t e = nl == std::string::npos ? n : nl + 1;
    while (span < spans.size() && spans[span].second <= ls) span++;
    const bool inside = span < spans.size() && spans[span].first < ls;
    std::string_view line(text.data() + ls, e - ls);
    size_t b = line.find_first_not_of(" \t\r\n\f"), l = line.find_last_not_of(" \t\r\n\f");
    if (!inside && b != std::string_view::npos && l - b + 1 == 2 &&
        strncasecmp(line.data() + b, "go", 2) == 0) {
      if (significant(start, ls)) out.push_back(text.substr(start, ls - start));
      start = e;
    }
    ls = e;
  }
  if (significant(start, n)) out.push_back(text.substr(start));
  return out;
}

// Runs one batch; prints each result of it (resultlayout.h): a row result
// as its header, rows and row count; a statement that changed rows as
// their count.
bool runBatch(CS_CONNECTION *con, const std::string &batch) {
  CS_COMMAND *cmd = nullptr;
  if (ct_cmd_alloc(con, &cmd) != CS_SUCCEED) return false;
  failed = false;
  about = folded(batch);
  ct_command(cmd, CS_LANG_CMD, const_cast<char *>(batch.c_str()), CS_NULLTERM, CS_UNUSED);
  bool ok = ct_send(cmd) == CS_SUCCEED;
  CS_INT type, last = 0;
  CS_RETCODE rc;
  while (ok && (rc = ct_results(cmd, &type)) == CS_SUCCEED) {
    if (type == CS_CMD_FAIL) ok = false;
    if (type == CS_CMD_DONE && last == CS_CMD_SUCCEED) {
      CS_INT count = -1;
      if (ct_res_info(cmd, CS_ROW_COUNT, &count, CS_UNUSED, nullptr) == CS_SUCCEED && count >= 0)
        results::PrintProcessed(stdout, count);
    }
    last = type;
    if (type != CS_ROW_RESULT) continue;
    CS_INT n = 0;
    ct_res_info(cmd, CS_NUMDATA, &n, CS_UNUSED, nullptr);
    std::vector<std::vector<char>> bufs(n, std::vector<char>(4096));
    std::vector<CS_SMALLINT> ind(n);
    std::vector<std::string> names, values;
    for (CS_INT i = 0; i < n; i++) {
      CS_DATAFMT f{};
      if (ct_describe(cmd, i + 1, &f) != CS_SUCCEED) f.namelen = 0;
      names.emplace_back(
          f.name, std::min(sizeof f.name, static_cast<size_t>(std::max<CS_INT>(f.namelen, 0))));
      f = CS_DATAFMT{};
      f.datatype = CS_CHAR_TYPE;
      f.format = CS_FMT_NULLTERM;
      f.maxlength = 4096;
      f.count = 1;
      ct_bind(cmd, i + 1, &f, bufs[i].data(), nullptr, &ind[i]);
    }
    results::PrintHeader(stdout, names);
    long rows = 0;
    CS_RETCODE f;
    while ((f = ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr)) == CS_SUCCEED ||
           f == CS_ROW_FAIL) {
      values.clear();
      for (CS_INT i = 0; i < n; i++) values.push_back(ind[i] == -1 ? "" : bufs[i].data());
      results::PrintRow(stdout, values);
      rows++;
    }
    results::PrintRowCount(stdout, rows);
  }
  ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
  ct_cmd_drop(cmd);
  return ok && !failed;
}

int runScript(const std::string &server, const std::string &login, const std::string &password,
              std::istream &in) {
  std::vector<std::string> batches = splitBatches(in);
  if (batches.empty()) {
    std::fprintf(stderr, "sybadmin: no batch to run\n");
    return 1;
  }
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
    failed = false;
    about = "login " + login;
    if (ct_connect(con, const_cast<char *>(server.c_str()), CS_NULLTERM) == CS_SUCCEED) {
      // A login that may not use its default database is let in elsewhere:
      // the script is not run where it was not meant to run.
      status = failed ? 1 : 0;
      if (failed)
        std::fprintf(stderr, "sybadmin: %s cannot use its default database; nothing was run\n",
                     login.c_str());
      for (const std::string &b : batches)
        if (status != 0 || !runBatch(con, b)) {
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

// The end of a command that works on the files: what it did, or why not.
int report(const dbc::Error &e, const char *what, const std::string &done) {
  if (e.ok()) {
    std::printf("%s\n", done.c_str());
    return 0;
  }
  std::fprintf(stderr, "sybadmin: %s: %s\n", what, dbc::reasonOf(e).c_str());
  return 1;
}

} // namespace

int main(int argc, char **argv) {
  const char *env = std::getenv("SYBASE");
  std::string home = env ? env : "";
  // The server as the agent finds it: SYBSERVNAME, else DSQUERY.
  env = std::getenv("SYBSERVNAME");
  if (!env || !*env) env = std::getenv("DSQUERY");
  std::string server = env && *env ? env : syb::DefaultServer;
  env = std::getenv("SYBADMIN_PASSWORD");
  std::string password = env ? env : "";
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i += 2) {
    std::string opt = argv[i];
    if (opt == "-h" || opt == "--help") {
      usage(stdout);
      return 0;
    }
    if (opt != "-H" && opt != "-S" && opt != "-p" && opt != "-w" && opt != "-c" && opt != "-m")
      return mistake("unknown option " + opt);
    if (i + 1 >= argc) return mistake("option " + opt + " needs a value");
    if (opt == "-c") {
      if (!dbc::setHashCost(argv[i + 1])) return mistake(dbc::HashCostMistake);
    } else if (opt == "-m") {
      if (!dbc::setHashScheme(argv[i + 1])) return mistake(dbc::HashSchemeMistake);
    } else if (opt == "-H")
      home = argv[i + 1];
    else if (opt == "-S")
      server = argv[i + 1];
    else if (opt == "-p") {
      dbc::wipeArgument(argv[i + 1]);
      return mistake("a password on the command line is refused: the process list shows it",
                     "Put it in $SYBADMIN_PASSWORD or in a file given by -w.");
    } else if (std::string why = dbc::readPasswordFile(argv[i + 1], password); !why.empty()) {
      std::fprintf(stderr, "sybadmin: password file %s: %s\n", argv[i + 1], why.c_str());
      return 2;
    }
  }
  if (i >= argc) return mistake("no command given");
  std::string cmd = argv[i++];
  std::vector<std::string> args(argv + i, argv + argc);
  const char *line = nullptr;
  for (const auto &c : Commands)
    if (cmd == c[0]) line = c[1];
  if (!line) return mistake("unknown command " + cmd);
  std::string hint = std::string("usage: ") + line;
  bool fits = cmd == "create"     ? args.empty()
              : cmd == "createdb" ? args.size() == 1
              : cmd == "addlogin" ? args.size() == 1 || args.size() == 2
              : cmd == "adduser"  ? args.size() == 2
                                  : args.size() == 1 || (args.size() == 3 && args[1] == "-f");
  if (!fits) return mistake("wrong arguments for " + cmd, hint.c_str());
  if (home.empty())
    return mistake("SYBASE is not set", "Set $SYBASE or give the directory with -H.");
  std::string dir;
  if (!syb::serverDir(home, server, dir)) return mistake("invalid server name " + server);
  struct stat st;
  bool exists = stat(dir.c_str(), &st) == 0;
  if (cmd == "create" && exists) {
    std::fprintf(stderr, "sybadmin: server %s exists under %s\n", server.c_str(), home.c_str());
    return 1;
  }
  if (cmd != "create" && !exists) {
    std::fprintf(stderr,
                 "sybadmin: no server %s under %s\n"
                 "Make it with 'sybadmin -S %s create'.\n",
                 server.c_str(), home.c_str(), server.c_str());
    return 1;
  }
  if (cmd == "create") {
    if (password.empty())
      return mistake("no password for sa",
                     "Put it in $SYBADMIN_PASSWORD or in a file given by -w.");
    return report(syb::createServer(home, server, password), "create",
                  "Server " + server + " created under " + home + ".");
  }
  if (cmd == "createdb")
    return report(syb::createDatabase(dir, args[0]), "createdb",
                  "Database " + args[0] + " created.");
  if (cmd == "addlogin") {
    if (password.empty())
      return mistake("no password for the login",
                     "Put it in $SYBADMIN_PASSWORD or in a file given by -w.");
    const std::string database = args.size() == 2 ? args[1] : "master";
    return report(syb::addLogin(dir, args[0], password, database), "addlogin",
                  "Login " + args[0] + " created, default database " + database + ".");
  }
  if (cmd == "adduser")
    return report(syb::addUser(dir, args[0], args[1]), "adduser",
                  "User " + args[1] + " added to database " + args[0] + ".");
  setenv("SYBASE", home.c_str(), 1);
  if (args.size() == 3) {
    std::ifstream f(args[2]);
    if (!f) {
      std::fprintf(stderr, "sybadmin: cannot read %s: %s\n", args[2].c_str(), std::strerror(errno));
      return 1;
    }
    return runScript(server, args[0], password, f);
  }
  return runScript(server, args[0], password, std::cin);
}
