// The Sybase back end's catalog requests (1003, 1012, 1016, 1017, 1018,
// 1027, 1028, 1030, 1031): each builds one Transact-SQL text over the
// server's system tables and runs it as the request's statement
// (QelRunCatalogText: prepared with the request's code, which names the
// result columns, then executed as execute-direct), so the client fetches
// the catalog rows like any result set; the row-block fetch has the rows
// rewritten into ODBC values (catrows.cpp).  Some handlers first ask the
// server for object numbers and build the final text from the answers.
//
// Every client text reaches a text as a quoted literal (dbc::quoteLiteral),
// patterns included; a qualifier is used in a name (q..sysobjects) only
// when it is an identifier the server knows and the access control lets
// the session's user use.  A qualifier that fails any of that gives the
// empty result of the request's shape, never an error.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"
#include "sybtest.h"
#include "dbcore.h"
#include "qelcatalog.h"
#include "qelhandlers.h"
#include "translate.h"

namespace {

// The empty results, one per shape.
const char NoTables[] = "SELECT null, null, null, null, null FROM sysobjects WHERE id = 0";
// Twelve nulls, one for each column the columns text selects, so the empty answer has the same
// shape as a real one.
const char NoColumns[] = "SELECT null, null, null, null, null, null, null, null, null, null, null, "
                         "null FROM sysobjects WHERE id = 0";
// Thirteen nulls, matching the thirteen columns of both halves of the statistics text.
const char NoStatistics[] = "SELECT null, null, null, null, null, null, null, null, null, null, "
                            "null, null, null FROM sysobjects WHERE id = 0";
// Eight nulls, matching the special-columns texts of both kinds.
const char NoSpecialColumns[] =
    "SELECT null, null, null, null, null, null, null, null FROM sysobjects WHERE id = 0";
// Eight nulls, matching the procedures text.
const char NoProcedures[] =
    "SELECT null, null, null, null, null, null, null, null FROM sysobjects WHERE id = 0";
// Thirteen nulls for a qualifier that cannot be used, as against the typed literals below for
// tables that are not found.
const char NoForeignKeyTables[] = "SELECT null, null, null, null, null, null, null, null, null, "
                                  "null, null, null,       null FROM sysobjects WHERE id = 0";
// Typed values instead of nulls: text literals for the name columns and -1 for the ninth to
// eleventh columns, the same thirteen positions that a foreign-key row fills.
const char NoForeignKeys[] =
    "SELECT  '', '', '', '', '', '', '', '', -1, -1, -1, '', '' FROM  sysobjects WHERE  id = 0";
// Six nulls, matching the six columns of each primary-key row.
const char NoPrimaryKeys[] =
    "SELECT null, null, null, null, null, null FROM sysobjects WHERE id = 0";
// Thirteen typed literals that mirror the procedure-columns text: names as text, and type, length
// and status columns as numbers.
const char NoProcedureColumns[] =
    "SELECT '', '', '', '', 0, 0, '', 0, 0, 0, 0, 0, '' FROM sysobjects WHERE id = 0";

// A client's text field (null as empty).
std::string Field(const char *text) { return text != nullptr ? text : ""; }

// A qualifier without the backslashes outside quotes.
std::string Unslashed(const char *text) {
  // QelDelSlash edits the characters in place and may end the text early with a terminator. The
  // resize then cuts the string at that terminator, so removed characters do not remain past it.
  std::string s = Field(text);
  QelDelSlash(s.data());
  s.resize(std::strlen(s.c_str()));
  return s;
}

std::string Lit(std::string_view text) { return dbc::quoteLiteral(text); }

// Whether the statement may run a catalog text now: it exists and has no
// results pending.  Otherwise the preparation answers why.
bool Ready(int s) {
  // A missing slot counts as not ready, so the handler answers with its empty shape and the
  // preparation reports why.
  const SybStmtSlot *slot = QelSlot(s);
  return slot != nullptr && !slot->ResultsPending;
}

// Returns 0 when the slot is gone, so a failure can still be answered.
int HandleOf(int s) {
  const SybStmtSlot *slot = QelSlot(s);
  return slot != nullptr ? slot->ClientHandle : 0;
}

// A failure of a handler's own command, answered in 2024 with no result.
void OwnCommandFailed(CSHandle c, int s) {
  // A generic agent error is set only when none is recorded yet, so an error already recorded by a
  // failed call is the one reported.
  if (!QelHasError()) QelSetError(QEL_AGENT_ERROR, QEL_S1000, 0);
  QelAnswerFailure(c, QEL_REQ_EXECDIRECT, HandleOf(s), 1, 1);
}

// Whether a database name can stand in a name of a text (q..sysobjects):
// a plain identifier.
bool IsIdentifier(const std::string &name) {
  // A name that starts with a double quote is refused even if it is valid. The name is placed
  // unquoted in texts such as q..sysobjects, where only a plain identifier can stand.
  return !name.empty() && name.front() != '"' && SybGoodName(name, false);
}

// Whether a client's qualifier may be used: empty (the current database),
// or an identifier that names a database of the server which, unless it is
// the current one, the session's user may use.
bool Usable(const std::string &qualifier) {
  // The checks run in order and stop at the first failure. The current database skips the access
  // check, but every non-empty name must still satisfy QelIsGoodQualifier. An empty qualifier is
  // always accepted.
  if (qualifier.empty()) return true;
  if (!IsIdentifier(qualifier)) return false;
  if (qualifier != CurQualif && !SybMayUse(qualifier)) return false;
  return QelIsGoodQualifier(qualifier) == 1;
}

// The prefix that names a system table of the qualifier's database.
std::string InDatabase(const std::string &qualifier) {
  // "pubs" gives "pubs..", so "pubs..sysobjects" is read in that database. An empty qualifier
  // gives nothing, so the bare table name is read in the current database.
  return qualifier.empty() ? std::string() : qualifier + "..";
}

// The object name a statistics or special-columns request looks up:
// q.o.t, q..t, o.t or t.
std::string ObjectName(const std::string &qualifier, const std::string &owner,
                       const std::string &table) {
  // With qualifier "db", owner "" and table "t" the result is "db..t". With owner "dbo" and no
  // qualifier it is "dbo.t".
  if (!qualifier.empty()) return qualifier + "." + owner + "." + table;
  if (!owner.empty()) return owner + "." + table;
  return table;
}

// Makes a qualifier other than the current database current for the
// length of a request; the destructor goes back, whatever happened, with
// the errors of the way back discarded.
class DatabaseSwitch {
public:
  // An empty or current qualifier makes no switch, and switched_ stays false, so the destructor
  // does nothing.
  explicit DatabaseSwitch(const std::string &qualifier) {
    if (qualifier.empty() || qualifier == CurQualif) return;
    switched_ = true;
    QelUse(qualifier, false, true);
  }
  ~DatabaseSwitch() {
    // Switches back only if this object made a switch and CurQualif is not empty. Errors raised on
    // the way back are set aside and dropped, so they cannot replace the request's own outcome.
    if (!switched_ || CurQualif.empty()) return;
    SybErrorMark aside = SybErrorsAside();
    QelUse(CurQualif, false, true);
    SybDropErrors(std::move(aside));
  }
  // Copying is not allowed, so exactly one object owns each switch and restores it once.
  DatabaseSwitch(const DatabaseSwitch &) = delete;
  DatabaseSwitch &operator=(const DatabaseSwitch &) = delete;
  bool Switched() const { return switched_; }

private:
  bool switched_ = false;
};

// A language command of a handler's own on Connection: sent, then read
// result by result; dropped (its results cancelled) when it goes.
class OwnCommand {
public:
  // All pending results are cancelled before the command is dropped. This runs on every early
  // return of a handler, so no results of the handler's own command are left behind on Connection.
  ~OwnCommand() {
    if (cmd_ == nullptr) return;
    ct_cancel(nullptr, cmd_, CS_CANCEL_ALL);
    ct_cmd_drop(cmd_);
  }
  bool Send(const std::string &text) {
    // Call Send once per object. If allocation fails, cmd_ stays null and the destructor does
    // nothing.
    if (SybCallFailed(ct_cmd_alloc(Connection, &cmd_))) return false;
    return !SybCallFailed(ct_command(cmd_, CS_LANG_CMD, const_cast<char *>(text.c_str()),
                                     CS_NULLTERM, CS_UNUSED)) &&
           !SybCallFailed(ct_send(cmd_));
  }
  CS_COMMAND *Command() const { return cmd_; }
  // Character columns are bound null-terminated, so maxlength must leave room for the terminator.
  // Only CS_SUCCEED counts as success, and the caller must report a failure itself.
  bool Bind(int column, CS_INT datatype, void *buffer, CS_INT maxlength, CS_SMALLINT *indicator) {
    CS_DATAFMT fmt{};
    fmt.datatype = datatype;
    fmt.format = datatype == CS_CHAR_TYPE ? CS_FMT_NULLTERM : CS_FMT_UNUSED;
    fmt.maxlength = maxlength;
    fmt.count = 1;
    return ct_bind(cmd_, column, &fmt, buffer, nullptr, indicator) == CS_SUCCEED;
  }

private:
  CS_COMMAND *cmd_ = nullptr;
};

void Run(CSHandle c, int s, const std::string &text, int origin) {
  QelRunCatalogText(c, s, text, origin);
}

} // namespace

