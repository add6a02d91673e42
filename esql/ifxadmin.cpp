// ifxadmin: sets up an Informix data directory ($INFORMIXDIR) and runs
// statements in its databases through the embedded-SQL layer.
//
//   ifxadmin [-H informixdir] init OL|SE VERSION [--force]
//   ifxadmin [-H informixdir] create NAME [--log] [--ansi]
//   ifxadmin [-H informixdir] list
//   ifxadmin [-H informixdir] sql NAME [-f FILE | STATEMENT...]
//
// The data directory is -H's, else $INFORMIXDIR.
// init again with another kind or version needs --force: the databases
// there were made for the engine as it was.
// There are no logins: the tool acts as the invoking UNIX user, and who
// may use a database is decided by its files' owner, group and mode.
// "sql" runs the statements given, else those of FILE, else those of
// standard input (a script's statements end at ';', a CREATE PROCEDURE at
// its END PROCEDURE); it stops at the first failing statement, and having
// none to run is a failure.
#include "admin.h"
#include "dbtokens.h"
#include "esql5.h"
#include "resultlayout.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One line per command: the usage, and the hint after a mistake in it.
const char *const Commands[][2] = {
    {"init", "ifxadmin [-H informixdir] init OL|SE VERSION [--force]"},
    {"create", "ifxadmin [-H informixdir] create NAME [--log] [--ansi]"},
    {"list", "ifxadmin [-H informixdir] list"},
    {"sql", "ifxadmin [-H informixdir] sql NAME [-f FILE | STATEMENT...]"},
};

void usage(std::ostream &to) {
  for (size_t k = 0; k < std::size(Commands); k++)
    to << (k ? "       " : "usage: ") << Commands[k][1] << "\n";
  to << "The data directory is -H's, else $INFORMIXDIR. sql runs the statements given, else those\n"
        "of FILE, else those of standard input, and stops at the first failing statement.\n";
}

// A mistake on the command line: its reason, then one line of help.
int mistake(const std::string &reason, const std::string &hint = "Try 'ifxadmin --help'.") {
  std::cerr << "ifxadmin: " << reason << "\n" << hint << "\n";
  return 2;
}

// Wrong arguments for a known command.
int wrongArguments(const std::string &cmd) {
  for (const auto &c : Commands)
    if (cmd == c[0]) return mistake("wrong arguments for " + cmd, std::string("usage: ") + c[1]);
  return mistake("unknown command " + cmd);
}

int failed(const char *what) {
  char text[1024];
  if (rgetmsg(static_cast<int16_t>(sqlca.sqlcode), text, sizeof text) == 0) {
    // The insertion takes the place of "%s" (as text: the message is no
    // format); a message without one loses the parentheses around it.
    std::string line(text, strnlen(text, sizeof text));
    const std::string insertion(sqlca.sqlerrm, strnlen(sqlca.sqlerrm, sizeof sqlca.sqlerrm));
    if (size_t at = line.find(" (%s)"); insertion.empty() && at != std::string::npos)
      line.erase(at, 5);
    for (size_t at = 0; (at = line.find("%s", at)) != std::string::npos; at += insertion.size())
      line.replace(at, 2, insertion);
    std::cerr << "ifxadmin: " << what << ": " << sqlca.sqlcode << ": " << line;
  } else {
    std::cerr << "ifxadmin: " << what << ": " << sqlca.sqlcode << "\n";
  }
  return 1;
}

// Where a statement of a script stands, from its words so far: First
// before its first word; Create after CREATE [DBA]; Plain for any other
// statement; Body inside a procedure, End after an END there; Tail after
// END PROCEDURE.
enum class Part { First, Create, Plain, Body, End, Tail };

// The part after word w (empty for a token that is no word) in part p
// (not Plain, which no word leaves). Tail when a word other than DOCUMENT
// or WITH follows END PROCEDURE gives First: the procedure ended there,
// and the word begins the next statement.
Part nextPart(Part p, std::string_view w) {
  // (word in upper case; a byte of w matches a letter in either case)
  auto is = [&](std::string_view word) {
    if (w.size() != word.size()) return false;
    for (size_t i = 0; i < w.size(); i++)
      if ((w[i] & 0xdf) != word[i]) return false;
    return true;
  };
  switch (p) {
  case Part::First: return is("CREATE") ? Part::Create : Part::Plain;
  case Part::Create: return is("PROCEDURE") ? Part::Body : is("DBA") ? Part::Create : Part::Plain;
  case Part::Body:
  case Part::End:
    return p == Part::End && is("PROCEDURE") ? Part::Tail : is("END") ? Part::End : Part::Body;
  default: return is("DOCUMENT") || is("WITH") ? Part::Plain : Part::First;
  }
}

