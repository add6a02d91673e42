// Translations kept by their text (see translations.h).
#include "translations.h"
#include "batch.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace ct {

namespace {

// Longer texts are translated each time; a database keeps at most
// MaxKept translations, and forgets them all when it has that many.
constexpr size_t MaxKeptText = 4096;
constexpr size_t MaxKept = 256;

using Variables = std::vector<std::pair<std::string, std::string>>;

struct Kept {
  std::string out;
  std::string user, current;
  bool ansiNull = false;
  Variables variables;           // the declared types the translation read
  std::vector<int64_t> versions; // of each schema of the connection, in order
  int64_t dataVersion = -1;      // the current database's, where catalog rows were read
};

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Whether text is a data statement that reads no @@ value.
bool keepable(std::string_view text) {
  return text.size() <= MaxKeptText && text.find("@@") == std::string_view::npos &&
         tsql::isDataStatement(text);
}

} // namespace

struct KeptTranslations {
  std::unordered_map<std::string, Kept, TextHash, std::equal_to<>> kept;
  // Each schema of the connection: its name and a read of its schema
  // table, kept compiled.
  struct Schema {
    std::string name;
    dbc::Statement touch;
  };
  std::vector<Schema> schemas;

  // The schema versions now, into versions; the kept translations go when
  // the connection's schemas are others than they were.
  void readVersions(sqlite3 *db, ct::PragmaReads &pragmas, std::vector<int64_t> &versions) {
    size_t n = 0;
    for (; sqlite3_db_name(db, static_cast<int>(n)); n++) {
      const char *name = sqlite3_db_name(db, static_cast<int>(n));
      if (n < schemas.size() && schemas[n].name == name) continue;
      schemas.resize(n);
      kept.clear();
      Schema &s = schemas.emplace_back();
      s.name = name;
      s.touch.prepare(db, "SELECT 1 FROM " + dbc::quoteIdentifier(name) + ".sqlite_schema LIMIT 1");
    }
    if (n < schemas.size()) {
      schemas.resize(n);
      kept.clear();
    }
    versions.resize(n);
    for (size_t i = 0; i < n; i++) versions[i] = pragmas.schemaVersion(db, schemas[i].name);
  }
  // SQLite takes in another connection's change of a schema only when a
  // statement over that schema runs (a PRAGMA's read is none): one runs on
  // each, so that a translation made after compiles against the schemas of
  // the versions read after, or later ones.
  void bringUpToDate() {
    for (Schema &s : schemas)
      if (s.touch.isPrepared()) {
        s.touch.step();
        s.touch.reset();
      }
  }
};

KeptTranslation::KeptTranslation(CS_CONNECTION *con, std::string_view text)
    : con_(con), text_(text) {
  con->translationReads = {};
  if (!con->moneyVariables.empty() || !keepable(text)) return;
  CS_CONNECTION::Base &b = *(base_ = con->cur);
  if (!b.translations) b.translations = std::make_shared<KeptTranslations>();
  KeptTranslations &k = *b.translations;
  sqlite3 *db = b.db.handle();
  InternalScope internal(con);
  k.readVersions(db, b.pragmas, versions_);
  auto it = k.kept.find(text);
  if (it != k.kept.end()) {
    const Kept &e = it->second;
    static const Variables none;
    const Variables &vars = con->variableTypes ? *con->variableTypes : none;
    if (e.versions == versions_ && e.ansiNull == con->ansiNull && e.user == con->user &&
        e.current == con->current && e.variables == vars &&
        (e.dataVersion < 0 || e.dataVersion == (dataVersion_ = b.pragmas.dataVersion(db)))) {
      found_ = &e.out;
      // (What the translation read stands for the text given back too.)
      con->translationReads.catalog = e.dataVersion >= 0;
      return;
    }
  }
  k.bringUpToDate();
  k.readVersions(db, b.pragmas, versions_);
  dataVersion_ = b.pragmas.dataVersion(db);
}

void KeptTranslation::keep(const std::string &out) {
  if (!base_ || con_->translationReads.unkept) return;
  // Under the session's own write transaction the schema may be one that a
  // rollback takes back, after which another change can give its version
  // number to another schema. Outside one, every schema read is committed,
  // and a committed version number stands for one schema only.
  if (sqlite3_txn_state(base_->db.handle(), nullptr) == SQLITE_TXN_WRITE) return;
  KeptTranslations &k = *base_->translations;
  if (dataVersion_ < 0 && con_->translationReads.catalog) return;
  for (int64_t v : versions_)
    if (v < 0) return;
  if (k.kept.size() >= MaxKept) k.kept.clear();
  Kept &e = k.kept[std::string(text_)];
  e.out = out;
  e.user = con_->user;
  e.current = con_->current;
  e.ansiNull = con_->ansiNull;
  e.variables = con_->variableTypes ? *con_->variableTypes : Variables{};
  e.versions = versions_;
  e.dataVersion = con_->translationReads.catalog ? dataVersion_ : -1;
}

} // namespace ct