// ---------------------------------------------------------------------------
// 1018 Tables

std::string SybTableTypeCondition(std::string_view types) {
  // The flags stop repeated VIEW, TABLE or SYSTEM TABLE tokens from adding an entry twice. An
  // unknown token adds 'X ' every time it appears. For example, "'TABLE',VIEW" gives "type in ( 'U
  // ', 'V ' ) ".
  std::string entries;
  bool view = false, table = false, system = false;
  auto add = [&](const char *entry) {
    if (!entries.empty()) entries += ", ";
    entries += entry;
  };
  size_t i = 0;
  while (i < types.size()) {
    const char ch = types[i];
    // Blanks and commas between tokens are skipped. The token itself decides where it ends.
    if (QelIsBlank(ch) || ch == ',') {
      i++;
      continue;
    }
    std::string token;
    if (ch == '\'') {
      // An unterminated quote takes the rest of the list as its token and ends the loop.
      const size_t end = types.find('\'', i + 1);
      token = std::string(types.substr(i + 1, end == std::string_view::npos ? end : end - i - 1));
      i = end == std::string_view::npos ? types.size() : end + 1;
    } else {
      // Exactly one blank is allowed inside a token, and only after a token that starts with
      // SYSTEM. "TABLE VIEW" therefore gives two tokens. "SYSTEM  TABLE" (two blanks) gives
      // "SYSTEM ", which is unknown and adds 'X '.
      bool blankTaken = false;
      while (i < types.size() && types[i] != ',') {
        if (QelIsBlank(types[i])) {
          // SYSTEM TABLE is one token.
          if (blankTaken || token.compare(0, 6, "SYSTEM") != 0) break;
          blankTaken = true;
        }
        token += types[i++];
      }
    }
    // The comparisons are exact and case-sensitive, so the caller passes the types through QelUp
    // first.
    if (token == "VIEW") {
      if (!view) add("'V '");
      view = true;
    } else if (token == "TABLE") {
      if (!table) add("'U '");
      table = true;
    } else if (token == "SYSTEM TABLE") {
      if (!system) add("'S '");
      system = true;
    } else {
      add("'X '");
    }
  }
  // A list without a token asks for no particular type.
  if (entries.empty()) return "type in ( 'U ', 'S ', 'V ' ) ";
  return "type in ( " + entries + " ) ";
}

