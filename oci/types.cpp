// The call layer's view of a column's Oracle type, from the dictionary's
// description of it (see coltype.h for how a declared type reads).
#include "ociint.h"

namespace ora {

OraType oraTypeOf(const OraColumnDesc &d) {
  OraType t;
  t.dbtype = static_cast<int16_t>(d.type);
  t.dbsize = d.size;
  t.dsize = d.display;
  t.prec = static_cast<int16_t>(d.precision);
  t.scale = static_cast<int16_t>(d.scale);
  t.numberScaled = d.type == ORA_NUMBER && d.precision > 0 && d.precision <= 38 && d.scale >= 0 &&
                   d.scale <= 127;
  return t;
}

OraType oraTypeFromDecl(std::string_view decl) { return oraTypeOf(OraTypeFromDecl(decl)); }

} // namespace ora
