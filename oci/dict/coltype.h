// Oracle's description of a declared column type: the one reading of a
// type text that describe, the dictionary's col$ rows and the generated
// length and precision checks share. Built on the database core's
// declared-type parsing.
#ifndef ZOR_COLTYPE_H
#define ZOR_COLTYPE_H

#include "oradict.h"

#include <string_view>

// A declared type as Oracle describes it. hasPrecision and hasScale say
// whether col$ shows a precision and a scale (NULL otherwise).
struct OraDeclaredType {
  OraColumnDesc desc; // no name; nullok 1
  bool hasPrecision = false;
  bool hasScale = false;
};

// Reads decl ("NUMBER(8,2)", "VARCHAR2(30)", "DATE", "", ...), case-blind.
// A type without a size takes Oracle's default where Oracle has one
// (CHAR and RAW 1, MLSLABEL 255); Oracle's DDL refuses VARCHAR2 without a
// length, so such a column (and one with no or an unknown declared type,
// such as an expression column SQLite made) describes as VARCHAR2(4000),
// the widest: nothing it holds reads as cut.
OraDeclaredType OraDeclaredTypeOf(std::string_view decl);

#endif