// The three special cases are the ODBC enumerations: databases (qualifier "%"), owners (owner "%")
// and table types (types "%"). Each applies only when its other arguments are empty. They are
// checked before Usable, so "%" is never tested as a database name.
void QelReqTables(CSHandle c, int s, char *qualifier, char *owner, char *table, char *types) {
  CSIfTracePrintTrace("QelReqTables() ==> QelReqPrepare\n");
  std::string kinds = Field(types);
  QelUp(kinds.data());
  const std::string q = Unslashed(qualifier), o = Field(owner), t = Field(table);
  std::string text;
  if (!Ready(s)) {
    text = NoTables;
  } else if (q == "%" && o.empty() && t.empty()) {
    // 'model' is left out of the database list.
    text = "SELECT  name,  null,  null,  null,  null FROM master..sysdatabases WHERE  name != "
           "'model' ORDER BY 1";
  } else if (o == "%" && q.empty() && t.empty()) {
    text = "SELECT DISTINCT  null,  user_name(uid),  null,  null,  null FROM sysobjects ORDER BY 2";
  } else if (kinds == "%" && q.empty() && o.empty() && t.empty()) {
    text = "SELECT  null,  null,  'SYSTEM TABLE',  null,  null UNION ALL SELECT  null,  null,  "
           "'TABLE',  null,  null UNION ALL SELECT  null,  null,  'VIEW',  null,  null";
  } else if (!Usable(q)) {
    text = NoTables;
  } else {
    // The TYPE column comes from the first character of sysobjects.type, read as a 12-character
    // slot. 'S' (83) gives slot 0, "SYSTEM TABLE". 'U' (85) gives (2*12)+1 = 25, "TABLE". 'V' (86)
    // gives 37, "VIEW". rtrim then drops the padding. A 'T' would land in the blank slot and give
    // an empty type.
    text = "SELECT  " + Lit(q.empty() ? CurQualif : q) +
           ", user_name(uid), name, rtrim( substring('SYSTEM TABLE            TABLE       VIEW"
           "       ', (ascii(type)-83)*12+1,12)), null FROM " +
           InDatabase(q) + "sysobjects WHERE ";
    // No types at all means all three kinds.
    text +=
        kinds.empty() ? std::string("type in ( 'U ', 'S ', 'V ' ) ") : SybTableTypeCondition(kinds);
    if (!o.empty()) text += "AND user_name(uid) LIKE " + Lit(o) + " ESCAPE '\\' ";
    if (!t.empty()) text += "AND name LIKE " + Lit(t) + " ESCAPE '\\' ";
    // Rows are ordered by type, then qualifier, owner and name.
    text += " ORDER BY 4, 1, 2, 3";
  }
  Run(c, s, text, QEL_REQ_TABLES);
}

// ---------------------------------------------------------------------------
// 1003 Columns

void QelReqColumns(CSHandle c, int s, char *qualifier, char *owner, char *table, char *column) {
  CSIfTracePrintTrace("QelReqColumns() => QelReqPrepare()\n");
  const std::string q = Unslashed(qualifier), o = Field(owner), t = Field(table), n = Field(column);
  if (!Ready(s) || !Usable(q)) {
    Run(c, s, NoColumns, QEL_REQ_COLUMNS);
    return;
  }
  const std::string in = InDatabase(q);
  // The eleventh column is the raw co.status. The row rewrite turns its 0x08 bit into NULLABLE,
  // and co.type and co.usertype into the ODBC type columns.
  std::string text = "SELECT " + Lit(q.empty() ? CurQualif : q) +
                     ", user_name(ob.uid), ob.name, co.name, co.type, co.usertype,       "
                     "ISNULL(co.prec,0), co.length, co.scale, 10, co.status, null FROM " +
                     in + "syscolumns co, " + in + "sysobjects ob";
  // The first condition adds WHERE and each later one adds AND. The join condition always comes
  // last, so the text always has a WHERE clause and ORDER BY closes it.
  bool first = true;
  auto condition = [&](const std::string &part) {
    text += first ? " WHERE " : " AND ";
    text += part;
    first = false;
  };
  // The owner is matched against the sysusers table of the qualifier's own database.
  if (!o.empty())
    condition("ob.uid IN ( SELECT us.uid FROM " + in + "sysusers us WHERE us.name LIKE " + Lit(o) +
              " ESCAPE '\\')");
  if (!t.empty()) condition("ob.name LIKE " + Lit(t) + " ESCAPE '\\'");
  if (!n.empty()) condition("co.name LIKE " + Lit(n) + " ESCAPE '\\'");
  condition("ob.type in ( 'S ', 'U ', 'V ' ) AND co.id = ob.id ORDER BY 2, 3");
  Run(c, s, text, QEL_REQ_COLUMNS);
}

