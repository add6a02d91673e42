// The request and answer protocol between a client and every agent: the
// request codes, option and operation numbers, wire value types, the codes
// of the error triple, and the error triple itself.  The layouts of the
// requests are read by the dispatcher (dispatch.cpp); the layouts of the
// answers are written by each back end's answer senders.
#ifndef ZOR_QELPROTO_H
#define ZOR_QELPROTO_H

// Request codes: the 2-byte head of every request payload.  Any other
// value, 1025 and 1026 included, is answered by QelUnknownCode.
enum QelRequestCode {
  QEL_REQ_ALLOCSTMT = 1000,
  QEL_REQ_BINDCOL = 1001,
  QEL_REQ_CANCEL = 1002,
  QEL_REQ_COLUMNS = 1003,
  QEL_REQ_CONNECT = 1004,
  QEL_REQ_DESCRIBECOL = 1005,
  QEL_REQ_DISCONNECT = 1006,
  QEL_REQ_ERROR = 1007,
  QEL_REQ_EXECUTE = 1008,
  QEL_REQ_FETCHCOL = 1009,
  QEL_REQ_FETCHLINE = 1010,
  QEL_REQ_GETINFO = 1011,
  QEL_REQ_GETTYPEINFO = 1012,
  QEL_REQ_BINDPARAM = 1013,
  QEL_REQ_PREPARE = 1014,
  QEL_REQ_SETSTMTOPTION = 1015,
  QEL_REQ_SPECIALCOLUMNS = 1016,
  QEL_REQ_STATISTICS = 1017,
  QEL_REQ_TABLES = 1018,
  QEL_REQ_TRANSACT = 1019,
  QEL_REQ_FREESTMT = 1020,
  QEL_REQ_SETCONNECTOPTION = 1021,
  QEL_REQ_GETSTMTOPTION = 1022,
  QEL_REQ_GETCONNECTOPTION = 1023,
  QEL_REQ_EXECDIRECT = 1024,
  QEL_REQ_FOREIGNKEYS = 1027,
  QEL_REQ_PRIMARYKEYS = 1028,
  QEL_REQ_NATIVESQL = 1029,
  QEL_REQ_PROCEDURES = 1030,
  QEL_REQ_PROCEDURECOLUMNS = 1031,
  QEL_REQ_MORERESULTS = 1032,
  QEL_REQ_SETCURSORNAME = 1033,
  QEL_REQ_GETCURSORNAME = 1034,
  QEL_REQ_CAPABILITY = 1035
};

// Answer codes are the request code plus QEL_ANSWER_DELTA; a row block goes
// on in packets of QEL_ASW_ROWBLOCK_MORE.  An unknown request is answered by
// QEL_UNKNOWN_ANSWER_SIZE zero bytes.
enum {
  QEL_ANSWER_DELTA = 1000,
  QEL_ASW_ROWBLOCK_MORE = 2025,
  QEL_UNKNOWN_ANSWER_SIZE = 14,
  QEL_CAPABILITY_SIZE = 100
};

// Statement options of requests 1015 and 1022.
enum QelStmtOption {
  QEL_MAX_ROWS = 1,  // maximum result size
  QEL_NOSCAN = 2,    // no escape-clause translation
  QEL_MAX_LENGTH = 3 // maximum column size
};

// Connection options of requests 1021 and 1023.
enum QelConnectOption {
  QEL_ACCESS_MODE = 101,
  QEL_AUTOCOMMIT = 102,
  QEL_TXN_ISOLATION = 108,
  QEL_CURRENT_QUALIFIER = 109, // a text, the others an Int4
  QEL_MAX_COL_BLOCK = 1001,
  QEL_MAX_ROW_BLOCK = 1002
};

// Operations of request 1019; any other value does nothing.
enum QelTransactOp { QEL_COMMIT = 0, QEL_ROLLBACK = 1 };

// Options of request 1020; QEL_CANCEL_STMT is the back ends' own, for
// request 1002, and answers 2002.
enum QelFreeOption {
  QEL_CLOSE = 0,
  QEL_DROP = 1,
  QEL_UNBIND = 2,
  QEL_RESET_PARAM = 3,
  QEL_CANCEL_STMT = 0x7fff
};

