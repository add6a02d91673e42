// zorodbc-query: one session with an agent from the command line: connect,
// run one query, print its rows, disconnect.
//
//   zorodbc-query -h host -p port -d database -u user [-w password-file] [-o] [query]
//
// -o prints the session's connection options after the connect (the query
// may then be left out).  Rows and counts go to standard output, in the
// tools' one layout (resultlayout.h); warnings and failures to standard
// error, so that a script reads the rows alone.  The password is read from the first line of the
// password file, or else from the environment variable ZOR_PASSWORD; it
// never stands on the command line, where process listings would show it.
// A connect that the agent refuses for a reason the user can mend (the
// password, the access file, the database) is said in words; a refused
// request is reported with each error triple of its answer and the agent's
// message for it.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "cslayer.h"
#include "qelclient.h"
#include "qelproto.h"
#include "resultlayout.h"

namespace {

void Usage(FILE *to) {
  fprintf(to, "usage: zorodbc-query -h host -p port -d database -u user [-w password-file] [-o] "
              "[query]\n"
              "The password is the first line of the password file, else $ZOR_PASSWORD.\n"
              "-o prints the session's connection options; without it a query is needed.\n"
              "The rows are printed with a header and a row count (a NULL as an empty value),\n"
              "the values separated by \" | \"; a value holding \"|\", a double quote or a line\n"
              "end is written in double quotes, its own double quotes doubled. Warnings and\n"
              "failures go to standard error; a failure stops the query.\n");
}

// A mistake on the command line: its reason, then one line of help.
int Mistake(const std::string &reason) {
  fprintf(stderr, "zorodbc-query: %s\nTry 'zorodbc-query --help'.\n", reason.c_str());
  return 2;
}

// The agent's text for a triple (request 1007), or "".
std::string MessageOf(QelClient &client, int s, const QclTriple &t) {
  QclAnswer a = client.Error(s, t.component, t.odbcIndex, t.native);
  return a.ok ? a.text : std::string();
}

// The SQLSTATE of an ODBC error index (its place in ODBC 2.0's list) and
// the standard text, for the indexes the agents use; "" for another.
std::string StateOf(short odbcIndex) {
  static const struct {
    short index;
    const char *state, *text;
  } states[] = {
      {1, "01000", "General warning"},
      {3, "01004", "Data truncated"},
      {7, "01S02", "Option value changed"},
      {8, "01S03", "No rows updated or deleted"},
      {9, "01S04", "More than one row updated or deleted"},
      {10, "07001", "Wrong number of parameters"},
      {11, "07006", "Restricted data type attribute violation"},
      {12, "08001", "Unable to connect to data source"},
      {18, "21S01", "Insert value list does not match column list"},
      {19, "21S02", "Degree of derived table does not match column list"},
      {21, "22003", "Numeric value out of range"},
      {22, "22005", "Error in assignment"},
      {23, "22008", "Datetime field overflow"},
      {24, "22012", "Division by zero"},
      {26, "23000", "Integrity constraint violation"},
      {29, "28000", "Invalid authorization"},
      {30, "34000", "Invalid cursor name"},
      {31, "37000", "Syntax error or access violation"},
      {32, "3C000", "Duplicate cursor name"},
      {34, "42000", "Syntax error or access violation"},
      {49, "S0001", "Base table or view already exists"},
      {50, "S0002", "Base table not found"},
      {51, "S0011", "Index already exists"},
      {52, "S0012", "Index not found"},
      {53, "S0021", "Column already exists"},
      {54, "S0022", "Column not found"},
      {56, "S1000", "General error"},
      {57, "S1001", "Memory allocation failure"},
      {62, "S1009", "Invalid argument value"},
      {64, "S1011", "Operation invalid at this time"},
      {88, "S1C00", "Driver not capable"},
  };
  for (const auto &e : states)
    if (e.index == odbcIndex) return std::string(e.state) + " " + e.text;
  return {};
}

// Each triple of the answer that reports something, with the agent's text;
// for an error without a native number, whose text the agent does not
// keep, the SQLSTATE of its index and the standard text.
void PrintTriples(QelClient &client, int s, const QclAnswer &a, FILE *out) {
  for (const QclTriple &t : a.errors) {
    if (t.component == 0) continue;
    std::string message = t.native == 0 ? StateOf(t.odbcIndex) : MessageOf(client, s, t);
    fprintf(out, "  error triple (component %d, ODBC index %d, native %d)%s%s\n", t.component,
            t.odbcIndex, t.native, message.empty() ? "" : ": ", message.c_str());
  }
}

// The reason, in words, of a refused connect the user can mend; "" for the
// others.  The agent answers with bare triples here (its message for them
// is no help: there is no session yet), so the client names them.
std::string ConnectReason(const QclTriple &t, const std::string &user,
                          const std::string &database) {
  if (t.component == 4 && t.odbcIndex == QEL_28000)
    return "the database refused user " + user + ": wrong user name or password";
  if (t.component == 3 && t.odbcIndex == QEL_S1000 && t.native == QEL_ACCESS_REFUSED)
    return "user " + user + " may not connect to " +
           (database.empty() ? std::string("the default database") : "database " + database) +
           ": the agent's access file refuses it";
  if (t.component == 4 && t.odbcIndex == QEL_S1000 && t.native == QEL_NO_DATABASE)
    return (database.empty() ? std::string("the default database") : "database " + database) +
           " is not available: no such database, or it cannot be opened";
  return {};
}

// True when the answer reports no failure; otherwise prints what failed:
// the reason in words when there is one, else each triple with its text.
// Warnings are printed with their texts, on standard error as failures
// are, so that standard output holds only what was asked for.
bool Succeeded(QelClient &client, const char *what, int s, const QclAnswer &a,
               const std::string &reason = "") {
  if (!a.ok) {
    fprintf(stderr, "zorodbc-query: %s: the agent ended the session without an answer\n", what);
    return false;
  }
  bool failed = false, reported = false;
  for (const QclTriple &t : a.errors) {
    failed = failed || t.component == 3 || t.component == 4;
    reported = reported || t.component != 0;
  }
  if (!failed) {
    if (reported) {
      fprintf(stderr, "%s: warning\n", what);
      PrintTriples(client, s, a, stderr);
    }
    return true;
  }
  if (!reason.empty()) {
    const QclTriple t = a.triple();
    fprintf(stderr, "zorodbc-query: %s failed: %s (error %d, %d, %d)\n", what, reason.c_str(),
            t.component, t.odbcIndex, t.native);
    return false;
  }
  fprintf(stderr, "%s failed:\n", what);
  PrintTriples(client, s, a, stderr);
  return false;
}

// The value of a connection option in words: ODBC's names of its codes,
// a row block's size in rows or (given as a negative number) kilobytes.
std::string OptionValue(short number, int value) {
  switch (number) {
  case 102: return value == 0 ? "off" : value == 1 ? "on" : std::to_string(value);
  case 101: return value == 0 ? "read-write" : value == 1 ? "read-only" : std::to_string(value);
  case 108:
    switch (value) {
    case 1: return "read uncommitted";
    case 2: return "read committed";
    case 4: return "repeatable read";
    case 8: return "serializable";
    case 16: return "versioning";
    default: return std::to_string(value);
    }
  case 1002: return value < 0 ? std::to_string(-value) + " KB" : std::to_string(value) + " rows";
  case 1001: return std::to_string(value) + " bytes";
  default: return std::to_string(value);
  }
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
      printf("%-18s %s\n", o.name, OptionValue(o.number, a.value).c_str());
  }
}

