// Loaders and direct readers of the fetch benchmark's table (see
// bench_table.h): through the Oracle layer into its database, read back by
// SQLite's own API; into PostgreSQL with COPY, read with libpq.
#ifndef ZOR_BENCH_ORACLE_SOURCES_H
#define ZOR_BENCH_ORACLE_SOURCES_H

#include <libpq-fe.h>
#include <stdint.h>

#include <string>

#include "bench_table.h"
#include "oci7.h"

namespace zorbench {

// The 7 bytes of an Oracle DATE (external type 12).
void OracleDate(const DateTime &d, uint8_t out[7]);
// Creates the table on the session and inserts rows 1..rows in one
// transaction.
bool LoadOracle(OraLda &lda, int64_t rows, std::string &error);
// Reads every value of every row of the layer's table (SQLite name
// `table`) with SQLite's API; the rows read, -1 on failure.
int64_t ScanSqlite(const std::string &path, const std::string &table, uint64_t &check);

bool LoadPg(PGconn *c, int64_t rows, std::string &error);
// Every row in single-row mode with binary results; -1 on failure.
int64_t ScanPg(PGconn *c, uint64_t &check);
// Decodes row `row` of a binary result of the table's columns.
bool DecodePgRow(const PGresult *r, int row, TypedRow &t);

} // namespace zorbench

#endif
