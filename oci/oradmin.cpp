// oradmin: the administrator's tool for the databases of the Oracle layer.
//
//   oradmin [-H home] [-s sid] [-w password_file] create
//   oradmin [-H home] [-s sid] [-w password_file] adduser NAME
//   oradmin [-H home] [-s sid] [-w password_file] sql USER [-f FILE | STATEMENT...]
//
// The home and SID default to ORACLE_HOME and ORACLE_SID. The password (of
// SYSTEM for create, of the new user for adduser, of USER for sql) is the
// first line of the file given by -w, or else the environment variable
// ORADMIN_PASSWORD; there is no built-in one. The older -p PASSWORD still
// works, but the argument is wiped at once (the process list showed it). Creating a database or a
// user works on the files directly, so whoever may write the database directory administers it; sql
// logs on through the layer's own calls like any client, with autocommit on, and stops at the first
// failing statement.
#include "ociint.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void usage() {
  std::fprintf(stderr, "usage: oradmin [-H oracle_home] [-s sid] [-w password_file] create\n"
                       "       oradmin [-H oracle_home] [-s sid] [-w password_file] adduser NAME\n"
                       "       oradmin [-H oracle_home] [-s sid] [-w password_file] sql USER"
                       " [-f FILE | STATEMENT...]\n"
                       "The password is the first line of the -w file or else $ORADMIN_PASSWORD;\n"
                       "home and sid default to $ORACLE_HOME and $ORACLE_SID.\n");
}

// Splits a script into statements at ';' outside quotes and comments, and at
// lines holding only '/'.
std::vector<std::string> splitScript(const std::string &s) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    size_t b = cur.find_first_not_of(" \t\r\n");
    if (b != std::string::npos) {
      size_t e = cur.find_last_not_of(" \t\r\n");
      out.push_back(cur.substr(b, e - b + 1));
    }
    cur.clear();
  };
  size_t i = 0, n = s.size();
  bool lineStart = true;
  while (i < n) {
    char c = s[i];
    if (lineStart) {
      size_t e = s.find('\n', i);
      std::string line = s.substr(i, e == std::string::npos ? std::string::npos : e - i);
      size_t b = line.find_first_not_of(" \t\r");
      if (b != std::string::npos && line[b] == '/' &&
          line.find_first_not_of(" \t\r", b + 1) == std::string::npos) {
        flush();
        i = e == std::string::npos ? n : e + 1;
        continue;
      }
    }
    lineStart = false;
    if (c == '\'' || c == '"') {
      size_t e = s.find(c, i + 1);
      e = e == std::string::npos ? n : e + 1;
      cur.append(s, i, e - i);
      i = e;
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      size_t e = s.find('\n', i);
      i = e == std::string::npos ? n : e;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      size_t e = s.find("*/", i + 2);
      i = e == std::string::npos ? n : e + 2;
    } else if (c == ';') {
      flush();
      i++;
    } else {
      cur += c;
      lineStart = c == '\n';
      i++;
    }
  }
  flush();
  return out;
}

// The statement as an error message shows it: a password (after the word
// IDENTIFIED) is not repeated.
std::string shown(const std::string &stmt) {
  std::string upper = stmt;
  for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  size_t at = upper.find("IDENTIFIED");
  return at == std::string::npos ? stmt : stmt.substr(0, at) + "IDENTIFIED ...";
}

void oraError(OraLda *lda, int code, const std::string &stmt) {
  char msg[1024];
  oerhms(lda, static_cast<int16_t>(code), msg, sizeof msg);
  std::fprintf(stderr, "%s%s\n", stmt.empty() ? "" : (shown(stmt) + "\n").c_str(), msg);
}

