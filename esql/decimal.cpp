// Stored DECIMAL and MONEY values: every value written into such a column
// takes its exact stored form (dbdeckey.h), rounded to its scale (half away
// from zero; a floating DECIMAL(p) to p significant digits), and a value
// with more integer digits than the precision leaves is refused.
// A DATE column given the text of a date (as DBDATE orders it) stores its
// day number. An INTEGER, SMALLINT or SERIAL column holds integers in its
// range (a fraction cut off toward zero), a FLOAT or SMALLFLOAT column
// reals in its range; a text that is no number is refused in either. A
// CHAR or VARCHAR value longer
// than its column is cut to it (refused in a MODE ANSI database). A
// SERIAL column given 0 (or NULL) takes the next number: one above the
// highest the table ever had (kept in esql_serial, so a deleted number is
// never given again), and at least its declared start; a larger number
// given explicitly becomes the new high mark. Triggers apply these rules
// (on INSERT one program for the whole row, on UPDATE one per column), so
// literal SQL and bound parameters are treated alike.
#include "dialect/dialect.h"
#include "dbdeckey.h"
#include "dbtokens.h"
#include "esqlint.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>

namespace esql {

namespace {

const char *const OutOfRange = "decimal value out of range";

// The name of a table's trigger of conversions on INSERT: this prefix, the
// table's name and "_i".
const char *const ConversionTriggerPrefix = "esql_conv_";

// esql_decimal(value, p, s): the value rounded to s decimals, NULL for
// NULL; a text that is not a number stays as it is. Only the triggers of
// databases made by earlier releases call it, until the database is
// opened again (upgradeDecimalColumns).
void decimalFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  int kind = sqlite3_value_type(argv[0]);
  if (kind == SQLITE_NULL || kind == SQLITE_BLOB) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  int p = sqlite3_value_int(argv[1]), s = sqlite3_value_int(argv[2]);
  char buf[64];
  std::string text;
  if (kind == SQLITE_FLOAT) {
    std::snprintf(buf, sizeof buf, "%.15g", sqlite3_value_double(argv[0]));
    text = buf;
  } else {
    const unsigned char *t = sqlite3_value_text(argv[0]);
    text = t ? reinterpret_cast<const char *>(t) : "";
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  }
  std::string out;
  if (!roundDecimal(text, s, out)) {
    // An exponent form: through the real value.
    char *end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    if (text.empty() || !end || *end != '\0' || !std::isfinite(d)) {
      sqlite3_result_value(ctx, argv[0]);
      return;
    }
    std::string big(400, '\0');
    big.resize(static_cast<size_t>(std::snprintf(big.data(), big.size(), "%.15g", d)));
    if (!roundDecimal(big, s, out)) {
      big.assign(400, '\0');
      big.resize(static_cast<size_t>(std::snprintf(big.data(), big.size(), "%.*f", s, d)));
      out = big;
    }
  }
  size_t digits = out.find('.');
  if (digits == std::string::npos) digits = out.size();
  if (!out.empty() && out[0] == '-') digits--;
  if (out.compare(out[0] == '-' ? 1 : 0, 2, "0.") == 0 || out == "0" || out == "-0") digits = 0;
  if (static_cast<int>(digits) > p - s) {
    sqlite3_result_error(ctx, OutOfRange, -1);
    return;
  }
  sqlite3_result_double(ctx, std::strtod(out.c_str(), nullptr));
}

// esql_date(value): the day number of a date's text (as DBDATE orders
// it) or of a DATETIME's text; a day number of the years 1 to 9999 stays
// as it is; any other text or integer fails the statement, so that a DATE
// column holds valid day numbers only.
void dateFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  int kind = sqlite3_value_type(argv[0]);
  int32_t day = 0;
  int rc = 0;
  if (kind == SQLITE_TEXT) {
    rc = dateOfText(std::string_view(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])),
                                     static_cast<size_t>(sqlite3_value_bytes(argv[0]))),
                    day);
  } else if (kind == SQLITE_INTEGER) {
    // Day numbers of the years 1 to 9999 only.
    int64_t n = sqlite3_value_int64(argv[0]);
    if (n < dayNumber(1, 1, 1) || n > dayNumber(9999, 12, 31)) rc = ErrBadYear;
  }
  if (rc != 0) {
    sqlite3_result_error(ctx, dateErrorText(rc), -1);
    return;
  }
  if (kind == SQLITE_TEXT)
    sqlite3_result_int(ctx, day);
  else
    sqlite3_result_value(ctx, argv[0]);
}