// Adds a procedure that ended at its END PROCEDURE, the text from to end,
// to out (apart from the loop that splits a script, which stays small).
[[gnu::noinline]] void endedProcedure(std::vector<std::string> &out, const std::string &text,
                                      size_t from, size_t end) {
  out.push_back(text.substr(from, end - from));
}

// Statements of a script, split at semicolons outside quotes and comments;
// a piece holding nothing but blanks and comments is no statement. The
// ';'s of a CREATE PROCEDURE's body are its own: it ends at its END
// PROCEDURE, or at the ';' after the DOCUMENT or WITH LISTING IN that
// follows.
// The script is read in windows of tokens, none kept past its window (a
// load's script holds millions of tokens): every token of a window but
// its last ends where it would in the whole text, and the next window
// begins at that last one (windows small enough that their tokens never
// take memory of their own from the system).
std::vector<std::string> splitScript(const std::string &text) {
  dbc::TokenOptions opt;
  opt.doubleQuoteIsString = true;
  std::vector<std::string> out;
  const std::string_view s = text;
  size_t start = 0, at = 0, window = 1 << 13;
  bool any = false;
  Part part = Part::First;
  while (at < s.size()) {
    size_t length = std::min(window, s.size() - at);
    std::vector<dbc::Token> tokens = dbc::tokenize(s.substr(at, length), opt);
    bool last = at + length == s.size();
    if (!last && tokens.size() < 2) {
      window *= 2; // one token longer than the window
      continue;
    }
    size_t keep = last ? tokens.size() : tokens.size() - 1;
    for (size_t k = 0; k < keep; k++) {
      const dbc::Token &t = tokens[k];
      size_t pos = at + t.pos;
      if (t.kind == dbc::Token::Punct && s[pos] == ';') {
        if (part == Part::Body || part == Part::End) continue;
        if (any) out.emplace_back(s.substr(start, pos - start));
        start = pos + 1;
        any = false;
        part = Part::First;
      } else if (t.kind != dbc::Token::Blank && t.kind != dbc::Token::Comment) {
        if (part != Part::Plain) {
          std::string_view w = t.kind == dbc::Token::Word ? std::string_view(s.data() + pos, t.len)
                                                          : std::string_view();
          part = nextPart(part, w);
          if (part == Part::First) { // after END PROCEDURE
            endedProcedure(out, text, start, pos);
            start = pos;
            part = nextPart(part, w);
          }
        }
        any = true;
      }
    }
    at = last ? s.size() : at + tokens[keep].pos;
  }
  if (any) out.emplace_back(s.substr(start));
  return out;
}

// The text of a stream to its end (what cannot be read ends it); a
// file's size is room made ahead.
std::string readAll(std::FILE *in) {
  std::string text;
  struct stat st;
  if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    text.reserve(static_cast<size_t>(st.st_size));
  char buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
  return text;
}

// Runs one statement, printing a query's result (resultlayout.h); a
// statement without result columns prints its count to out. quiet: a
// failure is left to the caller.
bool runStatement(const std::string &sql, std::FILE *out = stdout, bool quiet = false) {
  esql::prepare("ifxadmin_stmt", sql);
  if (sqlca.sqlcode != 0) return quiet || failed(sql.c_str()), false;
  sqlda *d = nullptr;
  esql::describe("ifxadmin_stmt", &d);
  if (!d || d->sqld == 0) {
    esql::execute("ifxadmin_stmt");
    if (sqlca.sqlcode != 0) return quiet || failed(sql.c_str()), false;
    results::PrintProcessed(out, sqlca.sqlerrd[2]);
    return true;
  }
  constexpr int16_t Room = 4096;
  std::vector<std::vector<char>> bufs(static_cast<size_t>(d->sqld), std::vector<char>(Room));
  std::vector<int16_t> inds(static_cast<size_t>(d->sqld));
  std::vector<std::string> names, values;
  for (int i = 0; i < d->sqld; i++) {
    // A procedure's values have no names: they are called as the agent
    // calls them.
    const char *name = d->sqlvar[i].sqlname;
    names.emplace_back(name && *name ? name : "return_" + std::to_string(i + 1));
    d->sqlvar[i].sqltype = CSTRINGTYPE;
    d->sqlvar[i].sqllen = Room;
    d->sqlvar[i].sqldata = bufs[static_cast<size_t>(i)].data();
    d->sqlvar[i].sqlind = &inds[static_cast<size_t>(i)];
  }
  results::PrintHeader(stdout, names);
  esql::declare("ifxadmin_cur", "ifxadmin_stmt");
  esql::open("ifxadmin_cur");
  if (sqlca.sqlcode != 0) return failed(sql.c_str()), false;
  long rows = 0;
  for (;; rows++) {
    esql::fetch_using("ifxadmin_cur", d);
    if (sqlca.sqlcode == 100) break;
    if (sqlca.sqlcode != 0) return failed(sql.c_str()), false;
    values.clear();
    for (size_t i = 0; i < bufs.size(); i++) values.push_back(inds[i] == -1 ? "" : bufs[i].data());
    results::PrintRow(stdout, values);
  }
  results::PrintRowCount(stdout, rows);
  esql::close("ifxadmin_cur");
  esql::free("ifxadmin_cur");
  return true;
}