// ---------------------------------------------------------------------------
// 1017 Statistics

void QelReqStatistic(CSHandle c, int s, char *qualifier, char *owner, char *table, short unique,
                     short) {
  CSIfTracePrintTrace("QelReqStatistic() => QelReqPrepare()\n");
  const std::string q = Unslashed(qualifier), o = Field(owner), t = Field(table);
  if (!Ready(s) || !Usable(q)) {
    Run(c, s, NoStatistics, QEL_REQ_STATISTICS);
    return;
  }
  // The owner stays inside the object name: the system tables are the
  // database's own whoever owns the table.
  DatabaseSwitch in(q);
  const std::string p = InDatabase(q);
  const std::string name = Lit(ObjectName(q, o, t));
  const std::string database = Lit(q.empty() ? CurQualif : q);
  // The first SELECT gives the table's own row, using indid 0 or 1, with nulls where index data
  // would be. The second gives one row per key column of each index. In those rows, indid is the
  // TYPE column and status&2 is NON_UNIQUE. The row rewrite maps indid 0, 1 and 5 to 0, 1 and 3,
  // and maps a status of 2 to 0.
  std::string text =
      "SELECT  " + database +
      ",  user_name(ob.uid),  ob.name,  null,  null,  null,  0,  null,  null,  null,  "
      "rowcnt(id.doampg),  data_pgs(id.id,doampg),  null FROM  " +
      p + "sysindexes id, " + p + "sysobjects ob WHERE  ob.id = object_id( " + name +
      " )  AND id.id = ob.id  AND (id.indid = 0 OR id.indid = 1 ) UNION ALL SELECT  " + database +
      ",  user_name(ob.uid),  ob.name,  id.status&2,  ob.name,  id.name,  indid,  colid,  "
      "index_col(" +
      name + ",indid,colid),  'A',  rowcnt(id.doampg),  data_pgs(id.id,doampg),  null FROM  " + p +
      "sysindexes id, " + p + "syscolumns co, " + p + "sysobjects ob WHERE  id.id = object_id(" +
      name +
      ")  and id.id = ob.id  and id.id = co.id  and co.colid < keycnt+(id.status&16)/16  and "
      "id.indid > 0 and id.indid < 255";
  // A unique value of 0 asks for unique indexes only. The filter is appended after the UNION ALL,
  // so it limits only the index rows, and the table's own row stays.
  if (unique == 0) text += " and id.status&2 = 2";
  // Rows are ordered by NON_UNIQUE, TYPE, INDEX_NAME and the column's position in the key.
  text += " order by 4,7,6,8";
  Run(c, s, text, QEL_REQ_STATISTICS);
}

// ---------------------------------------------------------------------------
// 1016 SpecialColumns

void QelReqSpecialColumns(CSHandle c, int s, short kind, char *qualifier, char *owner, char *table,
                          short, short) {
  CSIfTracePrintTrace("QelReqSpecialColumns() => QelReqPrepare()\n");
  const std::string q = Unslashed(qualifier), o = Field(owner), t = Field(table);
  if (!Ready(s) || !Usable(q)) {
    Run(c, s, NoSpecialColumns, QEL_REQ_SPECIALCOLUMNS);
    return;
  }
  const std::string p = InDatabase(q);
  const std::string name = Lit(ObjectName(q, o, t));
  int object = 0;
  // There is no database switch here. The object is found through the full q.o.t name. object
  // starts at 0, which is the number used when QelExecute writes no value.
  QelExecute("select object_id(" + name + ")", &object);
  const std::string n = std::to_string(object);
  std::string text;
  // Kind 2 lists the columns whose usertype is 80. Any other kind lists the key columns of the
  // unique index with the lowest indid above 0.
  if (kind == 2) {
    text =
        "SELECT  null, co.name, co.type, co.usertype, ISNULL(co.prec,0), co.length,  co.scale, 1 "
        "FROM  " +
        p + "syscolumns co WHERE  co.id = " + n + "  AND co.usertype = 80";
  } else {
    int index = 0;
    QelExecute("select min(indid) from " + p + "sysindexes where status & 2 = 2 and id = " + n +
                   " and indid >0",
               &index);
    const std::string i = std::to_string(index);
    // co walks the key positions through index_col, and co2 is the column with that name, which
    // supplies its type, length and scale. The first column is the constant 2.
    text = "SELECT  2, index_col( " + name + "," + i +
           ",co.colid ), co2.type, co2.usertype,  ISNULL(co2.prec,0 ), co2.length, co2.scale, 1 "
           "FROM  " +
           p + "sysindexes id,  " + p + "syscolumns co,  " + p +
           "syscolumns co2 WHERE  id.id = " + n + "  AND co2.name = index_col( " + name + "," + i +
           ",co.colid)  AND co2.id = id.id  AND co.id = id.id  AND co.colid < keycnt + (id.status "
           "&16) / 16  AND id.indid = " +
           i;
  }
  Run(c, s, text, QEL_REQ_SPECIALCOLUMNS);
}

// ---------------------------------------------------------------------------
// 1012 GetTypeInfo

