// Unique keys checked at the end of an UPDATE: the statement read apart,
// its rows and new values read first, then written row by row in an order
// that frees each key before it is taken.
#include "dbkeysatend.h"

#include "dbschema.h"
#include "asciicase.h"
#include "dbtokens.h"

#include <strings.h>

#include <deque>
#include <unordered_map>

namespace dbc {

namespace {

// The parts of "[WITH ...] UPDATE table [[AS] alias] SET c = v, ... [FROM
// ...] [WHERE ...]" as texts.
struct Update {
  std::string with;          // the WITH clause, or ""
  std::string target;        // the table as written
  std::string schema, table; // their names
  std::string alias;         // as written, or ""
  std::vector<std::string> columns, values;
  std::string from, where;
};

std::string bare(std::string_view sql, const Token &t) {
  std::string_view x = t.text(sql);
  if (t.kind != Token::Name || x.size() < 2) return std::string(x);
  const char q = x[0] == '[' ? ']' : x[0];
  std::string out;
  for (size_t i = 1; i + 1 < x.size(); ++i) {
    out += x[i];
    if (x[i] == q && x[i + 1] == q) ++i;
  }
  return out;
}

bool parse(std::string_view sql, Update &u) {
  TokenOptions opt;
  opt.bracketNames = true;
  std::vector<Token> t;
  for (const Token &k : tokenize(sql, opt))
    if (k.kind != Token::Blank && k.kind != Token::Comment) t.push_back(k);
  auto word = [&](size_t i, std::string_view w) {
    return i < t.size() && t[i].kind == Token::Word && isWord(sql, t[i], w);
  };
  auto punct = [&](size_t i, char c) {
    return i < t.size() && t[i].kind == Token::Punct && t[i].len == 1 && sql[t[i].pos] == c;
  };
  auto name = [&](size_t i) {
    return i < t.size() && (t[i].kind == Token::Word || t[i].kind == Token::Name);
  };
  auto span = [&](size_t b, size_t e) {
    return std::string(sql.substr(t[b].pos, t[e - 1].pos + t[e - 1].len - t[b].pos));
  };
  // The next word of ends at depth 0 from i (t.size() when none).
  auto until = [&](size_t i, std::initializer_list<std::string_view> ends) {
    int depth = 0;
    for (; i < t.size(); ++i) {
      if (punct(i, '(')) depth++;
      if (punct(i, ')')) depth--;
      if (depth == 0)
        for (std::string_view w : ends)
          if (word(i, w)) return i;
    }
    return i;
  };
  size_t i = 0;
  if (word(0, "with")) {
    i = until(0, {"update"});
    if (i == t.size()) return false;
    u.with = std::string(sql.substr(0, t[i].pos));
  }
  if (!word(i, "update") || word(i + 1, "or") || !name(i + 1)) return false;
  const size_t b = ++i;
  u.table = bare(sql, t[i]);
  if (punct(i + 1, '.') && name(i + 2)) {
    u.schema = u.table;
    u.table = bare(sql, t[i + 2]);
    i += 2;
  }
  u.target = span(b, ++i);
  if (word(i, "as") && name(i + 1)) {
    u.alias = std::string(t[i + 1].text(sql));
    i += 2;
  } else if (name(i) && !word(i, "set") && !word(i, "indexed") && !word(i, "not")) {
    u.alias = std::string(t[i++].text(sql));
  }
  if (word(i, "indexed")) i += 3;
  if (word(i, "not") && word(i + 1, "indexed")) i += 2;
  if (!word(i, "set")) return false;
  const size_t setEnd = until(++i, {"from", "where", "returning", "order", "limit"});
  for (size_t k = i; k < setEnd;) {
    // column = value, up to a comma at depth 0
    if (!name(k) || !punct(k + 1, '=')) return false;
    int depth = 0;
    size_t e = k + 2;
    for (; e < setEnd && !(depth == 0 && punct(e, ',')); ++e) {
      if (punct(e, '(')) depth++;
      if (punct(e, ')')) depth--;
    }
    if (e == k + 2) return false;
    u.columns.push_back(bare(sql, t[k]));
    u.values.push_back(span(k + 2, e));
    k = e + 1;
  }
  i = setEnd;
  if (word(i, "from")) {
    const size_t e = until(i + 1, {"where", "returning", "order", "limit"});
    if (e == i + 1) return false;
    u.from = span(i + 1, e);
    i = e;
  }
  if (word(i, "where")) {
    const size_t e = until(i + 1, {"returning", "order", "limit"});
    if (e == i + 1) return false;
    u.where = span(i + 1, e);
    i = e;
  }
  return i == t.size() && !u.columns.empty();
}

bool sameName(const std::string &a, const std::string &b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// One row the statement writes.
struct Row {
  int64_t rowid = 0;
  std::vector<sqlite3_value *> set; // the new values, by the statement's columns
  std::vector<sqlite3_value *> now; // the row as it stands, by the table's columns
  std::vector<size_t> waiting;      // rows that wait for this one to leave its keys
  size_t blockers = 0;              // rows this one waits for
  bool written = false;
};

struct Rows {
  std::vector<Row> rows;
  ~Rows() {
    for (Row &r : rows) {
      for (sqlite3_value *v : r.set) sqlite3_value_free(v);
      for (sqlite3_value *v : r.now) sqlite3_value_free(v);
    }
  }
};

class Rerun {
public:
  Rerun(sqlite3 *db, Update &u, const std::function<int(Statement &)> &bind,
        const std::function<void(bool)> &own)
      : db_(db), u_(u), bind_(bind), own_(own),
        table_((u.schema.empty() ? std::string() : quoteIdentifier(u.schema) + ".") +
               quoteIdentifier(u.table)) {}

  KeysAtEnd run() {
    own_(true);
    KeysAtEnd out = runOwn();
    own_(false);
    return out;
  }

private:
  // What the module runs itself, on the table it read: as the layer's own.
  KeysAtEnd runOwn() {
    KeysAtEnd out;
    const std::string schema = u_.schema.empty() ? "main" : u_.schema;
    if (!readColumns(db_, schema, u_.table, columns_).ok() ||
        !readIndexes(db_, schema, u_.table, indexes_).ok())
      return out;
    // The statement's columns by the table's, and the keys they touch.
    for (const std::string &c : u_.columns) {
      size_t k = 0;
      while (k < columns_.size() && !sameName(columns_[k].name, c)) ++k;
      if (k == columns_.size()) return out;
      setOf_[static_cast<int>(k)] = setOf_.size();
    }
    const std::vector<int> pk = primaryKey(columns_);
    rowidKey_ = pk.size() == 1 && sameName(columns_[static_cast<size_t>(pk[0])].type, "INTEGER");
    for (const SchemaIndex &x : indexes_) {
      if (!x.unique) continue;
      std::vector<int> key;
      bool touched = false;
      for (const SchemaIndex::Part &p : x.parts) {
        if (p.cid < 0) return out; // a key on an expression
        key.push_back(p.cid);
        touched = touched || setOf_.count(p.cid);
      }
      if (touched) keys_.push_back(key);
    }
    if (rowidKey_ && setOf_.count(pk[0])) keys_.push_back(pk);
    out.ran = true;
    Savepoint sp(db_);
    if (!sp.ok()) {
      out.error = sp.error();
      return out;
    }
    out.error = readRows();
    if (out.error.ok()) out.error = order();
    if (out.error.ok()) out.error = write();
    // A ring of keys whose rows may not leave the table: the first failure
    // stands (nothing of this stays).
    if (out.error.code == SQLITE_DONE) return KeysAtEnd{};
    if (out.error.ok()) {
      sp.keep();
      out.changes = static_cast<int64_t>(rows_.rows.size());
    }
    return out;
  }

  sqlite3 *db_;
  Update &u_;
  const std::function<int(Statement &)> &bind_;
  const std::function<void(bool)> &own_;
  std::string table_; // the table as the statements here name it
  std::vector<SchemaColumn> columns_;
  std::vector<SchemaIndex> indexes_;
  std::unordered_map<int, size_t> setOf_; // a column the statement sets -> its place
  std::vector<std::vector<int>> keys_;    // the unique keys it touches, by column
  bool rowidKey_ = false;                 // the table's key is its row id
  Rows rows_;
  std::unordered_map<int64_t, size_t> byRowid_;
  std::vector<size_t> parked_; // rows out of the table until the others are written

  Error fail() const { return lastError(db_); }

  // The rows and their new values, as the statement computes them (with
  // the rights of its writer).
  Error readRows() {
    own_(false);
    struct Back {
      const std::function<void(bool)> &own;
      ~Back() { own(true); }
    } back{own_};
    std::string sql = u_.with + "SELECT " + (u_.alias.empty() ? u_.target : u_.alias) + ".rowid";
    for (const std::string &v : u_.values) sql += ", (" + v + ")";
    sql += " FROM " + u_.target + (u_.alias.empty() ? "" : " AS " + u_.alias);
    if (!u_.from.empty()) sql += ", " + u_.from;
    if (!u_.where.empty()) sql += " WHERE " + u_.where;
    Statement st;
    Error e = st.prepare(db_, sql);
    if (!e.ok()) return e;
    if (int rc = bind_(st); rc != SQLITE_OK) return Error{rc, sqlite3_errstr(rc)};
    Statement now;
    e = now.prepare(db_, "SELECT * FROM " + table_ + " WHERE rowid = ?1");
    if (!e.ok()) return e;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
      const int64_t rowid = st.integer(0);
      if (byRowid_.count(rowid)) continue; // a row the FROM list joins twice
      byRowid_[rowid] = rows_.rows.size();
      Row &r = rows_.rows.emplace_back();
      r.rowid = rowid;
      for (size_t k = 0; k < u_.values.size(); ++k)
        r.set.push_back(
            sqlite3_value_dup(sqlite3_column_value(st.handle(), static_cast<int>(k) + 1)));
      now.bindInt(1, rowid);
      if (!now.next()) return fail();
      for (int k = 0; k < now.columnCount(); ++k)
        r.now.push_back(sqlite3_value_dup(sqlite3_column_value(now.handle(), k)));
      now.reset();
    }
    return rc == SQLITE_DONE ? Error{} : fail();
  }

  sqlite3_value *newValue(const Row &r, int cid) const {
    auto s = setOf_.find(cid);
    return s != setOf_.end() ? r.set[s->second] : r.now[static_cast<size_t>(cid)];
  }

  // Which row waits for which: a row whose new key another row holds now
  // is written after that one.
  Error order() {
    for (const std::vector<int> &key : keys_) {
      std::string sql = "SELECT rowid FROM " + table_ + " WHERE ";
      for (size_t k = 0; k < key.size(); ++k)
        sql += (k ? " AND " : "") + quoteIdentifier(columns_[static_cast<size_t>(key[k])].name) +
               " = ?" + std::to_string(k + 1);
      Statement holder;
      Error e = holder.prepare(db_, sql);
      if (!e.ok()) return e;
      for (size_t a = 0; a < rows_.rows.size(); ++a) {
        Row &r = rows_.rows[a];
        bool null = false;
        for (size_t k = 0; k < key.size(); ++k) {
          sqlite3_value *v = newValue(r, key[k]);
          null = null || !v || sqlite3_value_type(v) == SQLITE_NULL;
          sqlite3_bind_value(holder.handle(), static_cast<int>(k) + 1, v);
        }
        // NULLs are never equal; a key no other row of the statement holds
        // is free, or taken for good (the write finds that out).
        if (!null && holder.next()) {
          auto h = byRowid_.find(holder.integer(0));
          if (h != byRowid_.end() && h->second != a) {
            rows_.rows[h->second].waiting.push_back(a);
            r.blockers++;
          }
        }
        holder.reset();
      }
    }
    return {};
  }

  // Whether a row may leave the table for a while: no foreign key refers
  // to the table (its rows' actions would run) and no trigger runs when a
  // row is deleted.
  bool mayPark() {
    const std::string schema = u_.schema.empty() ? "main" : u_.schema;
    std::vector<std::string> tables;
    bool deleteTrigger = false;
    query(db_,
          "SELECT type, name, tbl_name, sql FROM " + quoteIdentifier(schema) + ".sqlite_schema", {},
          [&](Statement &st) {
            if (st.text(0) == "table") tables.emplace_back(st.text(1));
            if (st.text(0) == "trigger" && sameName(std::string(st.text(2)), u_.table) &&
                AsciiLower(st.text(3)).find("delete") != std::string::npos)
              deleteTrigger = true;
          });
    if (deleteTrigger) return false;
    for (const std::string &t : tables) {
      std::vector<SchemaForeignKey> fks;
      if (!readForeignKeys(db_, schema, t, fks).ok()) return false;
      for (const SchemaForeignKey &fk : fks)
        if (sameName(fk.table, u_.table)) return false;
    }
    return true;
  }

  Error write() {
    std::string sql = "UPDATE " + table_ + " SET ";
    for (size_t k = 0; k < u_.columns.size(); ++k)
      sql += (k ? ", " : "") + quoteIdentifier(u_.columns[k]) + " = ?" + std::to_string(k + 1);
    sql += " WHERE rowid = ?" + std::to_string(u_.columns.size() + 1);
    Statement update;
    Error e = update.prepare(db_, sql);
    if (!e.ok()) return e;
    Statement remove;
    std::deque<size_t> ready;
    for (size_t a = 0; a < rows_.rows.size(); ++a)
      if (!rows_.rows[a].blockers) ready.push_back(a);
    size_t done = 0, next = 0;
    auto leave = [&](size_t a) {
      rows_.rows[a].written = true;
      ++done;
      for (size_t w : rows_.rows[a].waiting)
        if (--rows_.rows[w].blockers == 0) ready.push_back(w);
    };
    while (done < rows_.rows.size()) {
      if (ready.empty()) {
        // A ring of rows taking each other's keys: one leaves the table.
        while (rows_.rows[next].written) ++next;
        if (!remove.isPrepared()) {
          if (!mayPark()) return Error{SQLITE_DONE, ""};
          e = remove.prepare(db_, "DELETE FROM " + table_ + " WHERE rowid = ?1");
          if (!e.ok()) return e;
        }
        remove.bindInt(1, rows_.rows[next].rowid);
        if (remove.run() != SQLITE_OK) return fail();
        parked_.push_back(next);
        leave(next);
        continue;
      }
      const size_t a = ready.front();
      ready.pop_front();
      const Row &r = rows_.rows[a];
      for (size_t k = 0; k < r.set.size(); ++k)
        sqlite3_bind_value(update.handle(), static_cast<int>(k) + 1, r.set[k]);
      update.bindInt(static_cast<int>(r.set.size()) + 1, r.rowid);
      if (update.run() != SQLITE_OK) return fail();
      leave(a);
    }
    return parked_.empty() ? Error{} : bringBack();
  }

  // The rows that left, back with their new values (and their row ids,
  // unless the key is the row id).
  Error bringBack() {
    std::string names, marks;
    int n = 0;
    if (!rowidKey_) names = "rowid", marks = "?1", n = 1;
    for (const SchemaColumn &c : columns_) {
      names += (n ? ", " : "") + quoteIdentifier(c.name);
      marks += (n ? ", ?" : "?") + std::to_string(n + 1);
      ++n;
    }
    Statement insert;
    Error e =
        insert.prepare(db_, "INSERT INTO " + table_ + " (" + names + ") VALUES (" + marks + ")");
    if (!e.ok()) return e;
    for (size_t a : parked_) {
      const Row &r = rows_.rows[a];
      int at = 1;
      if (!rowidKey_) insert.bindInt(at++, r.rowid);
      for (size_t k = 0; k < columns_.size(); ++k)
        sqlite3_bind_value(insert.handle(), at++, newValue(r, static_cast<int>(k)));
      if (insert.run() != SQLITE_OK) return fail();
    }
    return {};
  }
};

} // namespace

KeysAtEnd updateKeysAtEnd(sqlite3 *db, std::string_view sql,
                          const std::function<int(Statement &)> &bind,
                          const std::function<void(bool)> &own) {
  Update u;
  if (!parse(sql, u)) return {};
  return Rerun(db, u, bind, own).run();
}

} // namespace dbc