// Whether the statement is an INSERT.
bool isInsert(const std::string &sql) {
  size_t b = sql.find_first_not_of(" \t\r\n");
  return b != std::string::npos && sql.size() - b > 6 &&
         strncasecmp(sql.c_str() + b, "insert", 6) == 0 &&
         !std::isalnum(static_cast<unsigned char>(sql[b + 6])) && sql[b + 6] != '_';
}

// Runs the statements in order, stopping at the first that fails. A run of
// INSERTs outside a transaction is committed in batches (one commit, not
// one per statement) of at most 1,000 statements and a quarter of a second,
// so that other sessions wait no longer for the database; the counts they
// print wait for their commit. Where
// a statement of a batch fails, the batch's statements before it are
// committed (run again one by one when the transaction is gone), and the
// failing statement runs again on its own, as it would have without the
// batch.
int runScript(const std::vector<std::string> &stmts) {
  constexpr size_t BatchSize = 1000;
  constexpr auto BatchTime = std::chrono::milliseconds(250);
  auto opened = std::chrono::steady_clock::now();
  std::vector<size_t> batch;
  char *buffered = nullptr;
  size_t length = 0;
  std::FILE *counts = nullptr;
  // Ends the open batch: its counts printed once it is committed, else its
  // statements run again one by one; false when one of them fails.
  auto flush = [&]() {
    if (!counts) return true;
    bool committed = esql::endBatch(true);
    std::fclose(counts);
    counts = nullptr;
    if (committed) std::fwrite(buffered, 1, length, stdout);
    std::free(buffered);
    buffered = nullptr;
    std::vector<size_t> again;
    again.swap(batch);
    if (committed) return true;
    for (size_t k : again)
      if (!runStatement(stmts[k])) return false;
    return true;
  };
  for (size_t i = 0; i < stmts.size(); i++) {
    const std::string &s = stmts[i];
    if (!isInsert(s)) {
      if (!flush() || !runStatement(s)) return 1;
      continue;
    }
    if (!counts && esql::beginBatch()) {
      counts = open_memstream(&buffered, &length);
      if (!counts) esql::endBatch(false);
      opened = std::chrono::steady_clock::now();
    }
    if (!counts) {
      if (!runStatement(s)) return 1;
      continue;
    }
    if (runStatement(s, counts, true)) {
      batch.push_back(i);
      bool full =
          batch.size() >= BatchSize || std::chrono::steady_clock::now() - opened >= BatchTime;
      if (full && !flush()) return 1;
      continue;
    }
    if (!flush() || !runStatement(s)) return 1;
  }
  return flush() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  // Options come before the command; the arguments are then read as if
  // they had not been there (argv shifted past them).
  while (argc > 1 && argv[1][0] == '-') {
    if (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
      usage(std::cout);
      return 0;
    }
    if (std::strcmp(argv[1], "-H") != 0) return mistake(std::string("unknown option ") + argv[1]);
    if (argc < 3) return mistake("option -H needs a value");
    setenv("INFORMIXDIR", argv[2], 1);
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  if (argc < 2) return mistake("no command given");
  std::string cmd = argv[1];
  if (cmd != "init" && cmd != "create" && cmd != "list" && cmd != "sql")
    return mistake("unknown command " + cmd);
  const char *home = std::getenv("INFORMIXDIR");
  if (!home || !*home)
    return mistake("INFORMIXDIR is not set", "Set $INFORMIXDIR or give the directory with -H.");
  if (cmd == "init") {
    bool force = argc == 5 && std::strcmp(argv[4], "--force") == 0;
    if (argc != 4 && !force) return wrongArguments(cmd);
    if (std::strcmp(argv[2], "OL") != 0 && std::strcmp(argv[2], "SE") != 0) {
      std::cerr << "ifxadmin: unknown engine kind " << argv[2] << " (OL or SE)\n";
      return 2;
    }
    // The databases were made for the engine as it is: a change of kind or
    // version under them is asked for explicitly.
    std::string was = esql::engineSettings();
    std::string wanted = std::string(argv[2]) + " " + argv[3];
    if (!was.empty() && was != wanted && !force) {
      std::cerr << "ifxadmin: " << home << " is initialised as " << was << " already\n"
                << "Its databases were made for " << was << "; to change it to " << wanted
                << " all the same, add --force.\n";
      return 1;
    }
    std::string err = esql::initEngine(std::strcmp(argv[2], "OL") == 0, argv[3]);
    if (!err.empty()) {
      std::cerr << "ifxadmin: " << err << "\n";
      return 1;
    }
    if (was.empty() || was == wanted) {
      std::cout << "Engine " << wanted << " set for " << home << ".\n";
      return 0;
    }
    std::cout << "Engine of " << home << " changed from " << was << " to " << wanted << ".\n";
    int count = 0;
    char *names[128];
    char area[2048];
    if (sqgetdbs(&count, names, 128, area, sizeof area) >= 0 && count > 0) {
      std::cout << "Its databases, made for " << was << ", are kept as they are:";
      for (int i = 0; i < count; i++) std::cout << " " << names[i];
      std::cout << "\n";
    }
    return 0;
  }
  if ((cmd == "create" || cmd == "list" || cmd == "sql") && esql::engineSettings().empty()) {
    std::cerr << "ifxadmin: " << home << " is not initialised\n"
              << "Run 'ifxadmin init OL|SE VERSION' first.\n";
    return 1;
  }
  if (cmd == "create") {
    if (argc < 3) return wrongArguments(cmd);
    bool log = false, ansi = false;
    for (int i = 3; i < argc; i++) {
      if (std::strcmp(argv[i], "--log") == 0)
        log = true;
      else if (std::strcmp(argv[i], "--ansi") == 0)
        ansi = true;
      else
        return wrongArguments(cmd);
    }
    std::string err = esql::createDatabase(argv[2], log, ansi);
    if (!err.empty()) {
      std::cerr << "ifxadmin: " << err << "\n";
      return 1;
    }
    std::cout << "Database " << argv[2] << " created"
              << (ansi  ? " (MODE ANSI)"
                  : log ? " (WITH LOG)"
                        : "")
              << ".\n";
    return 0;
  }
  if (cmd == "list") {
    if (argc != 2) return wrongArguments(cmd);
    int count = 0;
    char *names[128];
    char area[2048];
    if (sqgetdbs(&count, names, 128, area, sizeof area) < 0) {
      std::cerr << "ifxadmin: no data directory (INFORMIXDIR)\n";
      return 1;
    }
    for (int i = 0; i < count; i++) std::cout << names[i] << "\n";
    return 0;
  }
  if (cmd == "sql") {
    if (argc < 3) return wrongArguments(cmd);
    std::vector<std::string> stmts;
    if (argc == 3) {
      stmts = splitScript(readAll(stdin));
    } else if (std::strcmp(argv[3], "-f") == 0) {
      if (argc != 5) return wrongArguments(cmd);
      std::FILE *in = std::fopen(argv[4], "r");
      if (!in) {
        std::cerr << "ifxadmin: cannot read " << argv[4] << ": " << std::strerror(errno) << "\n";
        return 1;
      }
      stmts = splitScript(readAll(in));
      std::fclose(in);
    } else {
      for (int i = 3; i < argc; i++) stmts.emplace_back(argv[i]);
    }
    if (stmts.empty()) {
      std::cerr << "ifxadmin: no statement to run\n";
      return 1;
    }
    esql::database(argv[2]);
    if (sqlca.sqlcode != 0) return failed(argv[2]);
    return runScript(stmts);
  }
  return wrongArguments(cmd);
}