// Why the session could not be opened, from the message layer's error and
// the system's.
std::string OpenFailure(int csError, int systemError) {
  switch (csError) {
  case CSEHOST: return "unknown host";
  case CSESERVICE: return "not a port number";
  case CSECONNECT1:
  case CSECONNECT2:
    return systemError ? strerror(systemError) : std::string("the connection was refused");
  case CSERECVPORT:
  case CSERECVTIMER:
    return "what answered is not an agent, or the agent ended at once: see its trace (the file"
           " of its -output= option) and the system log (journalctl -t zorload, or"
           " /var/log/syslog), where zorload says why it did not start the agent";
  default:
    return systemError ? strerror(systemError) : "message layer error " + std::to_string(csError);
  }
}

// Fetches the statement's open result to its end and prints its rows and
// their count; columns: the result's formats, when the answer gave them.
bool PrintRows(QelClient &client, int s, const std::vector<QclColumnFormat> *columns) {
  long rows = 0;
  for (;;) {
    QclAnswer block = columns ? client.FetchLine(s, *columns) : client.FetchLine(s);
    if (!Succeeded(client, "fetch", s, block)) return false;
    for (const QclRow &row : block.rows) {
      std::vector<std::string> values;
      for (const QclValue &v : row)
        values.push_back(v.indicator == 0 ? "" : v.indicator == 2 ? "<long>" : v.Text());
      results::PrintRow(stdout, values);
      rows++;
    }
    if (block.endState != 1) break;
  }
  results::PrintRowCount(stdout, rows);
  return true;
}

} // namespace

