// oradmin: the administrator's tool for the databases of the Oracle layer.
//
//   oradmin [-H home] [-s sid] [-w password_file] [-m scheme] [-c cost] create
//   oradmin [-H home] [-s sid] [-w password_file] [-m scheme] [-c cost] adduser NAME
//   oradmin [-H home] [-s sid] [-w password_file] sql USER [-f FILE | STATEMENT...]
//
// -m SCHEME and -c COST (before the command) set the scheme (yescrypt, the
// default, or sha512, cheaper to check) and the cost (1 to 11, default 1)
// of the password hashes made; stored hashes keep theirs.
// The home and SID default to ORACLE_HOME and ORACLE_SID. The password (of
// SYSTEM for create, of the new user for adduser, of USER for sql) is the
// first line of the file given by -w, or else the environment variable
// ORADMIN_PASSWORD; there is no built-in one. A file that group or others may read is refused, and
// so is a password on the command line (-p: wiped at once, as the process list shows it). Creating
// a database or a
// user works on the files directly, so whoever may write the database directory administers it; sql
// logs on through the layer's own calls like any client, runs the statements
// given (else those of FILE, else those of standard input) as with autocommit on (runs of INSERT,
// UPDATE and DELETE committed in groups, see runStatements) and stops at the first failing
// statement; having none to run is a failure.
#include "dbtokens.h"
#include "ociint.h"
#include "oraadmin.h"
#include "resultlayout.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <iostream>
#include <string>
#include <vector>

namespace {

// One line per command: the usage, and the hint after a mistake in it.
const char *const Commands[][2] = {
    {"create", "oradmin [-H oracle_home] [-s sid] [-w password_file] [-m scheme] [-c cost] create"},
    {"adduser", "oradmin [-H oracle_home] [-s sid] [-w password_file] [-m scheme] [-c cost]"
                " adduser NAME"},
    {"sql", "oradmin [-H oracle_home] [-s sid] [-w password_file] sql USER"
            " [-f FILE | STATEMENT...]"},
};

void usage(FILE *to) {
  for (size_t k = 0; k < std::size(Commands); k++)
    std::fprintf(to, "%s %s\n", k ? "      " : "usage:", Commands[k][1]);
  std::fprintf(
      to,
      "The password is the first line of the -w file or else $ORADMIN_PASSWORD;\n"
      "home and sid default to $ORACLE_HOME and $ORACLE_SID. sql runs the statements\n"
      "given, else those of FILE, else those of standard input, and stops at the\n"
      "first failing statement. An argument is one statement; in a script ';'\n"
      "ends a statement, and a PL/SQL unit (CREATE PROCEDURE or FUNCTION, BEGIN,\n"
      "DECLARE) ends at a line holding only '/'. -m gives the scheme of the password hashes made\n"
      "(yescrypt, the default, or sha512, several times faster to check), -c their\n"
      "cost (1 to 11, default 1; each step about doubles the time a login takes).\n"
      "A password has no minimum length.\n");
}

// A mistake on the command line: its reason, then one line of help.
int mistake(const std::string &reason, const std::string &hint = "Try 'oradmin --help'.") {
  std::fprintf(stderr, "oradmin: %s\n%s\n", reason.c_str(), hint.c_str());
  return 2;
}

// Splits a script into statements at ';' outside quotes and comments, and at
// lines holding only '/'; a PL/SQL unit (CREATE PROCEDURE, BEGIN, ...) ends
// only at its '/' line. Comments are left out.
//
// A long script is split in pieces, each ending at a line whose ';' ends a
// statement (only blanks after it), so that the statements come out as from
// the whole but no piece's tokens take much room: the pieces end where the
// whole's statements do as long as no statement is a PL/SQL unit and no '/'
// stands outside quotes and comments (an end line); from the first such the
// rest is split as one.
std::vector<std::string> splitScript(const std::string &s) {
  dbc::ScriptOptions opt;
  opt.endLine = "/";
  opt.dropComments = true;
  opt.trim = true;
  opt.plsqlUnits = true;
  constexpr size_t Piece = 1 << 16;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; };
  // Whether the statement text begins a PL/SQL unit; its first word read
  // cheaply where it is no unit's.
  auto unit = [&](std::string_view text) {
    size_t b = 0;
    while (b < text.size() && blank(text[b])) b++;
    if (b < text.size() && text[b] != '-' && text[b] != '/') {
      size_t e = b;
      while (e < text.size() && std::isalpha(static_cast<unsigned char>(text[e]))) e++;
      std::string word = AsciiUpper(std::string(text.substr(b, e - b)));
      if (word != "BEGIN" && word != "DECLARE" && word != "CREATE") return false;
    }
    return dbc::beginsPlsqlUnit(text, opt.tokens);
  };
  std::vector<std::string> out;
  const std::string_view all = s;
  size_t from = 0, statement = 0, cut = 0;
  bool plain = true;
  for (size_t i = 0; plain && i < all.size(); i++) {
    const char c = all[i];
    if (c == '\'' || c == '"') {
      // A quote ends at its next mark; a doubled mark opens the next quote.
      const size_t end = all.find(c, i + 1);
      i = end == std::string_view::npos ? all.size() : end;
    } else if (c == '-' && i + 1 < all.size() && all[i + 1] == '-') {
      const size_t end = all.find('\n', i);
      i = end == std::string_view::npos ? all.size() : end;
    } else if (c == '/' && i + 1 < all.size() && all[i + 1] == '*') {
      const size_t end = all.find("*/", i + 2);
      i = end == std::string_view::npos ? all.size() : end + 1;
    } else if (c == '/') {
      plain = false;
    } else if (c == ';') {
      if (unit(all.substr(statement, i - statement))) {
        plain = false;
        break;
      }
      statement = i + 1;
      size_t k = i + 1;
      while (k < all.size() && all[k] != '\n' && blank(all[k])) k++;
      if (k < all.size() && all[k] == '\n') {
        cut = k + 1;
        if (cut - from >= Piece) {
          for (std::string &x : dbc::splitScript(all.substr(from, cut - from), opt))
            out.push_back(std::move(x));
          from = cut;
        }
      }
    }
  }
  for (std::string &x : dbc::splitScript(all.substr(from), opt)) out.push_back(std::move(x));
  return out;
}

