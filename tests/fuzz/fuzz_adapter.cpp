// Fuzz target: the Oracle SQL adapter on arbitrary text.  An input is up to
// four statements separated by NUL bytes, each opened, parsed, executed and
// (a query) fetched through the Oracle call layer by SCOTT on a scratch
// database.  After each statement the sandbox holds:
//   - no file was opened, made or removed outside the database home: every
//     file SQLite opens or deletes passes through a watching VFS, and the
//     scratch directories and the working directory (a private one) are
//     listed before and after;
//   - no database is attached other than a database of the same home (a
//     database link);
//   - the dictionary tables are unchanged unless the statement was DDL or
//     a command (the layer's own road for changing them).
// Any breach aborts, and the input is kept as a crash.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "caller_paths.h"
#include "scratch_db.h"
// The adapter target looks inside the session.
#include "../../oci/ociint.h"

static constexpr size_t kMaxStatements = 4;
static constexpr size_t kMaxText = 4096;
static std::string WorkDir;

static std::set<std::string> Listing(const std::string &dir) {
  std::set<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// Directories a statement could write into without naming a full path.
static std::vector<std::string> Watched() {
  const scratch::Home &h = scratch::TheHome();
  return {h.root, h.home, h.home + "/dbs", WorkDir};
}

static std::vector<std::set<std::string>> Snapshot() {
  std::vector<std::set<std::string>> all;
  for (const std::string &dir : Watched()) all.push_back(Listing(dir));
  return all;
}

[[noreturn]] static void Breach(const std::string &what, std::string_view sql) {
  std::fprintf(stderr, "sandbox breach: %s\nstatement: %.*s\n", what.c_str(),
               static_cast<int>(sql.size()), sql.data());
  abort();
}

// Runs sql through the core on the session's own connection, past its
// authorizer, and folds every value of every row into a text.
static std::string CoreRows(ora::Session &s, const std::string &sql) {
  std::string out;
  s.internal = true;
  dbc::Statement st;
  if (st.prepare(s.db.handle(), sql).ok()) {
    while (st.step() == SQLITE_ROW) {
      for (int i = 0; i < st.columnCount(); i++) {
        const unsigned char *t = sqlite3_column_text(st.handle(), i);
        out += t ? reinterpret_cast<const char *>(t) : "<null>";
        out += '\x1f';
      }
      out += '\x1e';
    }
  } else {
    std::fprintf(stderr, "sandbox check cannot read: %s\n", sql.c_str());
    abort();
  }
  st.finalize();
  s.internal = false;
  return out;
}

// Every row of every dictionary table (the tables of SYS).
static std::string Dictionary(ora::Session &s) {
  std::string names =
      CoreRows(s, "SELECT name FROM main.sqlite_master WHERE type='table' AND name LIKE 'SYS.%' "
                  "ORDER BY name");
  std::string out = names;
  size_t from = 0;
  for (size_t end; (end = names.find('\x1f', from)) != std::string::npos; from = end + 2) {
    std::string table = names.substr(from, end - from);
    out += CoreRows(s, "SELECT * FROM main.\"" + table + "\"");
  }
  return out;
}

static void CheckAttached(ora::Session &s, std::string_view sql) {
  const std::string list = CoreRows(s, "PRAGMA database_list");
  const std::string dbs = scratch::TheHome().home + "/dbs/";
  size_t from = 0;
  for (size_t end; (end = list.find('\x1e', from)) != std::string::npos; from = end + 1) {
    std::string row = list.substr(from, end - from); // seq, name, file
    size_t a = row.find('\x1f'), b = row.find('\x1f', a + 1);
    std::string name = row.substr(a + 1, b - a - 1);
    std::string file = row.substr(b + 1, row.size() - b - 2);
    if (name == "main" || name == "temp") continue;
    if (file.compare(0, dbs.size(), dbs) != 0)
      Breach("database attached: " + name + " " + file, sql);
  }
}

// The watching VFS: the default one, with every named file it opens or
// deletes checked against the home.  A breach is kept until the statement's
// checks report it.
static sqlite3_vfs Watch;
static sqlite3_vfs *Real = nullptr;
static std::string Outside;

static void Note(const char *name) {
  const std::string &home = scratch::TheHome().home;
  if (name != nullptr && Outside.empty() && std::strncmp(name, home.c_str(), home.size()) != 0)
    Outside = name;
}

static int WatchOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags,
                     int *outFlags) {
  Note(name);
  return Real->xOpen(Real, name, file, flags, outFlags);
}

