// The catalog requests' result sets, as every agent gives them: one table
// per catalog origin (the request code) of the ODBC column names, a kind
// per column and its nullability, from which a back end describes the
// columns of the statement that runs its catalog text, and finds the
// columns its row rewriting reads (QelCatalogPosition).  What an agent
// gives otherwise (its names in lower case, a column named or marked
// nullable its own way) is its policy (QelCatPolicy); how it describes each
// kind is its own.  And the step that runs a catalog text on the client's
// statement.
#ifndef ZOR_QELCATALOG_H
#define ZOR_QELCATALOG_H

#include <string>

#include "cslayer.h"

// What a catalog column holds, for its description:
enum QelCatKind {
  QEL_CAT_TEXT30,   // a text of 30
  QEL_CAT_TEXT70,   // a text of 70
  QEL_CAT_TEXT128,  // a text of 128
  QEL_CAT_TYPENAME, // a type's name, a text of 128
  QEL_CAT_NAME,     // a name as the dictionary types it, sized as names are
  QEL_CAT_TEXTNAME, // a text sized as names are
  QEL_CAT_SIZE128,  // the dictionary's type, shown 128 wide
  QEL_CAT_SIZE254,  // the dictionary's type, shown 254 wide
  QEL_CAT_SMALLINT, // a 5-digit number
  QEL_CAT_INTEGER,  // a 10-digit number
  QEL_CAT_CHAR2     // a fixed text of 2
};

struct QelCatColumn {
  const char *name;
  QelCatKind kind;
  bool nullable;
};

// Where an agent's catalog result sets differ from the table: its names
// in lower case, and the columns it names or marks otherwise (a list ended
// by a null name).
struct QelCatChange {
  int origin;
  const char *name;    // the column, as the table names it
  const char *spelled; // the agent's name for it; null: the table's, in the agent's case
  int nullable;        // 0 or 1; -1: as the table has it
};
struct QelCatPolicy {
  bool lowerCase;
  const QelCatChange *changes; // may be null
};
// A catalog column as an agent describes it.
struct QelCatDescribed {
  std::string name;
  QelCatKind kind = QEL_CAT_TEXT30;
  bool nullable = false;
};

// Whether origin is one of the catalog requests (1003, 1012, 1016, 1017,
// 1018, 1027, 1028, 1030, 1031).
bool QelIsCatalogOrigin(int origin);
// The result column at index (from 0) of origin's result set, or null
// beyond it (or for an origin that is no catalog request).
const QelCatColumn *QelCatalogColumn(int origin, int index);
// The position (from 1) of the column named name in origin's result set,
// 0 when it has none.
int QelCatalogPosition(int origin, const char *name);
// The column at index (from 0) of origin's result set as the agent of
// policy describes it; false beyond the set.
bool QelCatalogDescribe(const QelCatPolicy &policy, int origin, int index, QelCatDescribed &out);

// Runs a catalog text on statement s as the catalog requests do: prepare
// with the request's code as origin (no escape translation, the columns
// described by the table above), then execute as execute-direct (1024), so
// the client receives one answer 2024; the statement is then no longer
// marked prepared.  Failures are answered in 2024.
void QelRunCatalogText(CSHandle c, int s, const std::string &text, int origin);

#endif