// Texts the layer's error rules map to engine codes.
const char *const IntegerRange = "integer value out of range";
const char *const SmallintRange = "smallint value out of range";
const char *const FloatRange = "float value out of range";
const char *const NotNumber = "invalid number";

// The largest magnitude of a FLOAT and of a SMALLFLOAT.
constexpr double FloatLimit = std::numeric_limits<double>::max();
constexpr double SmallFloatLimit = std::numeric_limits<float>::max();

// esql_integer(value, limit): a value written into (or cast to) an INTEGER
// or SERIAL (limit 2147483647) or a SMALLINT (limit 32767). A number's
// fraction is cut off toward zero, as the engine converts a DECIMAL or
// FLOAT to an integer; a text that is no number, or a value beyond
// +-limit (the lowest value of the type is its NULL), fails.
void integerFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  int kind = sqlite3_value_type(argv[0]);
  if (kind == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const int64_t limit = sqlite3_value_int64(argv[1]);
  const char *range = limit <= 32767 ? SmallintRange : IntegerRange;
  int64_t v = 0;
  if (kind == SQLITE_INTEGER) {
    v = sqlite3_value_int64(argv[0]);
  } else if (kind == SQLITE_FLOAT) {
    double d = std::trunc(sqlite3_value_double(argv[0]));
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(limit)) {
      sqlite3_result_error(ctx, range, -1);
      return;
    }
    v = static_cast<int64_t>(d);
  } else {
    dbc::Decimal d;
    if (dbc::decimalOfValue(argv[0], d) != dbc::DecimalRead::Value) {
      sqlite3_result_error(ctx, NotNumber, -1);
      return;
    }
    std::optional<int64_t> u = d.unscaled(0, dbc::Decimal::Round::Truncate);
    if (!u) {
      sqlite3_result_error(ctx, range, -1);
      return;
    }
    v = *u;
  }
  if (v > limit || v < -limit) {
    sqlite3_result_error(ctx, range, -1);
    return;
  }
  sqlite3_result_int64(ctx, v);
}

// A text that reads as a number ("[blanks][+|-]digits[.digits][e[+|-]
// digits][blanks]") into v, which is infinite past a double's range.
bool realOfText(std::string_view t, double &v) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.empty() || t.size() > 400 || !dbc::Decimal::parse(t).has_value()) {
    // (Decimal reads exponents up to 400 only.)
    bool digit = false;
    for (char c : t) {
      if (!std::isdigit(static_cast<unsigned char>(c)) && !std::strchr("+-.eE", c)) return false;
      digit = digit || std::isdigit(static_cast<unsigned char>(c));
    }
    if (!digit || t.size() > 400) return false;
  }
  std::string s(t);
  char *end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end && *end == '\0';
}

// esql_float(value, small): a value written into (or cast to) a FLOAT
// (small 0) or a SMALLFLOAT (small 1); a text that is no number, or a
// value beyond the type's range, fails.
void floatFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  int kind = sqlite3_value_type(argv[0]);
  if (kind == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  double v = 0;
  if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT) {
    v = sqlite3_value_double(argv[0]);
  } else if (kind == SQLITE_BLOB) {
    dbc::Decimal d;
    if (dbc::decimalOfValue(argv[0], d) != dbc::DecimalRead::Value) {
      sqlite3_result_error(ctx, NotNumber, -1);
      return;
    }
    v = d.toDouble();
  } else if (!realOfText(
                 std::string_view(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])),
                                  static_cast<size_t>(sqlite3_value_bytes(argv[0]))),
                 v)) {
    sqlite3_result_error(ctx, NotNumber, -1);
    return;
  }
  if (!std::isfinite(v) ||
      std::fabs(v) > (sqlite3_value_int(argv[1]) ? SmallFloatLimit : FloatLimit)) {
    sqlite3_result_error(ctx, FloatRange, -1);
    return;
  }
  sqlite3_result_double(ctx, v);
}

// esql_serial_value(n): n, noted as the SERIAL number the running INSERT
// gave (sqlerrd[1]).
void serialValueFunction(sqlite3_context *ctx, int, sqlite3_value **argv) {
  Current.lastSerial = sqlite3_value_int64(argv[0]);
  sqlite3_result_value(ctx, argv[0]);
}

