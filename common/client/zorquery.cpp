// zorodbc-query: one session with an agent from the command line: connect,
// run one query, print its rows, disconnect.
//
//   zorodbc-query -h host -p port -d database -u user [-w password-file] [-o] [query]
//
// -o prints the session's connection options after the connect (the query
// may then be left out).  The password is read from the first line of the
// password file, or else from the environment variable ZOR_PASSWORD; it
// never stands on the command line, where process listings would show it.
// A request that the agent refuses is reported with each error triple of
// its answer and the agent's message for it.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "qelclient.h"

namespace {

void Usage() {
  fprintf(stderr,
          "usage: zorodbc-query -h host -p port -d database -u user [-w password-file] [-o] "
          "[query]\n"
          "The password is the first line of the password file, else $ZOR_PASSWORD.\n"
          "-o prints the session's connection options; without it a query is needed.\n");
}

// The agent's text for a triple (request 1007), or "".
std::string MessageOf(QelClient &client, int s, const QclTriple &t) {
  QclAnswer a = client.Error(s, t.component, t.odbcIndex, t.native);
  return a.ok ? a.text : std::string();
}

// Each triple of the answer that reports something, with the agent's text.
void PrintTriples(QelClient &client, int s, const QclAnswer &a, FILE *out) {
  for (const QclTriple &t : a.errors) {
    if (t.component == 0) continue;
    std::string message = MessageOf(client, s, t);
    fprintf(out, "  error triple (component %d, ODBC index %d, native %d)%s%s\n", t.component,
            t.odbcIndex, t.native, message.empty() ? "" : ": ", message.c_str());
  }
}

// True when the answer reports no failure; otherwise prints what failed.
// Warnings are printed with their texts.
bool Succeeded(QelClient &client, const char *what, int s, const QclAnswer &a) {
  if (!a.ok) {
    fprintf(stderr, "%s: no answer from the agent (message layer error %d)\n", what, cserrno);
    return false;
  }
  bool failed = false, reported = false;
  for (const QclTriple &t : a.errors) {
    failed = failed || t.component == 3 || t.component == 4;
    reported = reported || t.component != 0;
  }
  if (!failed) {
    if (reported) {
      printf("%s: warning\n", what);
      PrintTriples(client, s, a, stdout);
    }
    return true;
  }
  fprintf(stderr, "%s failed:\n", what);
  PrintTriples(client, s, a, stderr);
  return false;
}

// The connection options of the session, one line each.
void PrintOptions(QelClient &client) {
  struct Option {
    short number;
    const char *name;
  } options[] = {{109, "current database"}, {102, "autocommit"},      {101, "access mode"},
                 {108, "isolation"},        {1002, "rows per block"}, {1001, "long-column block"}};
  for (const Option &o : options) {
    QclAnswer a = client.GetConnectOption(o.number);
    if (!Succeeded(client, o.name, 0, a)) continue;
    if (a.kind == 0)
      printf("%-18s %s\n", o.name, a.text.c_str());
    else
      printf("%-18s %d\n", o.name, a.value);
  }
}

} // namespace

int main(int argc, char **argv) {
  std::string host = "127.0.0.1", database, user, passwordFile;
  int port = 0;
  bool showOptions = false;
  int opt;
  while ((opt = getopt(argc, argv, "h:p:d:u:w:o")) != -1) {
    switch (opt) {
    case 'h': host = optarg; break;
    case 'p': port = atoi(optarg); break;
    case 'd': database = optarg; break;
    case 'u': user = optarg; break;
    case 'w': passwordFile = optarg; break;
    case 'o': showOptions = true; break;
    default: Usage(); return 2;
    }
  }
  if (optind + 1 < argc || (optind == argc && !showOptions) || port <= 0 || user.empty()) {
    Usage();
    return 2;
  }
  const std::string query = optind < argc ? argv[optind] : "";

  std::string password;
  if (!passwordFile.empty()) {
    std::ifstream in(passwordFile);
    if (!in || !std::getline(in, password)) {
      fprintf(stderr, "zorodbc-query: cannot read the password file %s\n", passwordFile.c_str());
      return 2;
    }
  } else if (const char *env = getenv("ZOR_PASSWORD")) {
    password = env;
  }

  QelClient client;
  if (!client.Open(host, port, 30)) {
    fprintf(stderr, "zorodbc-query: cannot open a session on %s port %d (message layer error %d)\n",
            host.c_str(), port, cserrno);
    return 1;
  }
  if (!Succeeded(client, "connect", 0, client.Connect(200, database, user, password))) return 1;
  password.assign(password.size(), '\0');
  if (showOptions) PrintOptions(client);
  if (query.empty()) {
    client.Disconnect();
    client.Close();
    return 0;
  }

  const int clientHandle = 1;
  QclAnswer alloc = client.AllocStmt(clientHandle);
  if (!Succeeded(client, "allocate statement", 0, alloc) || alloc.statement <= 0) return 1;
  const int s = alloc.statement;

  QclAnswer prepared = client.Prepare(s, query);
  if (!Succeeded(client, "prepare", s, prepared)) return 1;
  QclAnswer described = client.DescribeCol(s);
  if (!Succeeded(client, "describe", s, described)) return 1;
  QclAnswer executed = client.Execute(s);
  if (!Succeeded(client, "execute", s, executed)) return 1;

  std::string head;
  for (const QclDescribeEntry &e : described.describe) head += (head.empty() ? "" : " | ") + e.name;
  if (!head.empty()) printf("%s\n", head.c_str());

  long rows = 0;
  if (prepared.resultSet == 1) {
    for (;;) {
      QclAnswer block = client.FetchLine(s);
      if (!Succeeded(client, "fetch", s, block)) return 1;
      for (const QclRow &row : block.rows) {
        std::string line;
        for (const QclValue &v : row)
          line += (line.empty() ? "" : " | ") + (v.indicator == 2 ? "<long>" : v.Text());
        printf("%s\n", line.c_str());
        rows++;
      }
      if (block.endState != 1) break;
    }
    printf("(%ld row%s)\n", rows, rows == 1 ? "" : "s");
  } else {
    long processed = 0;
    for (int n : executed.rowCounts) processed += n;
    printf("(%ld row%s processed)\n", processed, processed == 1 ? "" : "s");
  }

  client.FreeStmt(s, 1);
  client.Disconnect();
  client.Close();
  return 0;
}
