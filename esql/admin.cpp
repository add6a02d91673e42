// The engine's settings and database creation.
#include "admin.h"
#include "esqlint.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace esql {

std::string initEngine(bool online, std::string_view version) {
  const char *home = std::getenv("INFORMIXDIR");
  if (!home || !*home) return "INFORMIXDIR is not set";
  if (version.empty() || version.size() > 8) return "the version must have 1 to 8 characters";
  for (char c : version)
    if (c < 0x20 || c > 0x7e) return "the version must be printable";
  // The data directory and its dbs/ are made where missing.
  if (mkdir(home, 0755) != 0 && errno != EEXIST)
    return std::string(home) + ": " + std::strerror(errno);
  std::string dbs = std::string(home) + "/dbs";
  if (mkdir(dbs.c_str(), 0755) != 0 && errno != EEXIST) return dbs + ": " + std::strerror(errno);
  std::string conf = std::string(home) + "/engine.conf";
  std::ofstream out(conf, std::ios::trunc);
  out << "kind=" << (online ? "OL" : "SE") << "\nversion=" << version << "\n";
  out.close();
  if (!out || chmod(conf.c_str(), 0644) != 0) return conf + ": cannot be written";
  return {};
}

std::string engineSettings() {
  const char *home = std::getenv("INFORMIXDIR");
  if (!home || !*home) return {};
  std::ifstream in(std::string(home) + "/engine.conf");
  if (!in) return {};
  Engine e = readEngine();
  return (e.online ? "OL " : "SE ") + e.version;
}

std::string createDatabase(std::string_view name, bool logging, bool ansi) {
  std::string canonical;
  std::string path = databasePath(name, &canonical);
  if (path.empty()) {
    const char *home = std::getenv("INFORMIXDIR");
    if (!home || !*home) return "INFORMIXDIR is not set";
    return "not a valid database name: " + std::string(name) +
           " (a name holds 1 to 18 letters, digits and _)";
  }
  std::string dir = path.substr(0, path.rfind('/'));
  if (mkdir(dir.c_str(), 0770) != 0) {
    if (errno == EEXIST) return "database " + canonical + " exists";
    return dir + ": " + std::strerror(errno);
  }
  // Set-group-id: every file made in it (the journals of each session
  // too) takes the directory's group, so all its members can use it.
  chmod(dir.c_str(), 02770);
  std::ofstream out(dir + "/flags");
  out << "logging=" << (logging || ansi ? 1 : 0) << "\nansi=" << (ansi ? 1 : 0) << "\n";
  out.close();
  if (!out || chmod((dir + "/flags").c_str(), 0640) != 0) return dir + "/flags: cannot be written";
  dbc::Database db;
  dbc::Error e = db.open(path, true);
  if (e.ok()) {
    // Its catalog, so that other databases can read it before it is
    // ever opened.
    e = db.exec("BEGIN");
    if (e.ok()) e = createCatalog(db.handle(), readEngine().version);
    db.exec(e.ok() ? "COMMIT" : "ROLLBACK");
  }
  if (!e.ok()) return path + ": " + e.message;
  db.close();
  chmod(path.c_str(), 0660);
  return {};
}

bool beginBatch() {
  if (!Current.db.isOpen() || Current.ansi || inWork()) return false;
  if (!internalExec("BEGIN").ok()) return false;
  Current.changed.clear();
  Current.schemaChanged = false;
  return true;
}

namespace {

// A statement that failed in the batch may have taken the whole
// transaction back.
bool batchOpen() { return Current.db.isOpen() && Current.db.inTransaction(); }

} // namespace

bool endBatch(bool commit) {
  bool ok = batchOpen() ? internalExec(commit ? "COMMIT" : "ROLLBACK").ok() : !commit;
  if (batchOpen()) internalExec("ROLLBACK");
  Current.changed.clear();
  Current.schemaChanged = false;
  return ok;
}

} // namespace esql