// The triggers of a SERIAL column: 0 or NULL takes the table's high mark
// plus one (at least start); a larger number raises the mark. A table
// without a mark yet (made before marks were kept) starts from its rows.
std::string serialTriggers(const std::string &table, const std::string &column, int start) {
  std::string col = dbc::quoteIdentifier(column), tab = dbc::quoteIdentifier(table);
  std::string key = dbc::quoteLiteral(AsciiLower(table));
  std::string base = std::string(SerialTriggerPrefix) + table + "_" + column;
  std::string seed = "INSERT OR IGNORE INTO " + std::string(SerialTable) +
                     " (tabname, high) SELECT " + key + ", coalesce(max(" + col + "), 0) FROM " +
                     tab + " WHERE rowid <> NEW.rowid; ";
  std::string mark =
      "(SELECT high FROM " + std::string(SerialTable) + " WHERE tabname = " + key + ")";
  return "DROP TRIGGER IF EXISTS " +
         dbc::quoteIdentifier("esql_serial_" + table + "_" + column + "_i") +
         "; CREATE TRIGGER IF NOT EXISTS " + dbc::quoteIdentifier(base + "_i") +
         " AFTER INSERT ON " + tab + " FOR EACH ROW WHEN NEW." + col + " IS NULL OR NEW." + col +
         " = 0 BEGIN " + seed + "UPDATE " + SerialTable + " SET high = max(high + 1, " +
         std::to_string(start) + ") WHERE tabname = " + key + "; UPDATE " + tab + " SET " + col +
         " = esql_serial_value(" + mark + ") WHERE rowid = NEW.rowid; END" +
         "; CREATE TRIGGER IF NOT EXISTS " + dbc::quoteIdentifier(base + "_x") +
         " AFTER INSERT ON " + tab + " FOR EACH ROW WHEN NEW." + col + " > 0 BEGIN " + seed +
         "UPDATE " + SerialTable + " SET high = max(high, NEW." + col + ") WHERE tabname = " + key +
         "; SELECT esql_serial_value(NEW." + col + "); END";
}

} // namespace

// The conversions of stored values, which the layer's triggers call; only
// the SERIAL triggers note a SERIAL number.
const dbc::SqlFunction DecimalFunctions[] = {
    {"esql_serial_value", 1, serialValueFunction, false, dbc::SqlFunction::Layer},
    {"esql_decimal", 3, decimalFunction, true, dbc::SqlFunction::Schema},
    {"esql_date", 1, dateFunction, true, dbc::SqlFunction::Schema},
    {"esql_integer", 2, integerFunction, true, dbc::SqlFunction::Schema},
    {"esql_float", 2, floatFunction, true, dbc::SqlFunction::Schema},
};

dbc::SqlFunctions decimalFunctions() { return DecimalFunctions; }

void registerDecimalFunction(sqlite3 *db) {
  dbc::registerFunctions(db, DecimalFunctions, nullptr);
  registerExactFunctions(db);
  registerDialectFunctions(db);
}

dbc::Error dropLayerTriggers(std::string_view sql) {
  std::vector<dbc::Token> toks;
  for (const dbc::Token &t : dbc::tokenize(sql, dbc::TokenOptions{}))
    if (t.kind != dbc::Token::Blank && t.kind != dbc::Token::Comment) toks.push_back(t);
  if (toks.size() < 4 || !dbc::isWord(sql, toks[0], "ALTER") || !dbc::isWord(sql, toks[1], "TABLE"))
    return {};
  bool drops = false;
  for (const dbc::Token &t : toks) drops = drops || dbc::isWord(sql, t, "DROP");
  if (!drops) return {};
  std::string table(toks[2].text(sql));
  if (table.size() >= 2 && table.front() == '"') table = table.substr(1, table.size() - 2);
  std::vector<std::string> names;
  {
    dbc::Statement st;
    dbc::Error e = st.prepare(
        Current.db.handle(),
        "SELECT name FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = ?1 COLLATE "
        "NOCASE AND name LIKE 'esql!_%' ESCAPE '!'");
    if (!e.ok()) return e;
    st.bindText(1, table);
    while (st.step() == SQLITE_ROW) names.emplace_back(st.text(0));
  }
  for (const std::string &n : names)
    if (dbc::Error e =
            Current.db.exec(("DROP TRIGGER IF EXISTS " + dbc::quoteIdentifier(n)).c_str());
        !e.ok())
      return e;
  return {};
}

