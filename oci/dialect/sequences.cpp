// Sequences: "seq.NEXTVAL" and "seq.CURRVAL" in a statement, and the
// functions they become.
//
// NEXTVAL takes its number in the database's sequence file, a SQLite file
// of its own beside the data file, in a transaction of its own: the
// session's transaction on the data file (which holds that file's write
// lock until it ends) neither waits for it nor takes it back on rollback,
// and every session takes its numbers from the same row, so no number is
// given twice. The file keeps, per sequence obj#, the next number and the
// high-water mark of the numbers taken (LAST_NUMBER of USER_SEQUENCES,
// moved a CACHE's worth at a time as Oracle moves it); a sequence without
// a row there starts at its seq$ highwater (its START WITH). CURRVAL is the
// session's own: the number its last NEXTVAL gave. A statement that takes
// a sequence's NEXTVAL takes one number per row: its first reference to
// the sequence takes it, the others give it.
#include "adapt_int.h"
#include "oraerror.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace oradict {

namespace {

constexpr int PrivSelect = 9;

// obj# of sequence owner.name, or -1.
long long SequenceNumber(sqlite3 *db, const std::string &owner, const std::string &name) {
  dbc::Statement q(db, "SELECT o.\"obj#\" FROM \"SYS.OBJ$\" o JOIN \"SYS.USER$\" u ON u.\"user#\" "
                       "= o.\"owner#\" WHERE o.type = 6 AND u.name = ?1 AND o.name = ?2");
  q.bindAll(owner, name);
  return q.next() ? q.integer(0) : -1;
}

// The sequence a synonym of owner stands for.
bool SequenceSynonym(sqlite3 *db, const std::string &owner, const std::string &name,
                     std::string *towner, std::string *tname) {
  dbc::Statement q(db,
                   "SELECT sy.owner, sy.name FROM \"SYS.OBJ$\" o JOIN \"SYS.SYN$\" sy ON "
                   "sy.\"obj#\" = o.\"obj#\" JOIN \"SYS.USER$\" u ON u.\"user#\" = o.\"owner#\" "
                   "WHERE o.type = 5 AND u.name = ?1 AND o.name = ?2 AND sy.node IS NULL");
  q.bindAll(owner, name);
  if (!q.next() || q.type(0) == SQLITE_NULL) return false;
  *towner = q.text(0);
  *tname = q.text(1);
  return true;
}

// The owner, an administrator, or a grantee of SELECT (or PUBLIC) uses
// another user's sequence.
bool MayUse(sqlite3 *db, const OraSession &ses, const std::string &owner, long long obj) {
  if (owner == ses.user || OraIsAdmin(ses)) return true;
  dbc::Statement q(db, "SELECT 1 FROM \"SYS.OBJAUTH$\" WHERE \"obj#\" = ?1 AND \"privilege#\" = ?2 "
                       "AND \"grantee#\" IN (?3, 1)");
  q.bindAll(obj, PrivSelect, ses.uid);
  return q.next();
}

void ResultError(sqlite3_context *ctx, const std::string &message) {
  sqlite3_result_error(ctx, message.c_str(), -1);
}

// The failure of the sequence file f (at path): another session's lock is
// ORA-00054; anything else is ORA-27041 with the path in the way and the
// system's reason, as for any file of the database the layer cannot use.
void FileError(sqlite3_context *ctx, sqlite3 *f, const std::string &path) {
  const int rc = f ? sqlite3_errcode(f) & 0xff : SQLITE_CANTOPEN;
  if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
    return ResultError(ctx, ora::errorMessage(ora::ErrBusy));
  std::string why = dbc::accessProblem(path.substr(0, path.rfind('/')));
  struct stat st;
  if (why.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    why = path + ": " + std::strerror(EISDIR);
  if (why.empty()) why = path + ": " + sqlite3_errstr(rc);
  ResultError(ctx, ora::errorMessage(ora::ErrFileOpen) + "\n" + why);
}

// The session's connection to the sequence file of the data file of db;
// null (and the error set) when it cannot be opened for writing.
sqlite3 *SequenceFile(sqlite3_context *ctx, OraSession *ses) {
  if (ses->sequence_file) return ses->sequence_file.get();
  const char *data = sqlite3_db_filename(sqlite3_context_db_handle(ctx), "main");
  if (!data || !*data) {
    ResultError(ctx, ora::errorMessage(ora::ErrNotAvailable));
    return nullptr;
  }
  sqlite3 *f = nullptr;
  std::string path = std::string(data) + "-seq";
  int rc = sqlite3_open_v2(path.c_str(), &f, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::shared_ptr<sqlite3> file(f, sqlite3_close);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(f, dbc::BusyTimeoutMs);
    rc = sqlite3_exec(f,
                      "PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS seq(obj INTEGER PRIMARY "
                      "KEY, next INTEGER NOT NULL, highwater INTEGER NOT NULL)",
                      nullptr, nullptr, nullptr);
  }
  // A file the account may only read opens read-only.
  if (rc == SQLITE_OK && sqlite3_db_readonly(f, "main") == 1) rc = SQLITE_READONLY;
  if (rc != SQLITE_OK) {
    FileError(ctx, rc == SQLITE_READONLY ? nullptr : f, path);
    return nullptr;
  }
  ses->sequence_file = std::move(file);
  return f;
}

// What seq$ says of a sequence.
struct Definition {
  long long increment = 1, start = 1, cache = 0;
  double minvalue = 0, maxvalue = 0;
  bool cycle = false;
};

bool ReadDefinition(sqlite3 *db, long long obj, Definition *d) {
  dbc::Statement q(db, "SELECT \"increment$\", minvalue, maxvalue, cycle, cache, highwater FROM "
                       "\"SYS.SEQ$\" WHERE \"obj#\" = ?1");
  q.bindAll(obj);
  if (!q.next()) return false;
  d->increment = q.integer(0);
  d->minvalue = q.real(1);
  d->maxvalue = q.real(2);
  d->cycle = q.integer(3) != 0;
  d->cache = q.integer(4);
  d->start = q.integer(5);
  return true;
}

} // namespace

namespace {

// A sequence reference "[owner.]name.NEXTVAL|CURRVAL" at s[i]: false when
// none starts there. end: past it; obj: the sequence's obj# (-1 when it
// is missing or not the user's to use).
struct SequenceRef {
  size_t end = 0;
  bool next = false;
  std::string name; // as written, for messages
  long long obj = -1;
};
bool ReadSequenceRef(Ctx &c, const Seq &s, size_t i, SequenceRef *r) {
  if (i >= s.size() || !IsIdent(s[i]) || (i > 0 && IsOp(s[i - 1], "."))) return false;
  size_t k = i;
  std::string owner, name = IdentName(s[k]);
  if (k + 4 < s.size() && IsOp(s[k + 1], ".") && IsIdent(s[k + 2]) && IsOp(s[k + 3], ".")) {
    owner = name;
    name = IdentName(s[k + 2]);
    k += 2;
  }
  if (k + 2 >= s.size() || !IsOp(s[k + 1], ".") || s[k + 2].group ||
      !(IsWord(s[k + 2], "NEXTVAL") || IsWord(s[k + 2], "CURRVAL")))
    return false;
  r->end = k + 3;
  r->next = IsWord(s[k + 2], "NEXTVAL");
  r->name = name;
  std::string o = owner.empty() ? c.ses->user : owner, n = name;
  r->obj = SequenceNumber(c.db, o, n);
  std::string to, tn;
  if (r->obj < 0 && (SequenceSynonym(c.db, o, n, &to, &tn) ||
                     (owner.empty() && SequenceSynonym(c.db, "PUBLIC", n, &to, &tn)))) {
    o = to;
    r->obj = SequenceNumber(c.db, o, tn);
  }
  if (r->obj >= 0 && !MayUse(c.db, *c.ses, o, r->obj)) r->obj = -1;
  return true;
}

} // namespace

void FindNextvals(Ctx &c, const Seq &s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i].group) {
      FindNextvals(c, s[i].kids);
      continue;
    }
    SequenceRef r;
    if (!ReadSequenceRef(c, s, i, &r)) continue;
    if (r.next && r.obj >= 0) c.nextval_seqs.insert(r.obj);
    i = r.end - 1;
  }
}

