// sybadmin: the administrator's tool for the servers of the Sybase layer.
//
//   sybadmin [-H sybase] [-S server] [-w password_file] [-m scheme] [-c cost] create
//   sybadmin [-H sybase] [-S server] createdb NAME
//   sybadmin [-H sybase] [-S server] [-w password_file] [-m scheme] [-c cost] addlogin NAME
//            [DATABASE]
//   sybadmin [-H sybase] [-S server] adduser DATABASE LOGIN
//   sybadmin [-H sybase] [-S server] [-w password_file] sql LOGIN [-f FILE | BATCH...]
//
// ("run" is the old name of "sql".)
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
// write the server's directory administers it. sql runs the batches given
// (each argument one), else those of a script (FILE or standard input, each
// ended by a line holding only "go"), each as a language command through
// the layer's calls; it prints rows and messages, and stops at the first
// failing batch (exit status 1); having no batch to run is a failure too. Batches of plain INSERT
// statements run outside a transaction are committed in groups (see runScript).
#include "ctlib.h"
#include "dbtokens.h"
#include "resultlayout.h"
#include "sybserver.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line per command: the usage, and the hint after a mistake in it.
const char *const Commands[][2] = {
    {"create", "sybadmin [-H sybase] [-S server] [-w password_file] [-m scheme] [-c cost] create"},
    {"createdb", "sybadmin [-H sybase] [-S server] createdb NAME"},
    {"addlogin", "sybadmin [-H sybase] [-S server] [-w password_file] [-m scheme] [-c cost]"
                 " addlogin NAME [DATABASE]"},
    {"adduser", "sybadmin [-H sybase] [-S server] adduser DATABASE LOGIN"},
    {"sql", "sybadmin [-H sybase] [-S server] [-w password_file] sql LOGIN"
            " [-f FILE | BATCH...]"},
};

void usage(FILE *to) {
  for (size_t k = 0; k < std::size(Commands); k++)
    std::fprintf(to, "%s %s\n", k ? "      " : "usage:", Commands[k][1]);
  std::fprintf(to,
               "The password is the first line of the -w file or else $SYBADMIN_PASSWORD;\n"
               "the directory and server default to $SYBASE and $SYBSERVNAME, else $DSQUERY.\n"
               "sql runs the batches given (an argument is one batch), else those of FILE, else\n"
               "those of standard input, each ended by a line holding only \"go\", and stops at\n"
               "the first failing batch (\"run\" is its old name). -m gives the scheme of the\n"
               "password hashes made (yescrypt, the default, or sha512, several times faster\n"
               "to check), -c their cost (1 to 11, default 1; each step about doubles the time\n"
               "a login takes). A password has no minimum length.\n");
}

// A mistake on the command line: its reason, then one line of help.
int mistake(const std::string &reason, const char *hint = "Try 'sybadmin --help'.") {
  std::fprintf(stderr, "sybadmin: %s\n%s\n", reason.c_str(), hint);
  return 2;
}

bool failed = false;
// Where the messages go; none while the tool runs a command of its own.
std::FILE *messages = stderr;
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
  if (messages)
    std::fprintf(messages, "sybadmin: %s: Client message %d, severity %d: %s\n", about.c_str(),
                 m->msgnumber & 0xff, m->severity, m->msgstring);
  if (m->severity != CS_SV_INFORM) failed = true;
  return CS_SUCCEED;
}