namespace {

// A column the layer's triggers convert values of: p and s its precision
// and scale for a DECIMAL or MONEY column, else p < 0 names its kind (see
// numberTriggers and conversionTrigger) with s what that kind needs.
struct Target {
  std::string table, column;
  int p, s;
  // When the column's value needs converting, and the conversion (of
  // NEW's value).
  std::string when = {}, call = {};
};

// The layer's triggers as they stand, by name.
using TriggerTexts = std::map<std::string, std::string>;

dbc::Error readTriggers(sqlite3 *db, TriggerTexts &triggers) {
  dbc::Statement st;
  dbc::Error e = st.prepare(db, "SELECT name, sql FROM sqlite_schema WHERE type = 'trigger'");
  if (!e.ok()) return e;
  while (st.step() == SQLITE_ROW) triggers.emplace(st.text(0), st.text(1));
  return {};
}

// The columns of the database's tables whose values the triggers convert,
// a table's columns together and in their order.
dbc::Error readTargets(sqlite3 *db, std::vector<Target> &targets) {
  dbc::Statement st;
  dbc::Error e = st.prepare(
      db, "SELECT m.name, c.name, c.type FROM sqlite_schema AS m, pragma_table_info(m.name) AS c "
          "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite!_%' ESCAPE '!'");
  if (!e.ok()) return e;
  while (st.step() == SQLITE_ROW) {
    // The catalog is the layer's own: its rows need no rules.
    if (isCatalogTable(std::string(st.text(0)).c_str())) continue;
    IfxType t = typeOfDecl(st.text(2));
    int k = t.type & 15;
    if ((k == SQLDECIMAL || k == SQLMONEY) && declaredTypeName(dbc::parseDeclType(st.text(2)).name))
      targets.push_back(
          {std::string(st.text(0)), std::string(st.text(1)), (t.len >> 8) & 255, t.len & 255});
    else if (k == SQLDATE)
      targets.push_back({std::string(st.text(0)), std::string(st.text(1)), -1, 0});
    else if ((k == SQLCHAR || k == SQLVCHAR) && dbc::parseDeclType(st.text(2)).nargs > 0)
      targets.push_back({std::string(st.text(0)), std::string(st.text(1)), -2, t.len});
    else if (k == SQLDTIME)
      targets.push_back({std::string(st.text(0)), std::string(st.text(1)), -4, t.len});
    else if ((k == SQLSMINT || k == SQLINT) && st.text(0) != SerialTable)
      targets.push_back({std::string(st.text(0)), std::string(st.text(1)), -5,
                         k == SQLSMINT ? 32767 : 2147483647});
    else if (k == SQLSERIAL)
      targets.push_back({std::string(st.text(0)), std::string(st.text(1)), -3,
                         static_cast<int>(std::max(1L, dbc::parseDeclType(st.text(2)).arg1))});
    else if (k == SQLFLOAT || k == SQLSMFLOAT)
      targets.push_back(
          {std::string(st.text(0)), std::string(st.text(1)), -6, k == SQLSMFLOAT ? 1 : 0});
  }
  return {};
}

// The table of SERIAL high marks, made when missing. The high marks of
// dropped tables go, so a new table of the same name starts afresh.
dbc::Error tidySerialMarks() {
  std::string marks =
      "CREATE TABLE IF NOT EXISTS " + std::string(SerialTable) +
      " (tabname TEXT PRIMARY KEY, high INTEGER NOT NULL); DELETE FROM " + SerialTable +
      " WHERE tabname NOT IN (SELECT lower(name) FROM sqlite_schema WHERE type = 'table')";
  return Current.db.exec(marks.c_str());
}

// The triggers of a SERIAL (-3), INTEGER or SMALLINT (-5, s its range) or
// FLOAT or SMALLFLOAT (-6, s 1 for SMALLFLOAT) column: its UPDATE trigger
// into batch unless it stands; t gets the condition and conversion its
// table's INSERT trigger uses. A SERIAL column's own triggers are made now.
dbc::Error numberTriggers(Target &t, const TriggerTexts &triggers, std::string &batch) {
  std::string col = dbc::quoteIdentifier(t.column), quoted = dbc::quoteIdentifier(t.table);
  // Numbers of the column's own type: an integer in the range (the
  // lowest value of the type is its NULL: the range is symmetric), a
  // real in the range; any other value (a text, an exact number, a
  // real in an integer column: unequal to its own CAST) converted by
  // esql_integer or esql_float, which refuse what does not convert. The triggers of
  // a SERIAL column are made first, so that the conversion, made
  // after them, runs before them.
  if (t.p == -3)
    if (dbc::Error e = Current.db.exec(serialTriggers(t.table, t.column, t.s).c_str()); !e.ok())
      return e;
  std::string limit = std::to_string(t.p == -5 ? t.s : 2147483647), when, prefix;
  if (t.p == -6) {
    when = "NEW." + col + " <> CAST(NEW." + col + " AS REAL) OR abs(NEW." + col + ") > " +
           (t.s ? "3.4028234663852886e38" : "1.7976931348623157e308");
    t.call = "esql_float(NEW." + col + ", " + std::to_string(t.s) + ")";
    prefix = "esql_float_";
  } else {
    when = "NEW." + col + " <> CAST(NEW." + col + " AS INTEGER) OR NEW." + col + " NOT BETWEEN -" +
           limit + " AND " + limit;
    t.call = "esql_integer(NEW." + col + ", " + limit + ")";
    prefix = "esql_int_";
  }
  t.when = "NEW." + col + " IS NOT NULL AND (" + when + ")";
  std::string update = " ON " + quoted + " FOR EACH ROW WHEN " + t.when + " BEGIN UPDATE " +
                       quoted + " SET " + col + " = " + t.call + " WHERE rowid = NEW.rowid; END";
  // (The range triggers of earlier releases go: these check ranges;
  // so does the column's own INSERT trigger of earlier releases.)
  std::string old = "esql_range_" + t.table + "_" + t.column,
              base = prefix + t.table + "_" + t.column;
  for (const std::string &gone : {old + "_i", old + "_u", base + "_i"})
    if (triggers.count(gone))
      batch += "DROP TRIGGER IF EXISTS " + dbc::quoteIdentifier(gone) + "; ";
  if (!triggers.count(base + "_u"))
    batch += "CREATE TRIGGER IF NOT EXISTS " + dbc::quoteIdentifier(base + "_u") +
             " AFTER UPDATE OF " + col + update + "; ";
  return {};
}

// The UPDATE trigger of a DATE (-1), CHAR or VARCHAR (-2, s its length),
// DATETIME (-4, s its qualifier), DECIMAL or MONEY column into batch
// unless it stands as it would be made; t gets the condition and
// conversion its table's INSERT trigger uses. A DECIMAL or MONEY column of
// an earlier release takes the exact form now.
dbc::Error conversionTrigger(Target &t, const TriggerTexts &triggers, std::string &batch) {
  std::string col = dbc::quoteIdentifier(t.column), quoted = dbc::quoteIdentifier(t.table);
  std::string when = "NEW." + col + " IS NOT NULL", prefix = "esql_round_";
  if (t.p == -1) {
    t.call = "esql_date(NEW." + col + ")";
    prefix = "esql_date_";
  } else if (t.p == -2) {
    t.call = "esql_char(NEW." + col + ", " + std::to_string(t.s) + ")";
    when = "length(CAST(NEW." + col + " AS BLOB)) > " + std::to_string(t.s);
    prefix = "esql_char_";
  } else if (t.p == -4) {
    // The qualifier's text, as the dialect's DATETIME literals give it.
    std::string q = qualifierText(t.s, false);
    t.call = "esql_datetime(NEW." + col + ", '" + q + "')";
    prefix = "esql_datetime_";
  } else {
    std::string ps = std::to_string(t.p) + ", " + std::to_string(t.s);
    t.call = "esql_exact(NEW." + col + ", " + ps + ")";
    prefix = "esql_exact_";
    if (!triggers.count(prefix + t.table + "_" + t.column + "_u")) {
      // A column of an earlier release: its rounding triggers go and
      // its numbers take the exact form (a value that does not convert
      // keeps its form, and still reads).
      std::string old = "esql_round_" + t.table + "_" + t.column;
      std::string drop = "DROP TRIGGER IF EXISTS " + dbc::quoteIdentifier(old + "_i") +
                         "; DROP TRIGGER IF EXISTS " + dbc::quoteIdentifier(old + "_u");
      if (dbc::Error e = Current.db.exec(drop.c_str()); !e.ok()) return e;
      std::string convert = "UPDATE " + quoted + " SET " + col + " = esql_exact(" + col + ", " +
                            ps + ") WHERE typeof(" + col + ") IN ('integer', 'real')";
      (void)Current.db.exec(convert.c_str());
    }
  }
  // A value already in its column's form is left as it is: the row is
  // written again only for a value the conversion changes.
  if (t.p != -2) when += " AND " + t.call + " IS NOT NEW." + col + " COLLATE BINARY";
  t.when = when;
  std::string base = prefix + t.table + "_" + t.column;
  std::string name = dbc::quoteIdentifier(base + "_u");
  std::string made = "CREATE TRIGGER " + name + " AFTER UPDATE OF " + col + " ON " + quoted +
                     " FOR EACH ROW WHEN " + when + " BEGIN UPDATE " + quoted + " SET " + col +
                     " = " + t.call + " WHERE rowid = NEW.rowid; END";
  // The column's own INSERT trigger of earlier releases goes; an UPDATE
  // trigger of an earlier form is made again.
  if (triggers.count(base + "_i"))
    batch += "DROP TRIGGER IF EXISTS " + dbc::quoteIdentifier(base + "_i") + "; ";
  auto it = triggers.find(base + "_u");
  if (it != triggers.end() && it->second == made) return {};
  if (it != triggers.end()) batch += "DROP TRIGGER IF EXISTS " + name + "; ";
  batch += made + "; ";
  return {};
}

// The INSERT trigger program named bare on the quoted table for its
// columns targets[from, to): the condition tries every conversion, the last
// column's first; its one UPDATE writes the converted values at once.
std::string insertProgram(const std::vector<Target> &targets, size_t from, size_t to,
                          const std::string &quoted, const std::string &bare) {
  std::vector<std::string> checks;
  std::string set;
  for (size_t k = to; k-- > from;)
    checks.push_back("CASE WHEN " + targets[k].when + " THEN " + targets[k].call +
                     " IS NOT NULL ELSE 0 END");
  for (size_t k = from; k < to; k++) {
    const std::string col = dbc::quoteIdentifier(targets[k].column);
    set += (k == from ? "" : ", ") + col + " = CASE WHEN " + targets[k].when + " THEN " +
           targets[k].call + " ELSE " + col + " END";
  }
  return "CREATE TRIGGER " + dbc::quoteIdentifier(bare) + " AFTER INSERT ON " + quoted +
         " FOR EACH ROW WHEN " + dbc::joinBalanced(checks, " + ") + " > 0 BEGIN UPDATE " + quoted +
         " SET " + set + " WHERE rowid = NEW.rowid; END";
}

// The INSERT triggers of one table, whose columns are targets[first,
// end): the statements that make them (with a SERIAL column's triggers
// between them) and drop those of an earlier layout, or "" when they stand
// as they would be made.
//
// A table's conversions on INSERT run in one trigger program with one
// UPDATE (instead of a program and an UPDATE per column); those on
// UPDATE stay one trigger per column, so that an UPDATE converts the
// columns it sets only. The trigger's condition tries every conversion
// a value needs, the last column's first (the order the per-column
// triggers of earlier releases ran them in), so that the same value's
// failure is told; its UPDATE then writes the converted values at once.
// A SERIAL column's triggers run where they ran among those per-column
// ones: after the conversions of the columns from it on, before those of
// the columns ahead of it (a trigger made later runs earlier), so a
// table with one has two such programs.
std::string insertTriggers(const std::vector<Target> &targets, size_t first, size_t end,
                           const TriggerTexts &triggers) {
  const std::string &table = targets[first].table;
  const std::string quoted = dbc::quoteIdentifier(table);
  const std::string stem = std::string(ConversionTriggerPrefix) + table + "_i";
  std::vector<size_t> cuts{first};
  for (size_t k = first + 1; k < end; k++)
    if (targets[k].p == -3) cuts.push_back(k);
  cuts.push_back(end);
  // The triggers in the order they are made, and whether they stand so.
  std::string made;
  bool current = true;
  std::set<std::string> wanted;
  for (size_t j = 0; j + 1 < cuts.size(); j++) {
    const size_t from = cuts[j], to = cuts[j + 1];
    if (targets[from].p == -3) {
      const Target &serial = targets[from];
      std::string base = std::string(SerialTriggerPrefix) + table + "_" + serial.column;
      made += "DROP TRIGGER IF EXISTS " + dbc::quoteIdentifier(base + "_i") +
              "; DROP TRIGGER IF EXISTS " + dbc::quoteIdentifier(base + "_x") + "; " +
              serialTriggers(table, serial.column, serial.s) + "; ";
    }
    const std::string bare = stem + (j ? std::to_string(j) : "");
    const std::string trigger = insertProgram(targets, from, to, quoted, bare);
    auto it = triggers.find(bare);
    current = current && it != triggers.end() && it->second == trigger;
    wanted.insert(bare);
    made += trigger + "; ";
  }
  // Those of an earlier layout of the table's columns go.
  std::string drop;
  for (const auto &[name, sql] : triggers) {
    if (name.compare(0, stem.size(), stem) != 0 ||
        name.find_first_not_of("0123456789", stem.size()) != std::string::npos)
      continue;
    current = current && wanted.count(name) > 0;
    drop += "DROP TRIGGER IF EXISTS " + dbc::quoteIdentifier(name) + "; ";
  }
  return current ? std::string() : drop + made;
}

// Runs a table's batch of trigger statements. Triggers made again are
// dropped and made in one step: never left dropped.
dbc::Error runTriggerBatch(const std::string &batch) {
  dbc::Error e;
  if (!batch.empty()) {
    e = internalSavepoint(dbc::SavepointStep::Open, "esql_trigger");
    if (!e.ok()) return e;
    e = Current.db.exec(batch.c_str());
    if (!e.ok()) internalSavepoint(dbc::SavepointStep::RollBackTo, "esql_trigger");
    internalSavepoint(dbc::SavepointStep::Release, "esql_trigger");
  }
  return e;
}

} // namespace

