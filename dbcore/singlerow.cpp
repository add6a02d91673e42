// Single-row sub-queries: the aggregate that holds a sub-query to one row,
// and the rewriting that reads each single-row sub-query through it.
//
// "(SELECT x FROM ...)" becomes
// "(WITH "dbc$one"("v") AS (SELECT x FROM ...) SELECT fn("v") FROM "dbc$one")":
// the sub-query keeps its text, its correlation and its compound or
// grouped form, and the aggregate sees each of its rows.
#include "dbsinglerow.h"

#include "dbtokens.h"

#include <strings.h>

#include <algorithm>
#include <initializer_list>
#include <new>
#include <utility>
#include <vector>

namespace dbc {

namespace {

struct OneValue {
  sqlite3_value *value = nullptr;
  bool seen = false;
};

OneValue *state(sqlite3_context *ctx, bool make) {
  return static_cast<OneValue *>(sqlite3_aggregate_context(ctx, make ? sizeof(OneValue) : 0));
}

void oneStep(sqlite3_context *ctx, int, sqlite3_value **argv) {
  OneValue *s = state(ctx, true);
  if (!s) return sqlite3_result_error_nomem(ctx);
  if (s->seen) {
    sqlite3_result_error(ctx, static_cast<const char *>(sqlite3_user_data(ctx)), -1);
    return;
  }
  s->seen = true;
  s->value = sqlite3_value_dup(argv[0]);
  if (!s->value && sqlite3_value_type(argv[0]) != SQLITE_NULL) sqlite3_result_error_nomem(ctx);
}

void oneFinal(sqlite3_context *ctx) {
  OneValue *s = state(ctx, false);
  if (!s || !s->value) return sqlite3_result_null(ctx);
  sqlite3_result_value(ctx, s->value);
  sqlite3_value_free(s->value);
  s->value = nullptr;
}

// True when sql holds "(SELECT" (any case, blanks between).
bool subquery(std::string_view sql) {
  for (size_t i = sql.find('('); i != std::string_view::npos; i = sql.find('(', i + 1)) {
    size_t k = i + 1;
    while (k < sql.size() && (sql[k] == ' ' || sql[k] == '\t' || sql[k] == '\n' || sql[k] == '\r'))
      ++k;
    if (k + 6 <= sql.size() && strncasecmp(sql.data() + k, "select", 6) == 0) return true;
  }
  return false;
}

class Rewriter {
public:
  Rewriter(std::string_view sql, std::string_view fn) : sql_(sql), fn_(fn) {
    TokenOptions opt;
    opt.bracketNames = true;
    for (const Token &t : tokenize(sql, opt))
      if (t.kind != Token::Blank && t.kind != Token::Comment) t_.push_back(t);
  }

  std::string run() {
    // Only statements that read or write rows; the text of a view, a
    // trigger or a procedure stays as its author wrote it.
    if (!anyWord(0, {"select", "insert", "update", "delete", "with", "replace"}))
      return std::string(sql_);
    scan(0, t_.size(), false);
    if (edits_.empty()) return std::string(sql_);
    std::stable_sort(edits_.begin(), edits_.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::string out;
    out.reserve(sql_.size() + edits_.size() * 40);
    size_t at = 0;
    for (const auto &[pos, text] : edits_) {
      out.append(sql_.substr(at, pos - at));
      out += text;
      at = pos;
    }
    out.append(sql_.substr(at));
    return out;
  }

private:
  std::string_view sql_, fn_;
  std::vector<Token> t_;
  std::vector<std::pair<size_t, std::string>> edits_;

  bool word(size_t i, std::string_view w) const {
    return i < t_.size() && t_[i].kind == Token::Word && isWord(sql_, t_[i], w);
  }
  bool punct(size_t i, char c) const {
    return i < t_.size() && t_[i].kind == Token::Punct && t_[i].len == 1 && sql_[t_[i].pos] == c;
  }
  bool anyWord(size_t i, std::initializer_list<std::string_view> ws) const {
    for (std::string_view w : ws)
      if (word(i, w)) return true;
    return false;
  }
  // The ")" that closes the "(" at i (t_.size() when none does).
  size_t closing(size_t i) const {
    int depth = 0;
    for (size_t k = i; k < t_.size(); ++k) {
      if (punct(k, '(')) depth++;
      if (punct(k, ')') && --depth == 0) return k;
    }
    return t_.size();
  }
  // True when the query t_[b, e) selects more than one column.
  bool severalColumns(size_t b, size_t e) const {
    int depth = 0;
    for (size_t k = b; k < e; ++k) {
      if (punct(k, '(')) depth++;
      if (punct(k, ')')) depth--;
      if (depth == 0 && word(k, "from")) return false;
      if (depth == 0 && punct(k, ',')) return true;
    }
    return false;
  }

  // Reads t_[b, e); fromList: it starts inside a FROM list (a join group).
  void scan(size_t b, size_t e, bool fromList) {
    for (size_t k = b; k < e; ++k) {
      if (t_[k].kind == Token::Word) {
        if (word(k, "from") || word(k, "join"))
          fromList = !(k > b && word(k - 1, "distinct")); // IS [NOT] DISTINCT FROM
        else if (anyWord(k,
                         {"where", "on", "using", "group", "having", "order", "limit", "window",
                          "union", "except", "intersect", "select", "set", "values", "returning"}))
          fromList = false;
        continue;
      }
      if (!punct(k, '(')) continue;
      const size_t close = std::min(closing(k), e);
      if (!word(k + 1, "select")) {
        scan(k + 1, close, fromList);
        k = close;
        continue;
      }
      const bool table =
          fromList || (k > 0 && anyWord(k - 1, {"in", "exists", "as", "materialized"}));
      if (!table && close < t_.size() && !severalColumns(k + 2, close)) {
        edits_.emplace_back(t_[k].pos + 1, "WITH \"dbc$one\"(\"v\") AS (");
        edits_.emplace_back(t_[close].pos,
                            ") SELECT " + std::string(fn_) + "(\"v\") FROM \"dbc$one\"");
      }
      scan(k + 1, close, false);
      k = close;
    }
  }
};

} // namespace

int registerSingleRow(sqlite3 *db, const char *name, const char *message) {
  return sqlite3_create_function_v2(db, name, 1, SQLITE_UTF8 | SQLITE_INNOCUOUS,
                                    const_cast<char *>(message), nullptr, oneStep, oneFinal,
                                    nullptr);
}

std::string singleRowChecked(std::string_view sql, std::string_view fn) {
  if (!subquery(sql)) return std::string(sql);
  return Rewriter(sql, fn).run();
}

} // namespace dbc