std::string SybTypeInfoText(int sqlType) {
  // A sqlType of 0 asks for every type. Any other value is added as a condition to both halves.
  const std::string only =
      sqlType != 0 ? " d.data_type = " + std::to_string(sqlType) + " AND" : std::string();
  const std::string from = "  null,  null FROM  sybsystemprocs..spt_datatype_info d,  "
                           "sybsystemprocs..spt_datatype_info_ext e,  systypes t WHERE";
  const std::string columns =
      "SELECT  t.name,  d.data_type,  ISNULL(d.data_precision,CONVERT(int,t.length)),  "
      "d.literal_prefix,  d.literal_suffix,  e.create_params,  d.nullable,  d.case_sensitive,  "
      "d.searchable,  d.unsigned_attribute,  d.money,  d.auto_increment,  ";
  // The first half covers base types below usertype 100, leaves out the listed names and takes its
  // name column from local_type_name. The second half covers the listed names and usertypes from
  // 100 up, and takes t.name. *= is a Transact-SQL outer join, so a type without an extension row
  // still appears. The two trailing nulls are MINIMUM_SCALE and MAXIMUM_SCALE, which the row
  // rewrite fills for exact numerics.
  return columns + "d.local_type_name," + from + only +
         "  d.ss_dtype = t.type  AND t.usertype *= e.user_type  AND t.name not in ( 'nchar', "
         "'nvarchar', 'sysname', 'timestamp',\t\t      'datetimn', 'floatn', 'intn', 'moneyn' )  "
         "AND t.usertype < 100 UNION ALL " +
         columns + "t.name," + from + only +
         "  d.ss_dtype = t.type  AND t.usertype *= e.user_type  AND ( t.name in ( 'nchar', "
         "'nvarchar', 'sysname', 'timestamp' )\tOR t.usertype >= 100 ) ORDER BY d.data_type, "
         "t.name";
}

void QelReqGetTypeInfo(CSHandle c, int s, short sqlType) {
  CSIfTracePrintTrace("QelReqGetTypeInfo() => QelReqPrepare()\n");
  // There is no readiness or qualifier check, because the text does not depend on the client's
  // names.
  Run(c, s, SybTypeInfoText(sqlType), QEL_REQ_GETTYPEINFO);
}

// ---------------------------------------------------------------------------
// 1030 Procedures

void QelReqProcedures(CSHandle c, int s, char *qualifier, char *owner, char *procedure) {
  CSIfTracePrintTrace("QelReqProcedures() => QelReqPrepare()\n");
  const std::string q = Unslashed(qualifier), o = Field(owner), p = Field(procedure);
  if (!Ready(s) || !Usable(q)) {
    Run(c, s, NoProcedures, QEL_REQ_PROCEDURES);
    return;
  }
  const std::string in = InDatabase(q);
  // The procedure name carries its number, as in "proc;1". Only sysprocedures rows with sequence 0
  // are joined.
  std::string text = "SELECT " + Lit(q.empty() ? CurQualif : q) +
                     ", user_name(ob.uid), ob.name+';'+ltrim(str(pr.number,5)),        -1, -1, "
                     "-1, null, 0 FROM " +
                     in + "sysobjects ob, " + in + "sysprocedures pr WHERE ob.type = 'P' AND ";
  // Each optional condition ends in AND, and the join condition closes the clause.
  if (!p.empty()) text += "ob.name like " + Lit(p) + " AND ";
  if (!o.empty()) text += "user_name(ob.uid) like " + Lit(o) + " AND ";
  text += "pr.id = ob.id AND pr.sequence = 0 ORDER BY 2, 3";
  Run(c, s, text, QEL_REQ_PROCEDURES);
}

// ---------------------------------------------------------------------------
// 1027 ForeignKeys

namespace {

// The object number of a foreign-key request's side: -1 without a table,
// 0 when the table is not found.
int SideNumber(const std::string &qualifier, const std::string &owner, const std::string &table) {
  // The types are limited to 'S' and 'U'. Only the first column, the id, is kept. The owner name
  // that the query also selects is not used.
  if (table.empty()) return -1;
  std::string text;
  if (!qualifier.empty()) {
    text = "SELECT ob.id, us.name  FROM " + qualifier + "..sysobjects ob, " + qualifier +
           "..sysusers us WHERE ob.name = " + Lit(table) +
           " AND ob.type in ( 'S', 'U' ) AND us.uid = ob.uid";
    if (!owner.empty()) text += " AND us.name = " + Lit(owner);
  } else {
    text = "SELECT id, USER_NAME( uid ) FROM sysobjects WHERE name = " + Lit(table) +
           " AND       type in ( 'S', 'U' )";
    if (!owner.empty()) text += " AND uid = USER_ID( " + Lit(owner) + " )";
  }
  int number = 0;
  QelExecute(text, &number);
  return number;
}

// The condition of the references query that names one side's table.
std::string SideCondition(const char *column, int number, const char *database,
                          const std::string &qualifier) {
  // ("tableid", 42, "frgndbid", "") gives "tableid = 42 AND frgndbid = DB_ID()". A qualifier
  // "pubs" instead gives DB_ID() applied to "pubs" as a literal.
  return std::string(column) + " = " + std::to_string(number) + " AND " + database + " = " +
         (qualifier.empty() ? std::string("DB_ID()") : "DB_ID( " + Lit(qualifier) + " )");
}

} // namespace