// The WireType codes: how a value travels in ParamValue records, column formats and
// row blocks.
enum QelWireType {
  QEL_W_INT1 = 1,        // Byte, signed
  QEL_W_INT2 = 2,        // Int2
  QEL_W_INT4 = 3,        // Int4
  QEL_W_FLOAT = 4,       // Float
  QEL_W_DOUBLE = 5,      // Double
  QEL_W_TIME = 6,        // Int2 hour, minute, second
  QEL_W_DATE = 7,        // Int2 year, month, day
  QEL_W_TIMESTAMP = 8,   // Int2 year .. second, Int4 fraction
  QEL_W_CHAR = 9,        // Int4 length, bytes
  QEL_W_BINARY = 10,     // Int4 length, bytes
  QEL_W_UINT1 = 11,      // Byte
  QEL_W_UINT2 = 12,      // Int2
  QEL_W_UINT4 = 13,      // Int4
  QEL_W_BIT = 14,        // Byte, 0 or 1
  QEL_W_SHORTCHAR = 15,  // Int2 length, bytes
  QEL_W_SHORTBINARY = 16 // Int2 length, bytes
};

// The ODBC 2.0 SQL types: the target type of a parameter value and the type
// reported for a result column.
enum QelSqlType {
  QEL_SQL_BIT = -7,
  QEL_SQL_TINYINT = -6,
  QEL_SQL_BIGINT = -5,
  QEL_SQL_LONGVARBINARY = -4,
  QEL_SQL_VARBINARY = -3,
  QEL_SQL_BINARY = -2,
  QEL_SQL_LONGVARCHAR = -1,
  QEL_SQL_CHAR = 1,
  QEL_SQL_NUMERIC = 2,
  QEL_SQL_DECIMAL = 3,
  QEL_SQL_INTEGER = 4,
  QEL_SQL_SMALLINT = 5,
  QEL_SQL_FLOAT = 6,
  QEL_SQL_REAL = 7,
  QEL_SQL_DOUBLE = 8,
  QEL_SQL_DATE = 9,
  QEL_SQL_TIME = 10,
  QEL_SQL_TIMESTAMP = 11,
  QEL_SQL_VARCHAR = 12
};

// Who reports in QELComponentError.
enum {
  QEL_NOTHING = 0,
  QEL_AGENT_ERROR = 3,
  QEL_DBMS_ERROR = 4,
  QEL_AGENT_WARNING = -3,
  QEL_DBMS_WARNING = -4
};

// ODBC error indexes in QELODBCError: the position, from 1, of the
// SQLSTATE in the client's ODBC 2.0 list.
enum {
  QEL_01000 = 1,
  QEL_01004 = 3,
  QEL_01S02 = 7,
  QEL_01S03 = 8,
  QEL_01S04 = 9,
  QEL_07001 = 10,
  QEL_07006 = 11,
  QEL_08001 = 12,
  QEL_21S01 = 18,
  QEL_21S02 = 19,
  QEL_22003 = 21,
  QEL_22005 = 22,
  QEL_22008 = 23,
  QEL_22012 = 24,
  QEL_23000 = 26,
  QEL_28000 = 29,
  QEL_34000 = 30,
  QEL_37000 = 31,
  QEL_3C000 = 32,
  QEL_42000 = 34,
  QEL_S0001 = 49,
  QEL_S0002 = 50,
  QEL_S0011 = 51,
  QEL_S0012 = 52,
  QEL_S0021 = 53,
  QEL_S0022 = 54,
  QEL_S1000 = 56,
  QEL_S1001 = 57,
  QEL_S1009 = 62,
  QEL_S1011 = 64,
  QEL_S1C00 = 88
};

// The agent's own codes in QELNativeError.
enum {
  QEL_BAD_VERSION = 3001,    // protocol version outside 200..299
  QEL_RESULT_STATE = 3003,   // results pending, or none pending
  QEL_ACCESS_REFUSED = 3005, // refused by the access control
  QEL_CONFIG_WARNING = 3005, // minus Warning (-1..-6) gives 3006..3011
  QEL_SERVER_TEXT = 3020,    // fourth connect text not empty
  QEL_NO_DATABASE = 3022     // database not available
};

#ifdef __cplusplus
extern "C" {
#endif

// The error triple of the last handler: set by every handler before it
// answers, kept until the next handler sets it.  One set per process.
extern short QELComponentError;
extern short QELODBCError;
extern int QELNativeError;

#ifdef __cplusplus
}
#endif

#endif