// The whole of in, read in large blocks.
std::string readAll(std::istream &in) {
  std::string text;
  constexpr size_t Block = 1 << 16;
  for (size_t got = Block; got == Block;) {
    const size_t at = text.size();
    text.resize(at + Block);
    in.read(text.data() + at, Block);
    got = static_cast<size_t>(in.gcount());
    text.resize(at + got);
  }
  return text;
}

// A statement given as one argument is one statement, ';'s inside it
// included; a SQL statement may end with one ';', which is left out, where a
// PL/SQL unit keeps its final "END;".
std::vector<std::string> argumentStatement(const std::string &s) {
  dbc::ScriptOptions opt;
  opt.semicolons = false;
  opt.dropComments = true;
  opt.trim = true;
  std::vector<std::string> one = dbc::splitScript(s, opt);
  if (one.size() == 1 && !dbc::beginsPlsqlUnit(one[0], {}) && one[0].back() == ';') {
    one[0].pop_back();
    while (!one[0].empty() && std::strchr(" \t\r\n\f", one[0].back())) one[0].pop_back();
    if (one[0].empty()) one.clear();
  }
  return one;
}

// The statement as an error message shows it: a password (after the word
// IDENTIFIED) is not repeated.
std::string shown(const std::string &stmt) {
  std::string upper = AsciiUpper(stmt);
  size_t at = upper.find("IDENTIFIED");
  return at == std::string::npos ? stmt : stmt.substr(0, at) + "IDENTIFIED ...";
}

void oraError(OraLda *lda, int code, const std::string &stmt) {
  char msg[1024];
  int n = oerhms(lda, static_cast<int16_t>(code), msg, sizeof msg);
  if (n > 0 && msg[n - 1] == '\n') msg[n - 1] = '\0'; // the message's own line end
  std::fprintf(stderr, "oradmin: %s%s\n", stmt.empty() ? "" : (shown(stmt) + ": ").c_str(), msg);
}