std::string SybReferencesText(const std::string &pkQualifier, int pkNumber,
                              const std::string &fkQualifier, int fkNumber) {
  // The query has 37 columns: tableid, the primary database, reftabid, the foreign database,
  // keycnt, fokey1 to fokey16 and refkey1 to refkey16. The handler binds these to 4 values plus 33
  // tinyints. A null database name becomes the current database's name.
  std::string text =
      "SELECT tableid, ISNULL( pmrydbname, DB_NAME() ), reftabid, ISNULL( frgndbname, DB_NAME() "
      "), keycnt";
  for (const char *key : {"fokey", "refkey"})
    for (int k = 1; k <= 16; k++) text += ", " + std::string(key) + std::to_string(k);
  text += " FROM ";
  // Without a foreign-key table, every reference to the primary table is read from the primary
  // database's sysreferences. Otherwise the foreign side selects the rows, and a known primary
  // table narrows them. A pkNumber of -1 adds no primary condition.
  if (fkNumber < 0) {
    text += InDatabase(pkQualifier) + "sysreferences WHERE " +
            SideCondition("reftabid", pkNumber, "pmrydbid", pkQualifier);
  } else {
    text += InDatabase(fkQualifier) + "sysreferences WHERE " +
            SideCondition("tableid", fkNumber, "frgndbid", fkQualifier);
    if (pkNumber > 0)
      text += " AND " + SideCondition("reftabid", pkNumber, "pmrydbid", pkQualifier);
  }
  return text;
}

std::string SybForeignKeyRowText(const SybReference &ref) {
  const std::string &p = ref.pkDatabase, &f = ref.fkDatabase;
  const std::string r = std::to_string(ref.pkTable), t = std::to_string(ref.fkTable);
  // For 2 keys with primary columns {1,3} and foreign columns {2,4}, position is "CASE WHEN
  // co1.colid = 1 AND co2.colid = 2 THEN 1 WHEN co1.colid = 3 AND co2.colid = 4 THEN 2 END". pairs
  // ends in ") OR"; replacing the final "OR" with ")" closes the " AND (". ref.keys must be at
  // least 1.
  std::string position = "CASE";
  std::string pairs;
  for (int k = 0; k < ref.keys; k++) {
    const std::string pair = "co1.colid = " + std::to_string(ref.pkColumns[k]) +
                             " AND co2.colid = " + std::to_string(ref.fkColumns[k]);
    position += " WHEN " + pair + " THEN " + std::to_string(k + 1);
    pairs += "(" + pair + ") OR";
  }
  position += " END";
  pairs.replace(pairs.size() - 2, 2, ")");
  // The databases p and f are placed unquoted in the names, which is why the handler accepts only
  // identifiers. The CASE column orders the rows, and the row rewrite then sets KEY_SEQ again.
  return "SELECT " + Lit(p) + ", (SELECT us.name FROM " + p +
         "..sysusers us WHERE us.uid = ob1.uid),        ob1.name, co1.name,        " + Lit(f) +
         ", (SELECT us.name FROM " + f +
         "..sysusers us WHERE us.uid = ob2.uid),        ob2.name, co2.name,        " + position +
         ", 1, 1,        (SELECT min(name) FROM " + p + "..sysindexes WHERE id=" + r +
         " AND indid > 0 AND status & 2048 = 2048),        null FROM " + p + "..sysobjects ob1, " +
         f + "..sysobjects ob2, " + p + "..syscolumns co1, " + f +
         "..syscolumns co2 WHERE ob1.id = " + r + " AND co1.id = " + r + " AND ob2.id = " + t +
         " AND co2.id = " + t + " AND (" + pairs;
}

