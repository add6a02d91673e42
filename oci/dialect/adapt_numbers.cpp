// The statement adapter's exact numbers: where a NUMBER held in the
// database core's stored form (numbers.cpp) meets other values.
//
// SQLite compares a BLOB with a number as unequal and greater, so wherever
// values meet (a comparison, BETWEEN, IN, the results of NVL, DECODE or
// CASE), they must all be in the stored form once one is. Each operand is
// given a form from the statement's own text: a column by its declared
// type (a NUMBER of whole values of at most 18 digits and the SYS
// dictionary's numbers are SQLite integers, every other NUMBER the stored
// form), a literal as written, arithmetic and the exact functions by what
// they give. Where the stored form takes part, literals are written in it
// and other operands read through ora_key; a stored column stays as it is,
// so that its index serves. Sub-queries are adapted with their own tables.
#include "adapt_int.h"

#include "dbdeckey.h"
#include "dbschema.h"

#include <algorithm>

namespace oradict {

bool LongNumber(std::string_view n) {
  n = n.substr(0, n.find_first_of("eE"));
  size_t first = n.find_first_of("123456789");
  if (first == std::string_view::npos) return false;
  size_t last = n.find_last_of("123456789");
  size_t digits = 0;
  for (size_t k = first; k <= last; ++k) digits += n[k] != '.';
  return digits > 15;
}

bool KeyLiteral(std::string_view number, Node &out) {
  std::string key;
  if (dbc::textKey(number, key) != dbc::KeyRead::Key) return false;
  out = MakeWord(dbc::keySqlLiteral(key), false);
  out.tok.kind = TokKind::Num;
  return true;
}

void FitNumber(const OraColumnDesc &d, Seq &item) {
  if (d.type != ORA_NUMBER || item.empty()) return;
  // A column of whole numbers takes a bound value or a literal as it is:
  // the number most often stands so (its triggers fit one that does not).
  const size_t signs = item.size() == 2 && (IsOp(item[0], "-") || IsOp(item[0], "+")) ? 1 : 0;
  const Node &last = item.back();
  if (OraNumberWhole(d) && item.size() == signs + 1 && !last.group &&
      (last.tok.kind == TokKind::Param || last.tok.kind == TokKind::Num))
    return;
  const bool sp = item[0].tok.sp;
  item[0].tok.sp = false;
  Seq args = std::move(item);
  for (int n : {d.precision, d.scale}) {
    args.push_back(MakeOp(",", false));
    args.push_back(MakeWord(std::to_string(n), true));
    args.back().tok.kind = TokKind::Num;
  }
  item = Seq{MakeWord("ora_fit", sp), MakeGroup(std::move(args), false)};
}

void FitQueryItems(Ctx &c, const TableRef &t, const std::vector<std::string> &columns, Seq &query) {
  if (OraDictionaryTable(t.stored)) return;
  std::vector<std::string> names = columns;
  if (names.empty()) {
    std::vector<dbc::SchemaColumn> table;
    dbc::readColumns(c.db, t.schema.empty() ? "main" : t.schema, t.stored, table);
    for (const dbc::SchemaColumn &col : table) names.push_back(col.name);
  }
  // Each branch's select list: from its SELECT to its FROM.
  for (size_t i = 0; i < query.size(); ++i) {
    if (!IsWord(query[i], "SELECT")) continue;
    size_t b = i + 1, from = b;
    while (from < query.size() && !IsWord(query[from], "FROM")) ++from;
    while (b < from &&
           (IsWord(query[b], "DISTINCT") || IsWord(query[b], "UNIQUE") || IsWord(query[b], "ALL")))
      ++b;
    std::vector<Seq> items = SplitTop(
        Seq(query.begin() + static_cast<long>(b), query.begin() + static_cast<long>(from)), ",");
    Seq list;
    for (size_t n = 0; n < items.size(); ++n) {
      Seq &item = items[n];
      TableColumn col;
      if (n < names.size() && FindTableColumn(c.db, t.schema, t.stored, names[n], &col)) {
        const std::string alias = TakeAlias(item);
        FitNumber(OraTypeFromDecl(col.decl), item);
        if (!alias.empty()) item.push_back(MakeWord(QuoteIdent(alias), true));
      }
      if (n) list.push_back(MakeOp(",", false));
      list.insert(list.end(), item.begin(), item.end());
    }
    if (!list.empty()) list[0].tok.sp = true;
    query.erase(query.begin() + static_cast<long>(b), query.begin() + static_cast<long>(from));
    query.insert(query.begin() + static_cast<long>(b), list.begin(), list.end());
    i = b + list.size() - 1;
  }
}

namespace {

// How the number an expression gives is held once the statement runs.
enum class Form {
  None,    // no number: a text, bytes (Oracle reads a text as a number)
  Date,    // a DATE (no number: compared as SQLite compares it)
  Null,    // NULL
  Literal, // a number literal (its signs included), written as needed
  Native,  // a SQLite integer or real
  Key,     // the stored form
  Maybe,   // a number in either form
  Param,   // a bound value
  Unknown, // anything: a column of a sub-select, a function of no known kind
};

bool IsSubquery(const Node &n) { return n.group && !n.kids.empty() && IsWord(n.kids[0], "SELECT"); }

bool IsComparison(const Node &n) {
  for (const char *op : {"=", "<>", "!=", "^=", "<", ">", "<=", ">="})
    if (IsOp(n, op)) return true;
  return false;
}

bool OneOf(const std::string &fn, std::initializer_list<const char *> names) {
  for (const char *n : names)
    if (fn == n) return true;
  return false;
}

// SQLite's own functions that the dialect leaves in place: a number in the
// stored form reaches them as its text.
bool ReadsText(const std::string &fn) {
  return OneOf(fn, {"LENGTH", "UPPER", "LOWER", "LTRIM", "RTRIM", "SOUNDEX", "SQRT", "LN", "LOG",
                    "EXP", "SIN", "COS", "TAN", "SINH", "COSH", "TANH"});
}

Seq Call(const char *fn, Seq args) {
  const bool sp = args.empty() ? false : args[0].tok.sp;
  if (!args.empty()) args[0].tok.sp = false;
  return Seq{MakeWord(fn, sp), MakeGroup(std::move(args), false)};
}

// The one pass over a part of a statement.
struct Pass {
  Ctx &c;
  const Scope &sc;
  bool dry = false; // forms only: the text stays as it is

