// The embedded-SQL layer of the Informix agent, over the database core.
//
// Every embedded statement the agent issues is a plain call here, with its
// statement and cursor names as run-time strings. Each call leaves its
// outcome in the process-wide communication area `sqlca`: sqlcode 0 for
// success or a row, 100 for no more rows, a negative engine error number
// otherwise; sqlerrm the error's insertion text; sqlerrd[2] the rows
// processed; warning flags 'W' or ' '.
//
// Databases are SQLite files below $INFORMIXDIR/dbs/<name>/, with the
// engine kind and version kept in $INFORMIXDIR/engine.conf and each
// database's logging and MODE ANSI flags fixed at its creation. A database
// name reaches a path only after it has been checked.
//
// Structure sizes are those of the original 32-bit runtime where the agent
// depends on them: a long host value is 4 bytes, dtime_t and intrvl_t 24,
// a locator at most 64. No value is written beyond its entry's length.
#ifndef ZOR_ESQL5_H
#define ZOR_ESQL5_H

#include <cstdint>
#include <string>
#include <string_view>

// Host-variable types of descriptor entries and FETCH INTO.
enum : int16_t {
  CCHARTYPE = 100,    // fixed character, blank-padded
  CSHORTTYPE = 101,   // 16-bit integer
  CINTTYPE = 102,     // 32-bit integer
  CLONGTYPE = 103,    // 32-bit integer (long of the 32-bit runtime)
  CFLOATTYPE = 104,   // float
  CDOUBLETYPE = 105,  // double
  CDECIMALTYPE = 107, // dec_t
  CFIXCHARTYPE = 108, // fixed character
  CSTRINGTYPE = 109,  // NUL-terminated string without trailing blanks
  CDATETYPE = 110,    // 4-byte day number
  CMONEYTYPE = 111,   // dec_t
  CDTIMETYPE = 112,   // dtime_t
  CLOCATORTYPE = 113, // loc_t
  CVCHARTYPE = 114,   // varchar
  CINVTYPE = 115,     // intrvl_t
};

// Engine column types, as DESCRIBE reports them (+ SQLNONULL when the
// column is declared NOT NULL).
enum : int16_t {
  SQLCHAR = 0,
  SQLSMINT = 1,
  SQLINT = 2,
  SQLFLOAT = 3,
  SQLSMFLOAT = 4,
  SQLDECIMAL = 5,
  SQLSERIAL = 6,
  SQLDATE = 7,
  SQLMONEY = 8,
  SQLNULL = 9,
  SQLDTIME = 10,
  SQLBYTES = 11,
  SQLTEXT = 12,
  SQLVCHAR = 13,
  SQLINTERVAL = 14,
  SQLNONULL = 256,
};

// DATETIME and INTERVAL units; a qualifier is
// (digits << 8) | (first unit << 4) | last unit.
enum : int {
  TU_YEAR = 0,
  TU_MONTH = 2,
  TU_DAY = 4,
  TU_HOUR = 6,
  TU_MINUTE = 8,
  TU_SECOND = 10,
  TU_F1 = 11,
  TU_F2 = 12,
  TU_F3 = 13,
  TU_F4 = 14,
  TU_F5 = 15,
};
constexpr int16_t TU_DTENCODE(int digits, int first, int last) {
  return static_cast<int16_t>((digits << 8) | (first << 4) | last);
}

struct sqlca_s {
  int32_t sqlcode;
  char sqlerrm[72]; // NUL-terminated insertion text
  char sqlerrp[8];
  int32_t sqlerrd[6]; // [2] rows processed
  struct {
    char sqlwarn0; // 'W' when any other flag is set
    char sqlwarn1; // logging database
    char sqlwarn2; // MODE ANSI database
    char sqlwarn3; // OnLine engine
    char sqlwarn4;
    char sqlwarn5;
    char sqlwarn6;
    char sqlwarn7;
  } sqlwarn;
};
extern sqlca_s sqlca;

// A decimal number: base-100 digits, the exponent counting digit pairs
// before the point; dec_pos 1 positive, 0 negative, -1 NULL.
struct dec_t {
  int16_t dec_exp;
  int16_t dec_pos;
  int16_t dec_ndgts;
  char dec_dgts[16];
};