void QelReqForeignKeys(CSHandle c, int s, char *pkQualifier, char *pkOwner, char *pkTable,
                       char *fkQualifier, char *fkOwner, char *fkTable) {
  CSIfTracePrintTrace("QelReqForeignKey() => QelReqPrepare()\n");
  std::string pq = Unslashed(pkQualifier), fq = Unslashed(fkQualifier);
  // A qualifier equal to the current database is cleared. This makes SideNumber and SideCondition
  // use unqualified tables and DB_ID().
  if (pq == CurQualif) pq.clear();
  if (fq == CurQualif) fq.clear();
  const std::string po = Field(pkOwner), pt = Field(pkTable), fo = Field(fkOwner),
                    ft = Field(fkTable);
  if (!Ready(s) || !Usable(pq) || !Usable(fq)) {
    Run(c, s, NoForeignKeyTables, QEL_REQ_FOREIGNKEYS);
    return;
  }
  const int pkNumber = SideNumber(pq, po, pt);
  const int fkNumber = SideNumber(fq, fo, ft);
  // The answer is empty when neither table is named, or when a named table is not found.
  if ((pkNumber == -1 && fkNumber == -1) || pkNumber == 0 || fkNumber == 0) {
    Run(c, s, NoForeignKeys, QEL_REQ_FOREIGNKEYS);
    return;
  }

  OwnCommand refs;
  if (!refs.Send(SybReferencesText(pq, pkNumber, fq, fkNumber))) {
    OwnCommandFailed(c, s);
    return;
  }
  std::string text;
  CS_INT type = 0;
  CS_RETCODE rc;
  while ((rc = ct_results(refs.Command(), &type)) == CS_SUCCEED) {
    if (type != CS_ROW_RESULT) continue;
    CS_INT tableid = 0, reftabid = 0;
    // The name buffers hold 30 characters plus the terminator. keys[0] is keycnt, keys[1..16] are
    // the fokey columns and keys[17..32] are the refkey columns. The 37 indicators cover all bound
    // columns.
    char pmrydb[31] = {}, frgndb[31] = {};
    CS_TINYINT keys[33] = {};
    CS_SMALLINT indicators[37] = {};
    bool bound = refs.Bind(1, CS_INT_TYPE, &tableid, sizeof tableid, &indicators[0]) &&
                 refs.Bind(2, CS_CHAR_TYPE, pmrydb, sizeof pmrydb, &indicators[1]) &&
                 refs.Bind(3, CS_INT_TYPE, &reftabid, sizeof reftabid, &indicators[2]) &&
                 refs.Bind(4, CS_CHAR_TYPE, frgndb, sizeof frgndb, &indicators[3]);
    // Binds columns 5 to 37 to the 33 tinyints.
    for (int k = 0; bound && k < 33; k++)
      bound = refs.Bind(5 + k, CS_TINYINT_TYPE, &keys[k], 1, &indicators[4 + k]);
    if (!bound) {
      SybCallFailed(CS_FAIL);
      OwnCommandFailed(c, s);
      return;
    }
    CS_RETCODE fetched;
    while ((fetched = ct_fetch(refs.Command(), CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr)) ==
               CS_SUCCEED ||
           fetched == CS_ROW_FAIL) {
      // A row that failed holds the values of the row before it.
      if (fetched != CS_SUCCEED) continue;
      SybReference ref;
      ref.fkTable = tableid;
      ref.pkTable = reftabid;
      ref.pkDatabase = indicators[1] == -1 ? std::string() : std::string(pmrydb);
      ref.fkDatabase = indicators[3] == -1 ? std::string() : std::string(frgndb);
      // keycnt is capped at 16, the number of key columns read. A null keycnt means the reference
      // has no keys.
      ref.keys = indicators[4] == -1 ? 0 : std::min<int>(keys[0], 16);
      for (int k = 0; k < ref.keys; k++) {
        // fokey columns belong to tableid, the referencing table. refkey columns belong to
        // reftabid, the referenced table.
        ref.fkColumns[k] = indicators[5 + k] == -1 ? 0 : keys[1 + k];
        ref.pkColumns[k] = indicators[21 + k] == -1 ? 0 : keys[17 + k];
      }
      // The databases come from the server; they name tables of the text
      // only as identifiers.
      if (ref.keys < 1 || !IsIdentifier(ref.pkDatabase) || !IsIdentifier(ref.fkDatabase)) continue;
      if (!text.empty()) text += " UNION ALL ";
      text += SybForeignKeyRowText(ref);
    }
    // The fetch loop stops on anything other than a row or a failed row. Anything but the end of
    // data, or an error flagged during the loop, fails the request.
    if (fetched != CS_END_DATA || QelErrorIsSet) {
      SybCallFailed(fetched);
      OwnCommandFailed(c, s);
      return;
    }
  }
  if (rc != CS_END_RESULTS || QelErrorIsSet) {
    // The real code is passed only when the results loop stopped on something other than their
    // end.
    SybCallFailed(rc == CS_END_RESULTS ? CS_SUCCEED : rc);
    OwnCommandFailed(c, s);
    return;
  }
  if (text.empty())
    text = NoForeignKeys;
  else
    text += fkNumber < 0 ? " ORDER BY 5, 6, 7, 9" : " ORDER BY 1, 2, 3, 9";
  Run(c, s, text, QEL_REQ_FOREIGNKEYS);
}

// ---------------------------------------------------------------------------
// 1028 PrimaryKeys

void QelReqPrimaryKeys(CSHandle c, int s, char *qualifier, char *owner, char *table) {
  CSIfTracePrintTrace("QelReqPrimaryKeys() => QelReqPrepare()\n");
  std::string q = Unslashed(qualifier);
  const std::string o = Field(owner), t = Field(table);
  if (!Ready(s) || !Usable(q)) {
    Run(c, s, NoPrimaryKeys, QEL_REQ_PRIMARYKEYS);
    return;
  }
  // The switch comes before the lookups, so the unqualified sysobjects and sysindexes below are
  // those of the qualifier's database.
  DatabaseSwitch in(q);
  if (q.empty()) q = CurQualif;
  // The table name is matched exactly, not as a pattern, and with no type filter.
  std::string ask = "SELECT id, uid, USER_NAME(uid) FROM sysobjects WHERE name = " + Lit(t);
  if (!o.empty()) ask += " AND uid = USER_ID( " + Lit(o) + " )";
  int object = 0;
  short uid = 0;
  std::string ownerName;
  QelExecute(ask, &object, &uid, &ownerName);
  int keys = 0;
  short index = 0;
  std::string indexName;
  // keys is the keycnt of the index that has both status bits 2 and 2048. It stays 0 when no such
  // index is found, and the answer is then empty.
  QelExecute("SELECT keycnt, indid, name FROM sysindexes WHERE id = " + std::to_string(object) +
                 " AND indid > 0 AND status & 2 = 2 AND status & 2048 = 2048",
             &keys, &index, &indexName);
  const std::string i = std::to_string(index), u = std::to_string(uid);
  std::string text;
  // One row is built per key position, capped at 32. INDEX_COL receives the owner's uid, so the
  // table is resolved for that owner.
  for (int p = 1; p <= std::min(keys, 32); p++) {
    const std::string position = std::to_string(p);
    const std::string keyColumn =
        "INDEX_COL( " + Lit(t) + ", " + i + ", " + position + ", " + u + " )";
    if (!text.empty()) text += " UNION ALL ";
    text += "SELECT " + Lit(q) + ", " + Lit(ownerName) + ", " + Lit(t) + ", ";
    if (in.Switched()) {
      // The key columns are named in the other database, before going back.
      std::string name;
      QelExecute("SELECT " + keyColumn, nullptr, nullptr, &name);
      text += Lit(name);
    } else {
      text += keyColumn;
    }
    text += ", " + position + ", " + Lit(indexName);
  }
  Run(c, s, text.empty() ? std::string(NoPrimaryKeys) : text, QEL_REQ_PRIMARYKEYS);
}