bool RewriteSequenceRef(Ctx &c, Seq &s, size_t i) {
  SequenceRef r;
  if (!ReadSequenceRef(c, s, i, &r)) return false;
  if (r.obj < 0) {
    SetErr(c, ora::ErrNoSequence);
    return true;
  }
  // The first reference of a sequence whose NEXTVAL the statement takes
  // takes it; the others give the number it took.
  const bool take = c.nextval_seqs.count(r.obj) && c.nextval_written.insert(r.obj).second;
  Seq call{MakeWord(take ? "ora_nextval" : "ora_currval", s[i].tok.sp),
           MakeGroup({MakeWord(std::to_string(r.obj), false), MakeOp(",", false),
                      Node{Tok{TokKind::Str, QuoteLiteral(r.name), true}, false, {}}},
                     false)};
  s.erase(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(r.end));
  s.insert(s.begin() + static_cast<long>(i), call.begin(), call.end());
  return true;
}

// ora_nextval(obj#, name): the sequence's next number.
void FnNextval(sqlite3_context *ctx, int, sqlite3_value **argv) {
  auto *ses = static_cast<OraSession *>(sqlite3_user_data(ctx));
  const long long obj = sqlite3_value_int64(argv[0]);
  const std::string name = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
  Definition d;
  if (!ReadDefinition(sqlite3_context_db_handle(ctx), obj, &d))
    return ResultError(ctx, ora::errorMessage(ora::ErrNoSequence));
  sqlite3 *f = SequenceFile(ctx, ses);
  if (!f) return;
  const std::string path = sqlite3_db_filename(f, "main");
  if (!dbc::exec(f, "BEGIN IMMEDIATE").ok()) return FileError(ctx, f, path);
  long long value = d.start, highwater = d.start;
  {
    dbc::Statement q(f, "SELECT next, highwater FROM seq WHERE obj = ?1");
    q.bindAll(obj);
    if (q.next()) value = q.integer(0), highwater = q.integer(1);
  }
  const bool up = d.increment > 0;
  if (up ? static_cast<double>(value) > d.maxvalue : static_cast<double>(value) < d.minvalue) {
    if (!d.cycle) {
      dbc::exec(f, "ROLLBACK");
      return ResultError(ctx, "ORA-08004: sequence " + name + ".NEXTVAL " +
                                  (up ? "exceeds MAXVALUE" : "goes below MINVALUE") +
                                  " and cannot be instantiated");
    }
    value = static_cast<long long>(up ? d.minvalue : d.maxvalue);
    highwater = value;
  }
  // The mark moves a CACHE's worth (one number without a cache) when the
  // number given reaches it.
  if (up ? value >= highwater : value <= highwater)
    highwater = value + d.increment * (d.cache > 1 ? d.cache : 1);
  dbc::Statement put(f, "INSERT OR REPLACE INTO seq VALUES (?1, ?2, ?3)");
  put.bindAll(obj, value + d.increment, highwater);
  if (put.run() != SQLITE_OK || !dbc::exec(f, "COMMIT").ok()) {
    FileError(ctx, f, path);
    dbc::exec(f, "ROLLBACK");
    return;
  }
  ses->currval[obj] = value;
  sqlite3_result_int64(ctx, value);
}