int main(int argc, char **argv) {
  std::string host = "127.0.0.1", database, user, passwordFile;
  int port = 0;
  bool showOptions = false;
  // -h alone asks for help; with a value it names the host.
  bool help = argc == 2 && std::string(argv[1]) == "-h";
  for (int k = 1; k < argc; k++) help = help || std::string(argv[k]) == "--help";
  if (help) {
    Usage(stdout);
    return 0;
  }
  // A long option is named whole (getopt would take "--version" for "-"
  // and letters); the query itself may stand anywhere.
  for (int k = 1; k < argc && std::string(argv[k]) != "--"; k++) {
    const std::string arg = argv[k];
    if (arg.size() == 2 && arg[0] == '-' && strchr("hpduw", arg[1]))
      k++; // its value
    else if (arg.rfind("--", 0) == 0)
      return Mistake("unknown option " + arg);
  }
  int opt;
  while ((opt = getopt(argc, argv, ":h:p:d:u:w:o")) != -1) {
    switch (opt) {
    case 'h': host = optarg; break;
    case 'p': port = atoi(optarg); break;
    case 'd': database = optarg; break;
    case 'u': user = optarg; break;
    case 'w': passwordFile = optarg; break;
    case 'o': showOptions = true; break;
    case ':':
      return Mistake(std::string("option -") + static_cast<char>(optopt) + " needs a value");
    default: return Mistake(std::string("unknown option -") + static_cast<char>(optopt));
    }
  }
  if (port <= 0 || port > 65535) return Mistake("no port (-p) or not a port number");
  if (user.empty()) return Mistake("no user (-u)");
  if (optind == argc && !showOptions) return Mistake("no query");
  if (optind + 1 < argc) return Mistake("more than one query: quote the query as one argument");
  const std::string query = optind < argc ? argv[optind] : "";

  std::string password;
  if (!passwordFile.empty()) {
    // Like ssh and libpq, a password file that group or others may read
    // is refused.
    std::ifstream in(passwordFile);
    struct stat st;
    if (!in || stat(passwordFile.c_str(), &st) != 0) {
      fprintf(stderr, "zorodbc-query: password file %s: %s\n", passwordFile.c_str(),
              strerror(errno));
      return 2;
    }
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
      fprintf(stderr,
              "zorodbc-query: password file %s: group or others may read it (chmod 600 it)\n",
              passwordFile.c_str());
      return 2;
    }
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
  } else if (const char *env = getenv("ZOR_PASSWORD")) {
    password = env;
  }

  if (password.empty()) {
    fprintf(stderr,
            "zorodbc-query: no password for %s\n"
            "Put it in $ZOR_PASSWORD or in a file given by -w.\n",
            user.c_str());
    return 2;
  }

  QelClient client;
  errno = 0;
  if (!client.Open(host, port, 30)) {
    const int csError = cserrno, systemError = errno;
    fprintf(stderr, "zorodbc-query: cannot connect to %s port %d: %s\n", host.c_str(), port,
            OpenFailure(csError, systemError).c_str());
    if (csError == CSECONNECT1 || csError == CSECONNECT2)
      fprintf(stderr, "Is the agent's service on that port (/etc/services, /etc/inetd.conf)?\n");
    return 1;
  }
  QclAnswer connected = client.Connect(200, database, user, password);
  if (!Succeeded(client, "connect", 0, connected,
                 connected.ok ? ConnectReason(connected.triple(), user, database) : "")) {
    return 1;
  }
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

  std::vector<std::string> names;
  for (const QclDescribeEntry &e : described.describe) names.push_back(e.name);
  // A procedure call shows its first result only once it runs: the
  // execute's answer gives its columns, a new description their names.
  std::vector<QclColumnFormat> columns; // a result's own, when its answer gave them
  if (prepared.resultSet != 1 && !executed.columns.empty()) {
    columns = executed.columns;
    names.clear();
    QclAnswer again = client.DescribeCol(s);
    if (again.ok && again.triple().component != 3 && again.triple().component != 4)
      for (const QclDescribeEntry &e : again.describe) names.push_back(e.name);
    for (size_t k = names.size(); k < columns.size(); k++) names.push_back(std::to_string(k + 1));
  }
  if (!names.empty()) results::PrintHeader(stdout, names);

  if (prepared.resultSet == 1 || !columns.empty()) {
    if (!PrintRows(client, s, columns.empty() ? nullptr : &columns)) return 1;
    // A procedure call may answer more results (row results, its return
    // status last): each is printed the same way.
    for (;;) {
      QclAnswer more = client.MoreResults(s);
      if (!more.ok || more.flag == 0) break;
      const QclTriple t = more.triple();
      if (t.component == 3 && t.odbcIndex == QEL_S1000 && t.native == QEL_RESULT_STATE) break;
      if (!Succeeded(client, "more results", s, more)) return 1;
      if (more.flag == 3) columns = more.columns;
      names.clear();
      QclAnswer again = client.DescribeCol(s);
      if (again.ok && again.triple().component != 3 && again.triple().component != 4)
        for (const QclDescribeEntry &e : again.describe) names.push_back(e.name);
      for (size_t k = names.size(); k < columns.size(); k++) names.push_back(std::to_string(k + 1));
      printf("\n");
      if (!names.empty()) results::PrintHeader(stdout, names);
      if (!PrintRows(client, s, columns.empty() ? nullptr : &columns)) return 1;
    }
  } else {
    long processed = 0;
    for (int n : executed.rowCounts) processed += n;
    results::PrintProcessed(stdout, processed);
  }

  client.FreeStmt(s, 1);
  client.Disconnect();
  client.Close();
  return 0;
}