// Runs one statement, printing a query's result (resultlayout.h) or its
// row count to out; a failure is reported on standard error when report
// is set.
bool runStatement(OraLda *lda, const std::string &stmt, std::FILE *out = stdout,
                  bool report = true) {
  OraCda cda{};
  if (oopen(&cda, lda, nullptr, -1, -1, nullptr, -1)) {
    oraError(lda, cda.rc, stmt);
    return false;
  }
  bool ok = false;
  constexpr int Width = 4001;
  std::vector<std::vector<char>> bufs;
  std::vector<int16_t> inds;
  std::vector<std::string> names, values;
  if (oparse(&cda, stmt.c_str(), -1, 0, 2)) goto done;
  for (int pos = 1;; pos++) {
    char name[80];
    int32_t namel = sizeof name, dbsize, dsize;
    int16_t type, prec, scale, nullok;
    if (odescr(&cda, pos, &dbsize, &type, name, &namel, &dsize, &prec, &scale, &nullok)) {
      if (cda.rc != ora::ErrNotInSelectList) goto done;
      break;
    }
    names.emplace_back(name, static_cast<size_t>(namel));
    bufs.emplace_back(Width);
  }
  if (!names.empty()) results::PrintHeader(out, names);
  inds.resize(bufs.size());
  for (size_t k = 0; k < bufs.size(); k++)
    if (odefin(&cda, static_cast<int>(k) + 1, reinterpret_cast<uint8_t *>(bufs[k].data()), Width,
               ORA_EXT_STRING, -1, &inds[k], nullptr, -1, -1, nullptr, nullptr))
      goto done;
  if (oexec(&cda)) goto done;
  if (bufs.empty()) {
    results::PrintProcessed(out, static_cast<long>(cda.rpc));
    ok = true;
    goto done;
  }
  while (ofetch(&cda) == 0) {
    values.clear();
    for (size_t k = 0; k < bufs.size(); k++) values.push_back(inds[k] == -1 ? "" : bufs[k].data());
    results::PrintRow(out, values);
  }
  ok = cda.rc == ora::ErrNoData;
  if (ok) results::PrintRowCount(out, static_cast<long>(cda.rpc));
done:
  if (!ok && report) oraError(lda, cda.rc, stmt);
  oclose(&cda);
  return ok;
}

// Whether stmt is an INSERT, UPDATE or DELETE, by its first word.
bool isDml(const std::string &stmt) {
  std::string word = AsciiUpper(stmt.substr(0, stmt.find_first_of(" \t\r\n\f(")));
  return word == "INSERT" || word == "UPDATE" || word == "DELETE";
}