// ora_currval(obj#, name): what the session's last NEXTVAL of it gave.
void FnCurrval(sqlite3_context *ctx, int, sqlite3_value **argv) {
  auto *ses = static_cast<OraSession *>(sqlite3_user_data(ctx));
  auto it = ses->currval.find(sqlite3_value_int64(argv[0]));
  if (it != ses->currval.end()) return sqlite3_result_int64(ctx, it->second);
  ResultError(ctx, "ORA-08002: sequence " +
                       std::string(reinterpret_cast<const char *>(sqlite3_value_text(argv[1]))) +
                       ".CURRVAL is not yet defined in this session");
}

// ora_seqlast(obj#): the sequence's high-water mark (USER_SEQUENCES).
void FnSeqLast(sqlite3_context *ctx, int, sqlite3_value **argv) {
  auto *ses = static_cast<OraSession *>(sqlite3_user_data(ctx));
  const long long obj = sqlite3_value_int64(argv[0]);
  Definition d;
  if (!ReadDefinition(sqlite3_context_db_handle(ctx), obj, &d)) return sqlite3_result_null(ctx);
  long long last = d.start;
  if (sqlite3 *f = SequenceFile(ctx, ses)) {
    dbc::Statement q(f, "SELECT highwater FROM seq WHERE obj = ?1");
    q.bindAll(obj);
    if (q.next()) last = q.integer(0);
  } else {
    return;
  }
  sqlite3_result_int64(ctx, last);
}

} // namespace oradict