extern "C" CS_RETCODE onServer(CS_CONTEXT *, CS_CONNECTION *, CS_SERVERMSG *m) {
  if (m->severity > 10) {
    if (messages)
      std::fprintf(messages, "sybadmin: %s: Msg %d, Level %d: %s\n", about.c_str(), m->msgnumber,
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

// Runs one batch; prints each result of it (resultlayout.h) to out: a row
// result as its header, rows and row count; any other statement that
// succeeded as the count of the rows it changed, none for a statement
// without a count (CREATE PROCEDURE), as the other tools print it.
bool runBatch(CS_CONNECTION *con, const std::string &batch, std::FILE *out = stdout) {
  CS_COMMAND *cmd = nullptr;
  if (ct_cmd_alloc(con, &cmd) != CS_SUCCEED) return false;
  failed = false;
  about = folded(batch);
  ct_command(cmd, CS_LANG_CMD, const_cast<char *>(batch.c_str()), CS_NULLTERM, CS_UNUSED);
  bool ok = ct_send(cmd) == CS_SUCCEED;
  CS_INT type, last = 0;
  CS_RETCODE rc;
  // (A batch goes on after a failing statement, as far as the server runs
  // it: every result is read.)
  while (ok && (rc = ct_results(cmd, &type)) == CS_SUCCEED) {
    if (type == CS_CMD_FAIL) failed = true;
    if (type == CS_CMD_DONE && last == CS_CMD_SUCCEED) {
      CS_INT count = -1;
      if (ct_res_info(cmd, CS_ROW_COUNT, &count, CS_UNUSED, nullptr) != CS_SUCCEED) count = -1;
      results::PrintProcessed(out, count < 0 ? 0 : count);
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
    results::PrintHeader(out, names);
    long rows = 0;
    CS_RETCODE f;
    while ((f = ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr)) == CS_SUCCEED ||
           f == CS_ROW_FAIL) {
      values.clear();
      for (CS_INT i = 0; i < n; i++) values.push_back(ind[i] == -1 ? "" : bufs[i].data());
      results::PrintRow(out, values);
      rows++;
    }
    results::PrintRowCount(out, rows);
  }
  ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
  ct_cmd_drop(cmd);
  return ok && !failed;
}

// The number of statements of a batch made of plain INSERT statements
// (INSERT [INTO] table [(columns)] VALUES (...), each maybe ended by ";"),
// no variable and no query in them; 0 for any other batch.
size_t plainInserts(const std::string &batch) {
  static const dbc::TokenOptions opt{true, true, true};
  std::vector<dbc::Token> t = dbc::tokenize(batch, opt);
  t.erase(std::remove_if(t.begin(), t.end(),
                         [](const dbc::Token &k) {
                           return k.kind == dbc::Token::Blank || k.kind == dbc::Token::Comment;
                         }),
          t.end());
  const size_t n = t.size();
  auto word = [&](size_t k, std::string_view w) { return k < n && dbc::isWord(batch, t[k], w); };
  auto punct = [&](size_t k, char c) {
    return k < n && t[k].kind == dbc::Token::Punct && t[k].len == 1 && batch[t[k].pos] == c;
  };
  auto name = [&](size_t k) {
    return k < n && (t[k].kind == dbc::Token::Word || t[k].kind == dbc::Token::Name);
  };
  // Steps over the parenthesised list at k; false when it holds a
  // variable or a query, or is not closed.
  auto list = [&](size_t &k) {
    if (!punct(k, '(')) return false;
    for (int depth = 0; k < n; k++) {
      if (t[k].kind == dbc::Token::Variable || word(k, "select")) return false;
      if (punct(k, '(')) depth++;
      if (punct(k, ')') && --depth == 0) return k++, true;
    }
    return false;
  };
  size_t count = 0;
  for (size_t i = 0; i < n; count++) {
    if (!word(i++, "insert")) return 0;
    if (word(i, "into")) i++;
    if (!name(i) || word(i, "values")) return 0;
    for (i++; punct(i, '.');)
      if (name(++i)) i++;
    if (punct(i, '(') && !list(i)) return 0;
    if (!word(i++, "values") || !list(i)) return 0;
    if (punct(i, ';')) i++;
  }
  return count;
}

// Runs a command of the tool's own, its messages unprinted; the first
// column of its first row to value where it has one.
bool ownCommand(CS_CONNECTION *con, const char *text, CS_INT *value = nullptr) {
  std::FILE *saved = messages;
  messages = nullptr;
  CS_COMMAND *cmd = nullptr;
  bool ok = ct_cmd_alloc(con, &cmd) == CS_SUCCEED;
  failed = false;
  if (ok) {
    ct_command(cmd, CS_LANG_CMD, const_cast<char *>(text), CS_NULLTERM, CS_UNUSED);
    ok = ct_send(cmd) == CS_SUCCEED;
  }
  bool got = false;
  CS_INT type;
  while (ok && ct_results(cmd, &type) == CS_SUCCEED) {
    if (type == CS_CMD_FAIL) ok = false;
    if (type != CS_ROW_RESULT || !value) continue;
    CS_DATAFMT f{};
    f.datatype = CS_INT_TYPE;
    f.maxlength = sizeof(CS_INT);
    f.count = 1;
    ok = ct_bind(cmd, 1, &f, value, nullptr, nullptr) == CS_SUCCEED;
    while (ok && ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr) == CS_SUCCEED) got = true;
  }
  if (cmd) {
    ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
    ct_cmd_drop(cmd);
  }
  messages = saved;
  return ok && !failed && (got || !value);
}

// What a group of batches prints, kept until the group is committed.
struct Held {
  char *text = nullptr;
  size_t length = 0;
  std::FILE *file = nullptr;
  bool open() { return (file = open_memstream(&text, &length)) != nullptr; }
  // Closes it, writing what it holds to to (none: drops it).
  void close(std::FILE *to) {
    if (!file) return;
    std::fclose(file);
    file = nullptr;
    if (to) std::fwrite(text, 1, length, to);
    std::free(text);
    text = nullptr;
  }
};

// Runs the batches in order, stopping at the first that fails; 0 when all
// ran. Batches of plain INSERT statements run outside a transaction of the
// script's own are committed in groups (one commit, not one per
// statement) of about 1,000 statements or a fifth of a second, so that
// other sessions wait no longer for the database. What a group's batches
// print waits for its commit, so nothing shown as done can be lost. Where
// a batch of the group fails, or the commit does, the group is rolled back
// and its batches run again one by one, as they would have run without it:
// what stays done, what is printed and where the script stops are the same.
// A batch followed by one that joins no group runs alone, after the group
// is committed, so that what the next batch reads of the session
// (@@rowcount, also inside a procedure it calls) is what its last
// statement left, not what the commit left.
int runBatches(CS_CONNECTION *con, const std::vector<std::string> &batches) {
  constexpr size_t GroupSize = 1000;
  constexpr auto GroupTime = std::chrono::milliseconds(200);
  std::vector<size_t> group;
  size_t statements = 0;
  auto opened = std::chrono::steady_clock::now();
  Held out, err;
  // Ends the open group, committed or not; false when a batch of it fails
  // when run again.
  auto endGroup = [&](bool commit) {
    if (group.empty()) return true;
    messages = stderr;
    bool done = commit && ownCommand(con, "commit tran");
    if (!done) ownCommand(con, "if @@trancount > 0 rollback tran");
    out.close(done ? stdout : nullptr);
    err.close(done ? stderr : nullptr);
    std::vector<size_t> again;
    again.swap(group);
    statements = 0;
    if (done) return true;
    for (size_t k : again)
      if (!runBatch(con, batches[k])) return false;
    return true;
  };
  // Opens a group where no transaction is open.
  auto openGroup = [&]() {
    CS_INT open = -1;
    if (ownCommand(con, "select @@trancount", &open) && open == 0 && out.open() && err.open() &&
        ownCommand(con, "begin tran")) {
      opened = std::chrono::steady_clock::now();
      messages = err.file;
      return true;
    }
    out.close(nullptr);
    err.close(nullptr);
    return false;
  };
  // (The look-ahead's count serves the next batch: each batch is read
  // once.)
  std::optional<size_t> ahead;
  for (size_t k = 0; k < batches.size(); k++) {
    size_t n = ahead ? *ahead : plainInserts(batches[k]);
    ahead.reset();
    if (n && k + 1 < batches.size()) {
      ahead = plainInserts(batches[k + 1]);
      if (*ahead == 0) n = 0;
    }
    if (n && group.empty() && !openGroup()) n = 0;
    if (!n) {
      if (!endGroup(true) || !runBatch(con, batches[k])) return 1;
      continue;
    }
    group.push_back(k);
    statements += n;
    bool ok = runBatch(con, batches[k], out.file);
    bool full = statements >= GroupSize || std::chrono::steady_clock::now() - opened >= GroupTime;
    if ((!ok || full) && !endGroup(ok)) return 1;
  }
  return endGroup(true) ? 0 : 1;
}

int runScript(const std::string &server, const std::string &login, const std::string &password,
              const std::vector<std::string> &batches) {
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
      else
        status = runBatches(con, batches);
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
  std::string homeGiven; // as -H gave it, for the hints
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
      home = homeGiven = argv[i + 1];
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
  if (cmd == "run") cmd = "sql"; // its old name
  const char *line = nullptr;
  for (const auto &c : Commands)
    if (cmd == c[0]) line = c[1];
  if (!line) return mistake("unknown command " + cmd);
  std::string hint = std::string("usage: ") + line;
  bool fits = cmd == "create"     ? args.empty()
              : cmd == "createdb" ? args.size() == 1
              : cmd == "addlogin" ? args.size() == 1 || args.size() == 2
              : cmd == "adduser"
                  ? args.size() == 2
                  : !args.empty() && (args.size() < 2 || args[1] != "-f" || args.size() == 3);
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
  if (cmd != "create" && !exists && errno == ENOENT) {
    const std::string again = "sybadmin " + (homeGiven.empty() ? "" : "-H " + homeGiven + " ") +
                              "-S " + server + " create";
    std::fprintf(stderr, "sybadmin: no server %s under %s\nMake it with '%s'.\n", server.c_str(),
                 home.c_str(), again.c_str());
    return 1;
  }
  // The connect of sql says it as the server would; the others work on
  // the files themselves.
  if (cmd != "create" && cmd != "sql")
    if (std::string why = dbc::accessProblem(dir); !why.empty()) {
      std::fprintf(stderr, "sybadmin: %s: %s\n", cmd.c_str(), why.c_str());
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
  std::vector<std::string> batches;
  if (args.size() == 3 && args[1] == "-f") {
    std::ifstream f(args[2]);
    if (!f) {
      std::fprintf(stderr, "sybadmin: cannot read %s: %s\n", args[2].c_str(), std::strerror(errno));
      return 1;
    }
    batches = splitBatches(f);
  } else if (args.size() > 1) {
    for (size_t k = 1; k < args.size(); k++)
      if (args[k].find_first_not_of(" \t\r\n\f") != std::string::npos) batches.push_back(args[k]);
  } else {
    batches = splitBatches(std::cin);
  }
  return runScript(server, args[0], password, batches);
}