// Runs stmts in order up to the first that fails (false then), each one's
// work kept once it succeeds, as under autocommit. A run of INSERT, UPDATE
// and DELETE statements is committed as a group (at most GroupStatements
// of them, begun within GroupTime), which spares a bulk load a commit, and
// its wait for the disk, on every row; the group's output is written once
// it is committed. Should a statement of a group fail, or the group's
// commit, the group is rolled back and run again one statement at a time
// under autocommit, so that what stays done and what is shown are what
// autocommit gives.
bool runStatements(OraLda &lda, const std::vector<std::string> &stmts) {
  constexpr size_t GroupStatements = 1000;
  constexpr auto GroupTime = std::chrono::milliseconds(200);
  for (size_t i = 0; i < stmts.size();) {
    if (!isDml(stmts[i])) {
      if (!runStatement(&lda, stmts[i])) return false;
      i++;
      continue;
    }
    const size_t from = i;
    char *text = nullptr;
    size_t size = 0;
    std::FILE *held = open_memstream(&text, &size);
    bool ok = held && ocof(&lda) == 0;
    const auto start = std::chrono::steady_clock::now();
    while (ok && i < stmts.size() && isDml(stmts[i]) && i - from < GroupStatements &&
           (i == from || std::chrono::steady_clock::now() - start < GroupTime)) {
      ok = runStatement(&lda, stmts[i], held, false);
      if (ok) i++;
    }
    const size_t end = ok ? i : i + 1; // the failing statement is run again too
    if (ok) ok = ocom(&lda) == 0;
    if (!ok) orol(&lda);
    ocon(&lda);
    if (held) std::fclose(held);
    if (ok) std::fwrite(text, 1, size, stdout);
    std::free(text);
    if (ok) continue;
    for (i = from; i < end && i < stmts.size(); i++)
      if (!runStatement(&lda, stmts[i])) return false;
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  const char *home = std::getenv("ORACLE_HOME");
  const char *sid = std::getenv("ORACLE_SID");
  const char *env = std::getenv("ORADMIN_PASSWORD");
  std::string pw = env ? env : "";
  std::string homeGiven; // as -H gave it, for the hints
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i++) {
    std::string opt = argv[i];
    if (opt == "-h" || opt == "--help") {
      usage(stdout);
      return 0;
    }
    if (opt != "-H" && opt != "-s" && opt != "-p" && opt != "-w" && opt != "-c" && opt != "-m")
      return mistake("unknown option " + opt);
    if (i + 1 >= argc) return mistake("option " + opt + " needs a value");
    if (opt == "-c") {
      if (!dbc::setHashCost(argv[++i])) return mistake(dbc::HashCostMistake);
    } else if (opt == "-m") {
      if (!dbc::setHashScheme(argv[++i])) return mistake(dbc::HashSchemeMistake);
    } else if (opt == "-H")
      home = (homeGiven = argv[++i]).c_str();
    else if (opt == "-s")
      sid = argv[++i];
    else if (opt == "-p") {
      dbc::wipeArgument(argv[++i]);
      return mistake("a password on the command line is refused: the process list shows it",
                     "Put it in $ORADMIN_PASSWORD or in a file given by -w.");
    } else if (std::string why = dbc::readPasswordFile(argv[++i], pw); !why.empty()) {
      std::fprintf(stderr, "oradmin: password file %s: %s\n", argv[i], why.c_str());
      return 2;
    }
  }
  if (i >= argc) return mistake("no command given");
  std::string cmd = argv[i++];
  const char *line = nullptr;
  for (const auto &c : Commands)
    if (cmd == c[0]) line = c[1];
  if (!line) return mistake("unknown command " + cmd);
  bool fits = cmd == "create" ? i == argc : cmd == "adduser" ? i + 1 == argc : i < argc;
  if (!fits) return mistake("wrong arguments for " + cmd, std::string("usage: ") + line);
  if (!home || !*home)
    return mistake("ORACLE_HOME is not set", "Set $ORACLE_HOME or give the directory with -H.");
  if (!sid || !*sid) return mistake("ORACLE_SID is not set", "Set $ORACLE_SID or give it with -s.");
  ora::DbPaths paths;
  struct stat st;
  if (cmd != "create" && ora::locateDatabase(home, sid, paths) &&
      stat(paths.dir.c_str(), &st) != 0 && errno == ENOENT) {
    const std::string again =
        "oradmin " + (homeGiven.empty() ? "" : "-H " + homeGiven + " ") + "-s " + sid + " create";
    std::fprintf(stderr, "oradmin: no database %s under %s\nMake it with '%s'.\n", sid, home,
                 again.c_str());
    return 1;
  }
  if (cmd == "create") {
    if (pw.empty())
      return mistake("no password for SYSTEM",
                     "Put it in $ORADMIN_PASSWORD or in a file given by -w.");
    dbc::Error e = ora::createDatabase(home, sid, pw);
    if (!e.ok()) {
      std::fprintf(stderr, "oradmin: cannot create database %s: %s\n", sid,
                   dbc::reasonOf(e).c_str());
      return 1;
    }
    std::printf("Database %s created.\n", sid);
    return 0;
  }
  if (cmd == "adduser") {
    if (pw.empty())
      return mistake("no password for the user",
                     "Put it in $ORADMIN_PASSWORD or in a file given by -w.");
    // The database's files are written directly: what is in the way is
    // named first (paths is empty for an invalid SID, which addUser refuses).
    dbc::Error e;
    if (std::string why = paths.dir.empty() ? "" : dbc::accessProblem(paths.dir); !why.empty())
      e = {SQLITE_CANTOPEN, why};
    if (e.ok()) e = ora::addUser(home, sid, argv[i], pw);
    if (!e.ok()) {
      std::fprintf(stderr, "oradmin: cannot add user %s: %s\n", argv[i], dbc::reasonOf(e).c_str());
      return 1;
    }
    std::printf("User %s created.\n", OraFoldName(argv[i]).c_str());
    return 0;
  }
  {
    std::string user = argv[i++];
    std::vector<std::string> stmts;
    if (i + 2 == argc && std::strcmp(argv[i], "-f") == 0) {
      std::ifstream in(argv[i + 1]);
      if (!in) {
        std::fprintf(stderr, "oradmin: cannot read %s: %s\n", argv[i + 1], std::strerror(errno));
        return 1;
      }
      stmts = splitScript(readAll(in));
    } else if (i < argc) {
      for (; i < argc; i++)
        for (std::string &s : argumentStatement(argv[i])) stmts.push_back(std::move(s));
    } else {
      stmts = splitScript(readAll(std::cin));
    }
    if (stmts.empty()) {
      std::fprintf(stderr, "oradmin: no statement to run\n");
      return 1;
    }
    setenv("ORACLE_HOME", home, 1);
    setenv("ORACLE_SID", sid, 1);
    OraLda lda{};
    uint8_t hda[256] = {};
    if (orlon(&lda, hda, user.c_str(), -1, pw.c_str(), -1, 0)) {
      oraError(&lda, lda.rc, "");
      return 1;
    }
    ocon(&lda);
    const int status = runStatements(lda, stmts) ? 0 : 1;
    ologof(&lda);
    return status;
  }
}