  // The form of the expression e (one arithmetic expression, possibly
  // with an alias after it), after adapting what lies inside it.
  Form Expr(Seq &e);
  // The form of the operand s[b, end): *end moves when its tokens change.
  Form Operand(Seq &s, size_t b, size_t *end);
  Form Column(const Seq &s, size_t b, size_t e);
  Form Function(const std::string &fn, Seq &args);
  Form Case(Seq &s, size_t b, size_t *end);
  Form Subquery(const Node &q);
  // Operands in the stored form where one of them is (see the head of
  // the file); literals never change another's form.
  void Meet(std::vector<Seq *> operands, std::vector<Form> forms, bool merge, Form *result);
  void ToKey(Seq &e, Form f);
  // Walks conditions (or an expression) for the places values meet.
  void Walk(Seq &s, bool assignments = false);
};

void Pass::ToKey(Seq &e, Form f) {
  if (f == Form::Key || f == Form::Null || e.empty()) return;
  if (f == Form::Literal) {
    // Signs and a number.
    size_t minus = 0, k = 0;
    while (k < e.size() && (IsOp(e[k], "-") || IsOp(e[k], "+"))) minus += IsOp(e[k++], "-");
    Node key;
    if (k + 1 == e.size() && KeyLiteral(minus % 2 ? "-" + e[k].tok.text : e[k].tok.text, key)) {
      key.tok.sp = e[0].tok.sp;
      e = Seq{key};
      return;
    }
  }
  e = Call("ora_key", std::move(e));
}

void Pass::Meet(std::vector<Seq *> operands, std::vector<Form> forms, bool merge, Form *result) {
  bool key = false, maybe = false, unknown = false, number = false, none = false, param = false;
  for (Form f : forms) {
    key = key || f == Form::Key;
    maybe = maybe || f == Form::Maybe;
    unknown = unknown || f == Form::Unknown;
    number = number || f == Form::Literal || f == Form::Native;
    none = none || f == Form::None || f == Form::Date;
    param = param || f == Form::Param;
  }
  const bool convert = key || maybe || (unknown && number);
  if (result) {
    *result = convert            ? Form::Key
              : unknown || param ? Form::Unknown
              : number && !none  ? Form::Native
              : none             ? Form::None
                                 : Form::Null;
  }
  if (!convert || dry) return;
  for (size_t k = 0; k < operands.size(); ++k)
    // (A merge leaves a text among numbers to the function's own reading.)
    if (forms[k] != Form::Date && !(merge && forms[k] == Form::None)) ToKey(*operands[k], forms[k]);
}

Form Pass::Column(const Seq &s, size_t b, size_t e) {
  std::string qual, col = IdentName(s[b]);
  for (size_t j = b + 1; j + 1 < e && IsOp(s[j], "."); j += 2) {
    qual = col;
    col = IdentName(s[j + 1]);
  }
  if (!qual.empty() && (col == "NEXTVAL" || col == "CURRVAL")) return Form::Native;
  if (qual.empty()) {
    if (col == "ROWNUM" || col == "UID" || col == "LEVEL") return Form::Native;
    if (col == "SYSDATE") return Form::Date;
    if (col == "USER" || col == "ROWID") return Form::None;
  }
  if (col == "ROWID") return Form::None;
  if (auto it = sc.declared.find(col); it != sc.declared.end() && qual.empty()) {
    const OraColumnDesc d = OraTypeFromDecl(it->second);
    if (d.type != ORA_NUMBER) return d.type == ORA_DATE ? Form::Date : Form::None;
    return OraNumberWhole(d) ? Form::Native : Form::Key;
  }
  for (const TableRef &t : sc.tables) {
    if (!qual.empty() && t.alias != qual) continue;
    TableColumn found;
    if (!FindTableColumn(c.db, t.schema, t.stored, col, &found)) continue;
    const OraColumnDesc d = OraTypeFromDecl(found.decl);
    if (d.type != ORA_NUMBER) return d.type == ORA_DATE ? Form::Date : Form::None;
    if (OraDictionaryTable(t.stored) || OraNumberWhole(d)) return Form::Native;
    return found.computed ? Form::Maybe : Form::Key;
  }
  return Form::Unknown;
}

// The form of a sub-query's one select item, over the sub-query's own
// tables; Unknown when the query is not that simple.
Form Pass::Subquery(const Node &q) {
  const Seq &k = q.kids;
  size_t from = 0;
  for (size_t i = 1; i < k.size(); ++i) {
    if (IsWord(k[i], "UNION") || IsWord(k[i], "INTERSECT") || IsWord(k[i], "MINUS"))
      return Form::Unknown;
    if (IsWord(k[i], "FROM") && !from) from = i;
  }
  size_t b = 1;
  while (b < from && (IsWord(k[b], "DISTINCT") || IsWord(k[b], "UNIQUE") || IsWord(k[b], "ALL")))
    ++b;
  if (!from || b >= from) return Form::Unknown;
  Seq item(k.begin() + static_cast<long>(b), k.begin() + static_cast<long>(from));
  if (SplitTop(item, ",").size() != 1) return Form::Unknown;
  Scope inner;
  for (size_t i = from + 1; i < k.size();) {
    if (IsWord(k[i], "WHERE") || IsWord(k[i], "GROUP") || IsWord(k[i], "ORDER") ||
        IsWord(k[i], "HAVING") || IsWord(k[i], "CONNECT") || IsWord(k[i], "START"))
      break;
    std::string owner, name, link;
    size_t at = i;
    if (k[i].group || !ReadObjectName(k, &at, &owner, &name, &link)) return Form::Unknown;
    i = at;
    TableRef t;
    // A name that does not resolve fails the look only: the query's own
    // adaptation reports it.
    std::string *msg = c.msg, scratch;
    c.msg = &scratch;
    const int rc = Resolve(c, owner, name, link, &t);
    c.msg = msg;
    c.err = 0;
    if (rc) return Form::Unknown;
    std::string alias = name;
    if (i < k.size() && IsIdent(k[i]) && !IsKeywordNoAlias(k[i])) alias = IdentName(k[i++]);
    t.alias = AsciiUpper(alias);
    inner.tables.push_back(t);
    if (i < k.size() && IsOp(k[i], ",")) {
      ++i;
      continue;
    }
    if (i < k.size()) return Form::Unknown;
  }
  TakeAlias(item);
  Pass look{c, inner, true};
  return look.Expr(item);
}

// The one select item of a query (not a compound) read through ora_key.
void KeyedSelectItem(Seq &q) {
  size_t from = 0;
  for (size_t i = 1; i < q.size() && !from; ++i) {
    if (IsWord(q[i], "UNION") || IsWord(q[i], "INTERSECT") || IsWord(q[i], "MINUS")) return;
    if (IsWord(q[i], "FROM")) from = i;
  }
  size_t b = 1;
  while (b < from && (IsWord(q[b], "DISTINCT") || IsWord(q[b], "UNIQUE") || IsWord(q[b], "ALL")))
    ++b;
  if (!from || b >= from) return;
  Seq item(q.begin() + static_cast<long>(b), q.begin() + static_cast<long>(from));
  if (SplitTop(item, ",").size() != 1) return;
  const std::string alias = TakeAlias(item);
  item = Call("ora_key", std::move(item));
  if (!alias.empty()) item.push_back(MakeWord(QuoteIdent(alias), true));
  q.erase(q.begin() + static_cast<long>(b), q.begin() + static_cast<long>(from));
  q.insert(q.begin() + static_cast<long>(b), item.begin(), item.end());
}

Form Pass::Function(const std::string &fn, Seq &kids) {
  std::vector<Seq> args = SplitTop(kids, ",");
  if (args.size() == 1 && args[0].empty()) args.clear();
  std::vector<Form> forms;
  for (Seq &a : args) {
    // DISTINCT or ALL before an aggregate's argument.
    size_t skip = !a.empty() && (IsWord(a[0], "DISTINCT") || IsWord(a[0], "ALL")) ? 1 : 0;
    Seq inner(a.begin() + static_cast<long>(skip), a.end());
    forms.push_back(inner.empty() ? Form::None : Expr(inner));
    if (!dry) {
      a.erase(a.begin() + static_cast<long>(skip), a.end());
      a.insert(a.end(), inner.begin(), inner.end());
    }
  }
  auto arg = [&](size_t i) { return i < forms.size() ? forms[i] : Form::Null; };
  auto anyKey = [&] { return std::find(forms.begin(), forms.end(), Form::Key) != forms.end(); };
  Form r = Form::Unknown;
  auto merge = [&](std::vector<size_t> which) {
    std::vector<Seq *> ops;
    std::vector<Form> fs;
    for (size_t i : which)
      if (i < args.size()) ops.push_back(&args[i]), fs.push_back(forms[i]);
    Meet(ops, fs, true, &r);
  };
  if (OneOf(fn, {"COUNT", "LENGTH", "INSTR", "ASCII", "ROW_NUMBER", "ORA_NEXTVAL", "ORA_CURRVAL",
                 "SQRT", "LN", "LOG", "EXP", "SIN", "COS", "TAN", "SINH", "COSH", "TANH", "STDDEV",
                 "VARIANCE"})) {
    r = Form::Native;
  } else if (OneOf(fn, {"AVG", "TO_NUMBER", "MONTHS_BETWEEN", "ORA_KEY", "ORA_PROD", "ORA_NEG"})) {
    r = Form::Key;
  } else if (OneOf(fn, {"SUM", "MIN", "MAX"})) {
    const Form a = arg(0);
    r = a == Form::Key || a == Form::Native || a == Form::Null ? a
        : a == Form::Literal                                   ? Form::Native
        : (a == Form::None || a == Form::Date) && fn != "SUM"  ? a
                                                               : Form::Maybe;
  } else if (OneOf(fn, {"ROUND", "TRUNC"})) {
    const Form a = arg(0);
    r = a == Form::Key || a == Form::None || a == Form::Date || a == Form::Null ? a
        : a == Form::Native || a == Form::Literal || a == Form::Param           ? Form::Native
                                                                                : Form::Maybe;
  } else if (OneOf(fn, {"ABS", "CEIL", "FLOOR", "SIGN", "MOD", "POWER"})) {
    r = anyKey() ? Form::Key : Form::Maybe;
  } else if (OneOf(fn, {"NVL", "COALESCE", "GREATEST", "LEAST"})) {
    std::vector<size_t> all;
    for (size_t i = 0; i < args.size(); ++i) all.push_back(i);
    merge(all);
  } else if (fn == "NVL2") {
    merge({1, 2});
  } else if (fn == "DECODE") {
    std::vector<size_t> results;
    for (size_t i = 2; i < args.size(); i += 2) results.push_back(i);
    if (args.size() >= 4 && args.size() % 2 == 0) results.push_back(args.size() - 1);
    merge(results);
  } else if (OneOf(fn, {"TO_DATE", "ADD_MONTHS", "LAST_DAY", "NEXT_DAY", "SYSDATE", "ORA_DATE",
                        "ORA_SYSDATE"})) {
    r = Form::Date;
  } else if (OneOf(fn, {"TO_CHAR", "SUBSTR", "REPLACE", "TRANSLATE", "INITCAP", "UPPER", "LOWER",
                        "LTRIM", "RTRIM", "RPAD", "LPAD", "CHR", "CONCAT", "SOUNDEX", "USER"})) {
    r = Form::None;
  }
  if (ReadsText(fn) && !dry)
    for (size_t i = 0; i < args.size(); ++i)
      if (forms[i] == Form::Key || forms[i] == Form::Maybe) args[i] = Call("to_char", args[i]);
  if (!dry) {
    Seq rebuilt;
    for (size_t i = 0; i < args.size(); ++i) {
      if (i) rebuilt.push_back(MakeOp(",", false));
      rebuilt.insert(rebuilt.end(), args[i].begin(), args[i].end());
    }
    kids = std::move(rebuilt);
  }
  return r;
}

Form Pass::Case(Seq &s, size_t b, size_t *end) {
  std::vector<CasePart> parts;
  if (!CaseParts(s, b, *end, &parts)) return Form::Unknown;
  std::vector<Seq> texts;
  for (const CasePart &p : parts)
    texts.emplace_back(s.begin() + static_cast<long>(p.b), s.begin() + static_cast<long>(p.e));
  std::vector<Seq *> results, compared;
  std::vector<Form> resultForms, comparedForms;
  for (size_t k = 0; k < parts.size(); ++k) {
    const char role = parts[k].role;
    if (role == 'w' && parts[0].role != 'o') {
      Walk(texts[k]); // a searched CASE's condition
      continue;
    }
    const Form f = Expr(texts[k]);
    if (role == 'o' || role == 'w') {
      compared.push_back(&texts[k]);
      comparedForms.push_back(f);
    } else {
      results.push_back(&texts[k]);
      resultForms.push_back(f);
    }
  }
  Meet(compared, comparedForms, false, nullptr);
  Form r = Form::Null;
  Meet(results, resultForms, true, &r);
  if (dry) return r;
  const Seq out = CaseOfParts(s, b, *end, parts, std::move(texts));
  s.erase(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(*end));
  s.insert(s.begin() + static_cast<long>(b), out.begin(), out.end());
  *end = b + out.size();
  return r;
}

Form Pass::Operand(Seq &s, size_t b, size_t *end) {
  Node &n = s[b];
  if (n.group) {
    if (IsSubquery(n)) return Subquery(n);
    // A bracketed expression, or conditions.
    if (ParseArith(n.kids, 0).end == n.kids.size()) return Expr(n.kids);
    if (!dry) Walk(n.kids);
    return Form::Unknown;
  }
  switch (n.tok.kind) {
  case TokKind::Num: return n.tok.text.rfind("X'", 0) == 0 ? Form::Key : Form::Literal;
  case TokKind::Str: return LiteralValue(n.tok.text).empty() ? Form::Null : Form::None;
  case TokKind::Param: return Form::Param;
  default: break;
  }
  if (IsWord(n, "NULL")) return Form::Null;
  if (IsWord(n, "CASE")) return Case(s, b, end);
  if (b + 1 < *end && s[b + 1].group) {
    if (IsWord(n, "CAST")) {
      const Seq &k = s[b + 1].kids;
      for (size_t i = k.size(); i-- > 0;)
        if (IsWord(k[i], "AS")) {
          const OraColumnDesc d =
              OraTypeFromDecl(Render(Seq(k.begin() + static_cast<long>(i) + 1, k.end())));
          return d.type != ORA_NUMBER ? Form::None : OraNumberWhole(d) ? Form::Native : Form::Key;
        }
      return Form::Unknown;
    }
    return Function(AsciiUpper(IdentName(n)), s[b + 1].kids);
  }
  return Column(s, b, *end);
}

Form Pass::Expr(Seq &e) {
  if (e.empty()) return Form::Null;
  Arith a = ParseArith(e, 0);
  if (a.end == 0 || !a.complete) return Form::Unknown;
  // Inside first, from the last operand back, so that positions hold.
  std::vector<std::vector<Form>> forms(a.terms.size());
  for (size_t t = a.terms.size(); t-- > 0;)
    for (size_t f = a.terms[t].factors.size(); f-- > 0;) {
      const ArithFactor &x = a.terms[t].factors[f];
      size_t end = x.e;
      forms[t].insert(forms[t].begin(), Operand(e, x.b + x.signs, &end));
    }
  if (a.terms.size() == 1 && a.terms[0].factors.size() == 1) {
    const ArithFactor &x = a.terms[0].factors[0];
    bool minus = false;
    for (size_t k = x.b; k < x.b + x.signs; ++k) minus = minus != IsOp(e[k], "-");
    const Form f = forms[0][0];
    return minus && f != Form::Literal && f != Form::Null ? Form::Key : f;
  }
  for (char op : a.ops)
    if (op == '|') return Form::None;
  // Days between DATEs are in the stored form too; a DATE and days a DATE.
  if (a.terms.size() > 1 && ExprDesc(c, sc, e).type == ORA_DATE) return Form::Date;
  return Form::Key;
}

void Pass::Walk(Seq &s, bool assignments) {
  for (size_t i = 0; i < s.size() && !c.err;) {
    const bool assignment =
        assignments && (i == 0 || IsWord(s[i - 1], "SET") || IsOp(s[i - 1], ","));
    Arith left = ParseArith(s, i);
    if (left.end == i) {
      if (s[i].group && !IsSubquery(s[i])) Walk(s[i].kids);
      ++i;
      continue;
    }
    // The operands met here: [b, e) ranges of s, from left to right.
    Condition cond = ConditionAt(s, i, left.end);
    const std::vector<std::pair<size_t, size_t>> &ranges = cond.operands;
    const size_t next = cond.next;
    const bool like = cond.like;
    Node *list = cond.in && !IsSubquery(*cond.in) ? cond.in : nullptr;
    Node *query = cond.in && IsSubquery(*cond.in) ? cond.in : nullptr;
    // Each operand as its own sequence, adapted inside.
    std::vector<Seq> ops;
    std::vector<Form> forms;
    for (auto [b, e] : ranges) {
      ops.emplace_back(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(e));
      forms.push_back(assignment && ops.size() == 1 ? Form::None : Expr(ops.back()));
    }
    std::vector<Seq> items;
    if (list) {
      items = SplitTop(list->kids, ",");
      for (Seq &item : items) {
        ops.push_back(item);
        forms.push_back(Expr(ops.back()));
      }
    }
    if (assignment && ops.size() == 2) {
      // column = value: the value as the column keeps it.
      TableColumn found;
      const Seq &col = ops[0];
      const std::string name = col.empty() ? std::string() : IdentName(col.back());
      for (const TableRef &t : sc.tables)
        if (!OraDictionaryTable(t.stored) &&
            FindTableColumn(c.db, t.schema, t.stored, name, &found)) {
          FitNumber(OraTypeFromDecl(found.decl), ops[1]);
          break;
        }
    } else if (query) {
      // x IN (SELECT y ...): x and y in the stored form where one is.
      const Form l = forms[0], q = Subquery(*query);
      auto number = [](Form f) { return f == Form::Literal || f == Form::Native; };
      const bool convert = l == Form::Key || l == Form::Maybe || q == Form::Key ||
                           q == Form::Maybe || (q == Form::Unknown && number(l)) ||
                           (l == Form::Unknown && number(q));
      if (convert && !dry) {
        ToKey(ops[0], l);
        if (q != Form::Key) KeyedSelectItem(query->kids);
      }
    } else if (like) {
      if (forms[0] == Form::Key || forms[0] == Form::Maybe) ops[0] = Call("to_char", ops[0]);
    } else if (ops.size() > 1) {
      std::vector<Seq *> all;
      for (Seq &o : ops) all.push_back(&o);
      Meet(all, forms, false, nullptr);
    }
    if (list) {
      Seq rebuilt;
      for (size_t n = ranges.size(); n < ops.size(); ++n) {
        if (n > ranges.size()) rebuilt.push_back(MakeOp(",", false));
        rebuilt.insert(rebuilt.end(), ops[n].begin(), ops[n].end());
      }
      list->kids = std::move(rebuilt);
    }
    // Back into s, from the last operand to the first.
    long gained = 0;
    for (size_t n = ranges.size(); n-- > 0;) {
      auto [b, e] = ranges[n];
      if (!ops[n].empty()) ops[n][0].tok.sp = s[b].tok.sp;
      s.erase(s.begin() + static_cast<long>(b), s.begin() + static_cast<long>(e));
      s.insert(s.begin() + static_cast<long>(b), ops[n].begin(), ops[n].end());
      gained += static_cast<long>(ops[n].size()) - static_cast<long>(e - b);
    }
    i = static_cast<size_t>(static_cast<long>(std::max(next, i + 1)) + gained);
  }
}

} // namespace

// Whether s holds a place where values meet or a function whose argument
// may need the stored form's text: a comparison, IN, BETWEEN, LIKE, CASE
// or a call (inside groups too). Most select items (names, arithmetic)
// hold none, and their columns need not be looked up.
bool MayMeet(const Seq &s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const Node &n = s[i];
    if (n.group) {
      if (MayMeet(n.kids)) return true;
      continue;
    }
    if (IsComparison(n) || IsWord(n, "IN") || IsWord(n, "BETWEEN") || IsWord(n, "LIKE") ||
        IsWord(n, "CASE") || (IsIdent(n) && i + 1 < s.size() && s[i + 1].group))
      return true;
  }
  return false;
}

void ExactNumbers(Ctx &c, const Scope &sc, Seq &s, bool assignments) {
  if (c.err || (!assignments && !MayMeet(s))) return;
  Pass{c, sc}.Walk(s, assignments);
}

} // namespace oradict