dbc::Error addDecimalRounding() {
  sqlite3 *db = Current.db.handle();
  TriggerTexts triggers;
  if (dbc::Error e = readTriggers(db, triggers); !e.ok()) return e;
  std::vector<Target> targets;
  if (dbc::Error e = readTargets(db, targets); !e.ok()) return e;
  if (dbc::Error e = tidySerialMarks(); !e.ok()) return e;
  // Table by table: each column's UPDATE trigger, then the table's INSERT
  // triggers, which use the conversions the columns' steps set.
  for (size_t first = 0, end = 0; first < targets.size(); first = end) {
    std::string batch;
    for (end = first; end < targets.size() && targets[end].table == targets[first].table; end++) {
      Target &t = targets[end];
      bool number = t.p == -3 || t.p == -5 || t.p == -6;
      dbc::Error e =
          number ? numberTriggers(t, triggers, batch) : conversionTrigger(t, triggers, batch);
      if (!e.ok()) return e;
    }
    batch += insertTriggers(targets, first, end, triggers);
    if (dbc::Error e = runTriggerBatch(batch); !e.ok()) return e;
  }
  return {};
}

dbc::Error upgradeDecimalColumns() {
  InternalScope internal;
  sqlite3 *db = Current.db.handle();
  bool exact = false, old = false, columns = false;
  {
    dbc::Statement st;
    dbc::Error e = st.prepare(
        db, "SELECT type, name, sql FROM sqlite_schema WHERE (type = 'trigger' AND name LIKE "
            "'esql!_%' ESCAPE '!') OR (type = 'table' AND (sql LIKE '%DEC%' OR sql LIKE "
            "'%NUMERIC%' OR sql LIKE '%MONEY%'))");
    if (!e.ok()) return e;
    auto named = [](const std::string &name, std::initializer_list<const char *> prefixes) {
      for (const char *p : prefixes)
        if (name.rfind(p, 0) == 0) return true;
      return false;
    };
    while (st.step() == SQLITE_ROW) {
      std::string name(st.text(1));
      if (st.text(0) == "table")
        columns = columns || !isCatalogTable(name.c_str());
      else if (named(name, {"esql_round_", "esql_range_"}) ||
               (named(name, {"esql_exact_", "esql_date_", "esql_datetime_"}) &&
                st.text(2).find(" IS NOT NEW.") == std::string_view::npos))
        old = true; // (a conversion trigger that wrote every row again)
      else if (named(name, {"esql_exact_", "esql_date_", "esql_datetime_", "esql_int_",
                            "esql_float_", "esql_char_"}) &&
               st.text(2).find(" AFTER INSERT ON ") != std::string_view::npos)
        old = true; // (one column's conversion on INSERT, a trigger program of its own)
      if (name.rfind("esql_exact_", 0) == 0) exact = true;
    }
  }
  if (!old && (exact || !columns)) return {};
  return addDecimalRounding();
}

} // namespace esql
