// The Oracle dialect of the SQL translation.
//
// Markers become ":1", ":2", ...; date literals To_Date( ... ) calls;
// procedure calls PL/SQL blocks (or a SELECT ... FROM SYS.DUAL for a call
// with a result) when they open the statement; scalar functions Oracle
// functions; outer joins a plain table list with "(+)" behind the optional
// table's columns in WHERE. The DATABASE function reads ORACLE_SID at each use.
#ifndef ZOR_ORACLE_DIALECT_H
#define ZOR_ORACLE_DIALECT_H

#include "translate.h"

// The policy (translate_dialect.h); callers only pass it to the scan.
extern const QelDialect QelOracleDialect;

#endif
