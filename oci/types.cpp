// Oracle's description of a column, from the type it was declared with.
#include "ociint.h"

namespace ora {

OraType oraTypeFromDecl(std::string_view decl) {
    dbc::DeclType d = dbc::parseDeclType(decl);
    const std::string &n = d.name;
    OraType t;
    auto sized = [&](int16_t type, long dflt) {
        t.dbtype = type;
        long size = d.nargs >= 1 && d.arg1 > 0 ? d.arg1 : dflt;
        t.dbsize = t.dsize = static_cast<int32_t>(size);
    };
    if (n.empty() || n == "VARCHAR2" || n == "VARCHAR" || n == "NVARCHAR2" || n == "TEXT" ||
        n == "CHARACTER VARYING" || n == "CHAR VARYING") {
        sized(ORA_VARCHAR2, 4000);
    } else if (n == "CHAR" || n == "CHARACTER" || n == "NCHAR") {
        sized(ORA_CHAR, 1);
    } else if (n == "NUMBER" || n == "NUMERIC" || n == "DECIMAL" || n == "DEC" || n == "NUM") {
        t.dbtype = ORA_NUMBER;
        t.dbsize = 22;
        if (d.nargs >= 1 && d.arg1 > 0 && d.arg1 <= 38) {
            t.prec = static_cast<int16_t>(d.arg1);
            t.scale = static_cast<int16_t>(d.nargs == 2 ? d.arg2 : 0);
            t.numberScaled = t.scale >= 0 && t.scale <= 127;
            t.dsize = t.prec + 2;
        } else {
            t.dsize = 40;
        }
    } else if (n == "INTEGER" || n == "INT" || n == "SMALLINT") {
        t.dbtype = ORA_NUMBER;
        t.dbsize = 22;
        t.prec = 38;
        t.dsize = 40;
        t.numberScaled = true;
    } else if (n == "FLOAT" || n == "REAL" || n == "DOUBLE PRECISION") {
        t.dbtype = ORA_NUMBER;
        t.dbsize = 22;
        t.scale = -127;
        long bits = n == "REAL" ? 63 : 126;
        if (n == "FLOAT" && d.nargs >= 1 && d.arg1 > 0 && d.arg1 <= 126)
            bits = d.arg1;
        t.prec = static_cast<int16_t>(bits);
        t.dsize = 40;
    } else if (n == "DATE") {
        t.dbtype = ORA_DATE;
        t.dbsize = 7;
        t.dsize = 9;
    } else if (n == "LONG" || n == "LONG TEXT" || n == "LONG VARCHAR" || n == "CLOB") {
        t.dbtype = ORA_LONG;
    } else if (n == "LONG RAW" || n == "BLOB") {
        t.dbtype = ORA_LONGRAW;
    } else if (n == "RAW") {
        sized(ORA_RAW, 1);
    } else if (n == "ROWID") {
        t.dbtype = ORA_ROWID;
        t.dbsize = t.dsize = 18;
    } else if (n == "MLSLABEL") {
        sized(ORA_MLSLABEL, 255);
    } else {
        sized(ORA_VARCHAR2, 4000);
    }
    return t;
}

}  // namespace ora