// Runs one statement, printing a query's rows tab-separated.
bool runStatement(OraLda *lda, const std::string &stmt) {
  OraCda cda{};
  if (oopen(&cda, lda, nullptr, -1, -1, nullptr, -1)) {
    oraError(lda, cda.rc, stmt);
    return false;
  }
  bool ok = false;
  constexpr int Width = 4001;
  std::vector<std::vector<char>> bufs;
  std::vector<int16_t> inds;
  if (oparse(&cda, stmt.c_str(), -1, 0, 2)) goto done;
  for (int pos = 1;; pos++) {
    char name[80];
    int32_t namel = sizeof name, dbsize, dsize;
    int16_t type, prec, scale, nullok;
    if (odescr(&cda, pos, &dbsize, &type, name, &namel, &dsize, &prec, &scale, &nullok)) {
      if (cda.rc != ora::ErrNotInSelectList) goto done;
      break;
    }
    std::printf("%s%.*s", pos > 1 ? "\t" : "", static_cast<int>(namel), name);
    bufs.emplace_back(Width);
  }
  if (!bufs.empty()) std::printf("\n");
  inds.resize(bufs.size());
  for (size_t k = 0; k < bufs.size(); k++)
    if (odefin(&cda, static_cast<int>(k) + 1, reinterpret_cast<uint8_t *>(bufs[k].data()), Width,
               ORA_EXT_STRING, -1, &inds[k], nullptr, -1, -1, nullptr, nullptr))
      goto done;
  if (oexec(&cda)) goto done;
  if (bufs.empty()) {
    std::printf("%u row(s) processed.\n", static_cast<unsigned>(cda.rpc));
    ok = true;
    goto done;
  }
  while (ofetch(&cda) == 0) {
    for (size_t k = 0; k < bufs.size(); k++)
      std::printf("%s%s", k ? "\t" : "", inds[k] == -1 ? "" : bufs[k].data());
    std::printf("\n");
  }
  ok = cda.rc == ora::ErrNoData;
  if (ok) std::printf("%u row(s) selected.\n", static_cast<unsigned>(cda.rpc));
done:
  if (!ok) oraError(lda, cda.rc, stmt);
  oclose(&cda);
  return ok;
}

} // namespace

int main(int argc, char **argv) {
  const char *home = std::getenv("ORACLE_HOME");
  const char *sid = std::getenv("ORACLE_SID");
  const char *env = std::getenv("ORADMIN_PASSWORD");
  std::string pw = env ? env : "";
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i++) {
    std::string opt = argv[i];
    if (i + 1 >= argc) {
      usage();
      return 2;
    }
    if (opt == "-H")
      home = argv[++i];
    else if (opt == "-s")
      sid = argv[++i];
    else if (opt == "-p") {
      pw = argv[++i];
      dbc::wipeArgument(argv[i]);
    } else if (opt == "-w") {
      if (!dbc::readPasswordFile(argv[++i], pw)) {
        std::fprintf(stderr, "oradmin: cannot read the password file %s\n", argv[i]);
        return 2;
      }
    } else {
      usage();
      return 2;
    }
  }
  if (i >= argc || !home || !sid) {
    usage();
    return 2;
  }
  std::string cmd = argv[i++];
  if (cmd == "create" && i == argc) {
    if (pw.empty()) {
      std::fprintf(stderr, "oradmin: no password for SYSTEM (-p or ORADMIN_PASSWORD)\n");
      return 2;
    }
    dbc::Error e = ora::createDatabase(home, sid, pw);
    if (!e.ok()) {
      std::fprintf(stderr, "oradmin: cannot create database %s: %s\n", sid, e.message.c_str());
      return 1;
    }
    std::printf("Database %s created.\n", sid);
    return 0;
  }
  if (cmd == "adduser" && i + 1 == argc) {
    if (pw.empty()) {
      std::fprintf(stderr, "oradmin: no password for the user (-p or ORADMIN_PASSWORD)\n");
      return 2;
    }
    dbc::Error e = ora::addUser(home, sid, argv[i], pw);
    if (!e.ok()) {
      std::fprintf(stderr, "oradmin: cannot add user %s: %s\n", argv[i], e.message.c_str());
      return 1;
    }
    std::printf("User %s created.\n", OraFoldName(argv[i]).c_str());
    return 0;
  }
  if (cmd == "sql" && i < argc) {
    std::string user = argv[i++];
    std::vector<std::string> stmts;
    if (i + 2 == argc && std::strcmp(argv[i], "-f") == 0) {
      std::ifstream in(argv[i + 1]);
      if (!in) {
        std::fprintf(stderr, "oradmin: cannot read %s\n", argv[i + 1]);
        return 1;
      }
      std::stringstream ss;
      ss << in.rdbuf();
      stmts = splitScript(ss.str());
    } else {
      for (; i < argc; i++)
        for (std::string &s : splitScript(argv[i])) stmts.push_back(std::move(s));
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
    int status = 0;
    for (const std::string &s : stmts)
      if (!runStatement(&lda, s)) {
        status = 1;
        break;
      }
    ologof(&lda);
    return status;
  }
  usage();
  return 2;
}