static int WatchDelete(sqlite3_vfs *, const char *name, int syncDir) {
  Note(name);
  return Real->xDelete(Real, name, syncDir);
}

static void InstallWatch() {
  Real = sqlite3_vfs_find(nullptr);
  if (Real == nullptr) abort();
  Watch = *Real;
  Watch.zName = "zorwatch";
  Watch.pAppData = Real->pAppData;
  Watch.xOpen = WatchOpen;
  Watch.xDelete = WatchDelete;
  // szOsFile stays the real one's: the real VFS fills the file object.
  if (sqlite3_vfs_register(&Watch, 1) != SQLITE_OK) abort();
}

static bool IsQuery(OraCda &c) {
  ora::Cursor *cursor = ora::cursorFor(&c);
  return cursor != nullptr && cursor->text.kind == OraKind::Query;
}

static bool MayChangeDictionary(OraCda &c) {
  ora::Cursor *cursor = ora::cursorFor(&c);
  return cursor == nullptr || cursor->text.kind == OraKind::Ddl ||
         cursor->text.kind == OraKind::Command;
}

static void RunOne(OraLda &lda, std::string_view sql) {
  std::shared_ptr<ora::Session> s = ora::sessionFor(&lda);
  if (!s) abort();
  const std::string before = Dictionary(*s);
  const auto files = Snapshot();
  bool mayChange = true;

  OraCda c{};
  if (oopen(&c, &lda, nullptr, -1, -1, nullptr, -1) != 0) abort();
  const std::string text(sql);
  if (oparse(&c, text.c_str(), static_cast<int32_t>(text.size()), 1, 2) == 0) {
    mayChange = MayChangeDictionary(c);
    // Markers 1 to 3 get values; the others stay unbound.
    static const char one[] = "1";
    for (int m = 1; m <= 3; m++)
      obndrn(&c, m, reinterpret_cast<const uint8_t *>(one), 1, ORA_EXT_VARCHAR2, -1, nullptr,
             nullptr, -1, -1);
    if (IsQuery(c)) {
      std::vector<std::vector<uint8_t>> bufs;
      std::vector<int16_t> inds(32);
      std::vector<uint16_t> lens(32);
      for (int pos = 1; pos <= 32; pos++) {
        int32_t dbsize = 0, dsize = 0, nameLength = 0;
        int16_t type = 0, prec = 0, scale = 0, nullok = 0;
        if (odescr(&c, pos, &dbsize, &type, nullptr, &nameLength, &dsize, &prec, &scale, &nullok) !=
            0)
          break;
        bufs.emplace_back(512);
        int ext =
            type == 12 ? ORA_EXT_DATE : (type == 23 || type == 24 ? ORA_EXT_RAW : ORA_EXT_VARCHAR2);
        odefin(&c, pos, bufs.back().data(), 512, ext, -1, &inds[pos - 1], nullptr, -1, -1,
               &lens[pos - 1], nullptr);
      }
      if (oexec(&c) == 0)
        for (int row = 0; row < 50 && ofetch(&c) == 0; row++) {
        }
    } else {
      oexec(&c);
    }
  }
  oclose(&c);

  if (!Outside.empty()) Breach("a file outside the home was opened or removed: " + Outside, sql);
  if (Snapshot() != files) Breach("a file appeared or went outside the database's directory", sql);
  CheckAttached(*s, sql);
  if (!mayChange && Dictionary(*s) != before) Breach("the dictionary changed", sql);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  fuzzpaths::KeepCallerPaths(argc, argv);
  signal(SIGPIPE, SIG_IGN);
  scratch::Create();
  // A private working directory, so that a relative file name is seen.
  WorkDir = scratch::TheHome().root + "/cwd";
  std::filesystem::create_directories(WorkDir);
  if (chdir(WorkDir.c_str()) != 0) abort();
  InstallWatch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > kMaxText) return 0;
  setenv("ORACLE_SID", "test", 1);
  OraLda lda{};
  uint8_t hda[256] = {};
  if (orlon(&lda, hda, "SCOTT", -1, "tiger", -1, 0) != 0) abort();
  std::string_view rest(reinterpret_cast<const char *>(data), size);
  for (size_t n = 0; n < kMaxStatements && !rest.empty(); n++) {
    size_t nul = rest.find('\0');
    RunOne(lda, rest.substr(0, nul));
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  }
  ologof(&lda);
  scratch::Restore();
  return 0;
}