// ---------------------------------------------------------------------------
// 1031 ProcedureColumns

int SybProcedureNumber(std::string &procedure) {
  // "proc;2" becomes "proc" with 2. "proc;%" or "proc;_" gives -1, meaning every number. "proc;x"
  // gives 0. "proc;99999" is clamped to 32767. A bare "proc" gives 1. "pr%" or an empty name gives
  // -1. The procedure text loses its suffix in place.
  const size_t semicolon = procedure.find(';');
  if (semicolon != std::string::npos) {
    const std::string after = procedure.substr(semicolon + 1);
    procedure.resize(semicolon);
    if (after == "_" || after == "%") return -1;
    const long n = std::strtol(after.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(n, 0, 32767));
  }
  if (procedure.empty() || procedure.back() == '%') return -1;
  return 1;
}

void QelReqProcedureColumns(CSHandle c, int s, char *qualifier, char *owner, char *procedure,
                            char *column) {
  CSIfTracePrintTrace("QelReqProcedureColumns() => QelReqPrepare()\n");
  const std::string q = Unslashed(qualifier), o = Field(owner), n = Field(column);
  std::string p = Field(procedure);
  if (!Ready(s) || !Usable(q)) {
    Run(c, s, NoProcedureColumns, QEL_REQ_PROCEDURECOLUMNS);
    return;
  }
  // This must come before the ask is built, because it cuts the ";n" suffix off p.
  const int number = SybProcedureNumber(p);
  const std::string in = InDatabase(q);
  std::string ask = "SELECT id FROM " + in + "sysobjects WHERE type='P'";
  if (!o.empty()) ask += " AND USER_NAME(uid) LIKE " + Lit(o) + " ESCAPE '\\'";
  if (!p.empty()) ask += " AND name LIKE " + Lit(p) + " ESCAPE '\\'";
  OwnCommand objects;
  if (!objects.Send(ask)) {
    OwnCommandFailed(c, s);
    return;
  }
  std::string ids;
  // rows becomes true as soon as a row result arrives, even if every row fails or is null. ids can
  // then be empty, and the text falls back to id 0.
  bool rows = false;
  CS_INT type = 0;
  CS_RETCODE rc;
  while ((rc = ct_results(objects.Command(), &type)) == CS_SUCCEED) {
    if (type != CS_ROW_RESULT) continue;
    rows = true;
    CS_INT id = 0;
    CS_SMALLINT indicator = 0;
    if (!objects.Bind(1, CS_INT_TYPE, &id, sizeof id, &indicator)) {
      SybCallFailed(CS_FAIL);
      OwnCommandFailed(c, s);
      return;
    }
    CS_RETCODE fetched;
    while ((fetched = ct_fetch(objects.Command(), CS_UNUSED, CS_UNUSED, CS_UNUSED, nullptr)) ==
               CS_SUCCEED ||
           fetched == CS_ROW_FAIL) {
      // Failed rows and null ids are passed over.
      if (fetched != CS_SUCCEED || indicator == -1) continue;
      if (!ids.empty()) ids += ",";
      ids += std::to_string(id);
    }
    if (fetched != CS_END_DATA || QelErrorIsSet) {
      SybCallFailed(fetched);
      OwnCommandFailed(c, s);
      return;
    }
  }
  if (rc != CS_END_RESULTS || QelErrorIsSet) {
    SybCallFailed(rc == CS_END_RESULTS ? CS_SUCCEED : rc);
    OwnCommandFailed(c, s);
    return;
  }
  // When no row result arrives at all, the answer is the empty shape.
  if (!rows) {
    Run(c, s, NoProcedureColumns, QEL_REQ_PROCEDURECOLUMNS);
    return;
  }
  std::string text = "SELECT " + Lit(q.empty() ? CurQualif : q) +
                     ", USER_NAME(ob.uid) , ob.name+';'+ltrim(str(co.number,5)), co.name,        "
                     "0, co.type, co.usertype,ISNULL(co.prec,0), co.length, co.scale, 10,        "
                     "co.status, null FROM " +
                     in + "sysobjects ob, " + in + "syscolumns co WHERE ob.id IN (" +
                     (ids.empty() ? std::string("0") : ids) + ") AND co.id = ob.id";
  // A number of -1 keeps the columns of every procedure number. "proc;2" keeps only co.number = 2.
  if (number >= 0) text += " AND co.number = " + std::to_string(number);
  if (!n.empty()) text += " AND co.name like " + Lit(n);
  text += " ORDER BY 2, 3";
  Run(c, s, text, QEL_REQ_PROCEDURECOLUMNS);
}