// DATETIME: the qualifier, then the value's fields from the first unit to
// the last as one decimal number (YEAR 4 digits, other units 2, FRACTION(n)
// n digits after the point).
struct dtime_t {
  int16_t dt_qual;
  dec_t dt_dec;
};
// INTERVAL: like DATETIME; the first field may have more digits.
struct intrvl_t {
  int16_t in_qual;
  dec_t in_dec;
};

// BYTE or TEXT value: kind 1 in memory, kind 2 in a named file.
enum : int16_t { LOCMEMORY = 1, LOCFNAME = 2 };
struct loc_t {
  int16_t loc_loctype;
  int16_t loc_indicator; // -1 NULL
  int32_t loc_type;
  int32_t loc_size;    // bytes of the value
  int32_t loc_bufsize; // kind 1: bytes of loc_buffer
  char *loc_buffer;    // kind 1
  char *loc_fname;     // kind 2
  int32_t loc_oflags;  // kind 2: 2 write
  int32_t loc_status;
};

// One descriptor entry: host type, length, data, indicator, name.
struct sqlvar_struct {
  int16_t sqltype;
  int16_t sqllen;
  char *sqldata;
  int16_t *sqlind;
  char *sqlname;
};
struct sqlda {
  int16_t sqld;
  sqlvar_struct *sqlvar;
};

static_assert(sizeof(int32_t) == 4 && sizeof(dtime_t) == 24 && sizeof(intrvl_t) == 24);
static_assert(sizeof(loc_t) <= 64);

namespace esql {

// DATABASE name: opens an existing database (never creates one); a
// second DATABASE replaces the open one. -329 for a name that is not a
// database. Sets the warning flags.
void database(std::string_view name);
void close_database();
void begin_work();
void commit_work();
void rollback_work();
// Runs one statement text now (also the layer's own statements such as
// DATABASE, BEGIN WORK or SET ISOLATION).
void execute_immediate(std::string_view text);
// Compiles text under name (replacing a statement of that name); nothing
// runs before EXECUTE or OPEN.
void prepare(std::string_view name, std::string_view text);
// The statement's result description, owned by the layer until the name
// is described again or freed. sqlcode 56 for a procedure call.
void describe(std::string_view name, sqlda **out);
void declare(std::string_view cursor, std::string_view name, bool withHold = false);
void open(std::string_view cursor, const sqlda *using_ = nullptr);
void execute(std::string_view name, const sqlda *using_ = nullptr);
// The next row into the entries of d, read as they stand now.
void fetch_using(std::string_view cursor, sqlda *d);
// The next row into host variables: entries of type 100, 101, 102, 103,
// 104, 105 or 109 with their lengths, data and optional indicators.
void fetch_into(std::string_view cursor, sqlvar_struct *vars, int count);
void close(std::string_view cursor);
// Releases a statement or a cursor of that name.
void free(std::string_view name);

// Asked before a statement reaches a database other than the open one
// (name as written, without quotes); false refuses the statement with a
// permission error (-387). None set (or nullptr): every valid database
// of the data directory is allowed. The check stays for the process.
using DatabaseCheck = bool (*)(const char *name);
void setDatabaseCheck(DatabaseCheck check);

// The name DATABASE name opens a database under: the database's name as
// it was made (its letter case), or, when name names no database, name
// without enclosing double quotes. A caller that decides who may use a
// database by its name decides under this one.
std::string databaseName(std::string_view name);

// Asked while a statement runs (at most every 100 ms): a result other
// than 0 ends it with -213, "statement interrupted". Null: none. The
// check stays for the process.
void setInterruptCheck(int (*check)());

} // namespace esql

// Library routines.
int sqgetdbs(int *count, char **names, int maxNames, char *area, int areaSize);
int rgetmsg(int16_t msgnum, char *buf, int16_t bufSize);
intptr_t rtypalign(intptr_t offset, int type);
int rmdyjul(const int16_t mdy[3], int32_t *jdate);
int rjulmdy(int32_t jdate, int16_t mdy[3]);
int dtcvasc(const char *text, dtime_t *d);
int dtextend(const dtime_t *in, dtime_t *out);

#endif
