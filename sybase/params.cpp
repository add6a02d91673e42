// The Sybase back end's parameter value conversion: the Store family, one
// conversion per source kind, each turning a value into the form
// Client-Library takes for the parameter's ODBC SQL type with cs_convert on
// the session's context.  The target of each (source, SQL type) pair is a
// table row: the value kept as it is, refused with (3, 11, 0), or converted
// into a buffer of a given size, datatype, maximum length and format.
//
// Numbers are checked against the target's range first: BIT 0..1, TINYINT
// 0..255 (a signed value from -128 to -1 wraps to 128..255), SMALLINT and
// INTEGER their signed ranges; an unsigned value travels as the number it
// is, whatever its width.  A NUL-terminated target has room for its
// terminator, and the value's length never counts it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "backend.h"
#include "qelhandlers.h"
#include "sybase_dialect.h"
#include "translate.h"

namespace {

enum class Source { Int1, Int2, Int4, Float, Double, Char, Binary, Date };

// What a (source, SQL type) pair does with the value.
struct Target {
  enum Kind { Refuse, Keep, Convert } kind = Refuse;
  CS_INT datatype = 0;
  size_t room = 0;      // bytes of the output buffer
  CS_INT maxlength = 0; // the target's maxlength
  CS_INT format = CS_FMT_UNUSED;
  bool exact = false;           // NUMERIC, DECIMAL: the parameter's precision and scale
  int16_t sqlType = 0;          // the SQL type afterwards
  int32_t keptLength = -1;      // Keep: the value's new length, -1 unchanged
  int32_t convertedLength = -1; // Convert: the value's length, -1 the output's
  bool blankChar = false;       // CHAR from a date text: 255 blanks receive the text
};

Target Refused() { return Target{}; }

Target Kept(int16_t sqlType, int32_t length = -1) {
  Target t;
  t.kind = Target::Keep;
  t.sqlType = sqlType;
  t.keptLength = length;
  return t;
}

// A conversion; a NUL-terminated target gets the whole buffer as its
// maxlength, so the terminator has room.
Target Converted(int16_t sqlType, CS_INT datatype, size_t room, CS_INT maxlength,
                 CS_INT format = CS_FMT_UNUSED) {
  Target t;
  t.kind = Target::Convert;
  t.sqlType = sqlType;
  t.datatype = datatype;
  t.room = room;
  t.maxlength = format == CS_FMT_NULLTERM ? static_cast<CS_INT>(room) : maxlength;
  t.format = format;
  return t;
}

Target Exact(int16_t sqlType) {
  const CS_INT datatype = sqlType == QEL_SQL_NUMERIC ? CS_NUMERIC_TYPE : CS_DECIMAL_TYPE;
  Target t = Converted(sqlType, datatype, sizeof(CS_NUMERIC), sizeof(CS_NUMERIC));
  t.exact = true;
  return t;
}

bool KnownSqlType(int sqlType) { return QelIsKnownSqlType(sqlType); }

// The trace line naming a target.
void TraceTarget(int sqlType, Source source) {
  const char *line = nullptr;
  switch (sqlType) {
  case QEL_SQL_BIT: line = "To SQL_BIT\n"; break;
  case QEL_SQL_TINYINT: line = "To SQL_TINYINT\n"; break;
  case QEL_SQL_BIGINT: line = "To SQL_BIGINT\n"; break;
  case QEL_SQL_LONGVARBINARY: line = "To SQL_LONGVARBINARY\n"; break;
  case QEL_SQL_VARBINARY: line = "To SQL_VARBINARY\n"; break;
  case QEL_SQL_BINARY: line = "To SQL_BINARY\n"; break;
  case QEL_SQL_LONGVARCHAR: line = "To SQL_LONGVARCHAR\n"; break;
  case QEL_SQL_CHAR: line = "To SQL_CHAR\n"; break;
  case QEL_SQL_NUMERIC: line = "To SQL_NUMERIC\n"; break;
  case QEL_SQL_DECIMAL: line = "To SQL_DECIMAL\n"; break;
  case QEL_SQL_INTEGER: line = "To SQL_INTEGER\n"; break;
  case QEL_SQL_SMALLINT:
    if (source != Source::Float && source != Source::Double) line = "To SQL_SMALLINT\n";
    break;
  case QEL_SQL_FLOAT:
  case QEL_SQL_DOUBLE: line = "To SQL_DOUBLE/SQL_FLOAT\n"; break;
  case QEL_SQL_REAL: line = "To SQL_REAL\n"; break;
  case QEL_SQL_DATE:
  case QEL_SQL_TIME:
  case QEL_SQL_TIMESTAMP: line = "To SQL_DATE/SQL_TIME/SQL_TIMESTAMP\n"; break;
  case QEL_SQL_VARCHAR: line = "To SQL_VARCHAR\n"; break;
  default: break;
  }
  if (line != nullptr) CSIfTracePrintTrace("%s", line);
}

// The targets of the numeric sources.
Target NumericTarget(Source source, int16_t sqlType) {
  const bool int1 = source == Source::Int1, int2 = source == Source::Int2,
             int4 = source == Source::Int4;
  const bool real = source == Source::Float || source == Source::Double;
  // Sizes of the binary and text forms, by source: 1, 2 and 4-byte integers.
  const size_t binary = int1 ? 4 : (int2 ? 6 : 11);
  const size_t text = int1 ? 5 : (int2 ? 7 : 12);
  switch (sqlType) {
  case QEL_SQL_BIT: return Converted(sqlType, CS_BIT_TYPE, 1, 1);
  case QEL_SQL_TINYINT: return int1 ? Kept(sqlType) : Converted(sqlType, CS_TINYINT_TYPE, 4, 4);
  case QEL_SQL_LONGVARBINARY:
    return real ? Converted(QEL_SQL_BINARY, CS_BINARY_TYPE, 255, 255, CS_FMT_PADNULL)
                : Converted(QEL_SQL_BINARY, CS_BINARY_TYPE, binary, static_cast<CS_INT>(binary));
  case QEL_SQL_VARBINARY:
    return real ? Converted(sqlType, CS_BINARY_TYPE, 255, 255, CS_FMT_PADNULL)
                : Converted(sqlType, CS_BINARY_TYPE, binary, static_cast<CS_INT>(binary),
                            CS_FMT_PADNULL);
  case QEL_SQL_BINARY:
    return Converted(sqlType, CS_BINARY_TYPE, int2 ? 256 : 255, 255, CS_FMT_PADNULL);
  case QEL_SQL_LONGVARCHAR:
  case QEL_SQL_VARCHAR: {
    const int16_t after = sqlType == QEL_SQL_LONGVARCHAR ? int16_t{QEL_SQL_CHAR} : sqlType;
    return real ? Converted(after, CS_CHAR_TYPE, 256, 255, CS_FMT_NULLTERM)
                : Converted(after, CS_CHAR_TYPE, text, static_cast<CS_INT>(text - 1),
                            CS_FMT_NULLTERM);
  }
  case QEL_SQL_CHAR: return Converted(sqlType, CS_CHAR_TYPE, 256, 255, CS_FMT_PADBLANK);
  case QEL_SQL_NUMERIC:
  case QEL_SQL_DECIMAL: return Exact(sqlType);
  case QEL_SQL_INTEGER: return int4 ? Kept(sqlType) : Converted(sqlType, CS_INT_TYPE, 4, 4);
  case QEL_SQL_SMALLINT: return int2 ? Kept(sqlType) : Converted(sqlType, CS_SMALLINT_TYPE, 2, 2);
  case QEL_SQL_FLOAT:
  case QEL_SQL_DOUBLE:
    return source == Source::Double ? Kept(sqlType) : Converted(sqlType, CS_FLOAT_TYPE, 8, 8);
  case QEL_SQL_REAL:
    return source == Source::Float ? Kept(sqlType) : Converted(sqlType, CS_REAL_TYPE, 4, 4);
  default: return Refused(); // BIGINT, the date types, unknown types
  }
}

// Converts, or keeps, the value by the target: 1 done, 0 refused with
// (3, 11, 0) and nothing changed.  data may point into value: it is read
// before value is replaced.
int Apply(const Target &target, CS_DATAFMT &source, const void *data, int16_t &sqlType,
          std::vector<unsigned char> &value, int32_t &length, int32_t precision, int16_t scale) {
  if (target.kind == Target::Refuse) {
    QelSetError(QEL_AGENT_ERROR, QEL_07006, 0);
    return 0;
  }
  if (target.kind == Target::Keep) {
    sqlType = target.sqlType;
    if (target.keptLength >= 0) length = target.keptLength;
    return 1;
  }
  CS_DATAFMT dest{};
  dest.datatype = target.datatype;
  dest.format = target.format;
  dest.maxlength = target.maxlength;
  if (target.exact) {
    dest.precision = precision;
    dest.scale = scale;
  }
  // (Converted into a buffer of the process, which then becomes value's.)
  static std::vector<unsigned char> out;
  out.assign(std::max<size_t>(target.room, 1), 0);
  CS_INT produced = 0;
  // An empty value still has a place: cs_convert takes no null source.
  static const unsigned char none = 0;
  if (data == nullptr) data = &none;
  if (cs_convert(Context, &source, const_cast<void *>(data), &dest, out.data(), &produced) !=
          CS_SUCCEED ||
      produced < 0 || static_cast<size_t>(produced) > out.size()) {
    QelSetError(QEL_AGENT_ERROR, QEL_07006, 0);
    return 0;
  }
  if (target.format == CS_FMT_NULLTERM && produced > 0 && out[produced - 1] == '\0') produced--;
  // (The buffers trade places: the old value's serves the next conversion.)
  value.swap(out);
  length = target.convertedLength >= 0 ? target.convertedLength : produced;
  sqlType = target.sqlType;
  return 1;
}

void OutOfRange() { QelSetError(QEL_AGENT_ERROR, QEL_22003, 0); }
void Cut() { QelSetError(QEL_AGENT_WARNING, QEL_01004, 0); }

// Records why a value is refused; the conversion's result 0.
int Refuse(void (*why)()) {
  why();
  return 0;
}

// The integer sources: the value's number, checked against the target and
// converted from the narrowest description that holds it.
int StoreInteger(const char *name, Source source, int16_t &sqlType,
                 std::vector<unsigned char> &value, int32_t &length, int32_t precision,
                 int16_t scale, bool isSigned) {
  CSIfTracePrintTrace("%s", name);
  const size_t size = source == Source::Int1 ? 1 : (source == Source::Int2 ? 2 : 4);
  if (!KnownSqlType(sqlType) || value.size() < size) {
    QelSetError(QEL_AGENT_ERROR, QEL_07006, 0);
    return 0;
  }
  int64_t v = 0;
  if (source == Source::Int1) {
    v = value[0];
  } else if (source == Source::Int2) {
    int16_t x;
    std::memcpy(&x, value.data(), 2);
    if (isSigned)
      v = x;
    else
      v = static_cast<uint16_t>(x);
  } else {
    int32_t x;
    std::memcpy(&x, value.data(), 4);
    if (isSigned)
      v = x;
    else
      v = static_cast<uint32_t>(x);
  }
  switch (sqlType) {
  case QEL_SQL_BIT:
    if (v < 0 || v > 1) return Refuse(OutOfRange);
    break;
  case QEL_SQL_TINYINT:
    if (source != Source::Int1) {
      if (isSigned && v >= -128 && v <= -1) v += 256;
      if (v < 0 || v > 255) return Refuse(OutOfRange);
    }
    break;
  case QEL_SQL_SMALLINT:
    if (v < SHRT_MIN || v > SHRT_MAX) return Refuse(OutOfRange);
    break;
  case QEL_SQL_INTEGER:
    if (v < INT_MIN || v > INT_MAX) return Refuse(OutOfRange);
    break;
  default: break;
  }
  TraceTarget(sqlType, source);

  CS_DATAFMT from{};
  unsigned char bytes[8] = {};
  if (source == Source::Int1) {
    from.datatype = CS_TINYINT_TYPE;
    from.maxlength = 1;
    bytes[0] = static_cast<unsigned char>(v);
  } else if (v >= SHRT_MIN && v <= SHRT_MAX && source == Source::Int2) {
    from.datatype = CS_SMALLINT_TYPE;
    from.maxlength = 2;
    const int16_t x = static_cast<int16_t>(v);
    std::memcpy(bytes, &x, 2);
  } else if (v >= INT_MIN && v <= INT_MAX) {
    from.datatype = CS_INT_TYPE;
    from.maxlength = 4;
    const int32_t x = static_cast<int32_t>(v);
    std::memcpy(bytes, &x, 4);
  } else {
    // An unsigned 4-byte value beyond INT_MAX: exact as a double.
    from.datatype = CS_FLOAT_TYPE;
    from.maxlength = 8;
    const double x = static_cast<double>(v);
    std::memcpy(bytes, &x, 8);
  }
  return Apply(NumericTarget(source, sqlType), from, bytes, sqlType, value, length, precision,
               scale);
}

// The real sources: checked against an integer target by their integral
// part (a lost fraction is a warning), converted by that part when a
// negative TINYINT wraps.
int StoreReal(const char *name, Source source, int16_t &sqlType, std::vector<unsigned char> &value,
              int32_t &length, int32_t precision, int16_t scale) {
  CSIfTracePrintTrace("%s", name);
  const bool isDouble = source == Source::Double;
  const size_t size = isDouble ? 8 : 4;
  if (!KnownSqlType(sqlType) || value.size() < size) {
    QelSetError(QEL_AGENT_ERROR, QEL_07006, 0);
    return 0;
  }
  double v;
  if (isDouble) {
    std::memcpy(&v, value.data(), 8);
  } else {
    float f;
    std::memcpy(&f, value.data(), 4);
    v = f;
  }
  const bool integral = sqlType == QEL_SQL_BIT || sqlType == QEL_SQL_TINYINT ||
                        sqlType == QEL_SQL_SMALLINT || sqlType == QEL_SQL_INTEGER;
  bool wrapped = false;
  double t = std::trunc(v);
  if (integral) {
    if (!std::isfinite(v)) return Refuse(OutOfRange);
    switch (sqlType) {
    case QEL_SQL_BIT:
      if (v < 0.0 || v > 1.0) return Refuse(OutOfRange);
      break;
    case QEL_SQL_TINYINT:
      if (t >= -128 && t <= -1) {
        v += 256;
        t += 256;
        wrapped = true;
      }
      if (t < 0 || t > 255) return Refuse(OutOfRange);
      break;
    case QEL_SQL_SMALLINT:
      if (t < SHRT_MIN || t > SHRT_MAX) return Refuse(OutOfRange);
      break;
    default:
      if (t < INT_MIN || t > INT_MAX) return Refuse(OutOfRange);
      break;
    }
    if (v != t) QelSetError(QEL_AGENT_WARNING, QEL_01004, 0);
  }
  TraceTarget(sqlType, source);
  CS_DATAFMT from{};
  unsigned char bytes[8] = {};
  const double converted = wrapped ? t : v;
  if (isDouble) {
    from.datatype = CS_FLOAT_TYPE;
    from.maxlength = 8;
    std::memcpy(bytes, &converted, 8);
  } else {
    from.datatype = CS_REAL_TYPE;
    from.maxlength = 4;
    const float f = static_cast<float>(converted);
    std::memcpy(bytes, &f, 4);
  }
  return Apply(NumericTarget(source, sqlType), from, bytes, sqlType, value, length, precision,
               scale);
}

} // namespace

int StoreINT1(int, int16_t &sqlType, int, std::vector<unsigned char> &value, int32_t &length,
              int32_t precision, int16_t scale) {
  return StoreInteger("StoreINT1", Source::Int1, sqlType, value, length, precision, scale, false);
}

int StoreINT2(int, int16_t &sqlType, int, std::vector<unsigned char> &value, int32_t &length,
              int32_t precision, int16_t scale, int16_t, int isSigned) {
  return StoreInteger("StoreINT2", Source::Int2, sqlType, value, length, precision, scale,
                      isSigned != 0);
}

int StoreINT4(int, int16_t &sqlType, int, std::vector<unsigned char> &value, int32_t &length,
              int32_t precision, int16_t scale, int16_t, int isSigned) {
  return StoreInteger("StoreINT4", Source::Int4, sqlType, value, length, precision, scale,
                      isSigned != 0);
}

int StoreFLOAT(int, int16_t &sqlType, int, std::vector<unsigned char> &value, int32_t &length,
               int32_t precision, int16_t scale) {
  return StoreReal("StoreFLOAT", Source::Float, sqlType, value, length, precision, scale);
}

int StoreDOUBLE(int, int16_t &sqlType, int, std::vector<unsigned char> &value, int32_t &length,
                int32_t precision, int16_t scale) {
  return StoreReal("StoreDOUBLE", Source::Double, sqlType, value, length, precision, scale);
}

int StoreVCar(int, int16_t &sqlType, int, std::vector<unsigned char> &value, int32_t &length,
              int32_t precision, int16_t scale) {
  CSIfTracePrintTrace("StoreVCar");
  if (!KnownSqlType(sqlType)) {
    QelSetError(QEL_AGENT_ERROR, QEL_07006, 0);
    return 0;
  }
  int32_t n = std::clamp<int32_t>(length, 0, static_cast<int32_t>(value.size()));
  auto cutTo = [&](int32_t most) {
    if (n > most) {
      n = most;
      Cut();
    }
  };
  Target target;
  switch (sqlType) {
  case QEL_SQL_BIT: target = Converted(sqlType, CS_BIT_TYPE, 1, 1); break;
  case QEL_SQL_TINYINT: target = Converted(sqlType, CS_TINYINT_TYPE, 4, 4); break;
  case QEL_SQL_LONGVARBINARY:
    target =
        Converted(sqlType, CS_LONGBINARY_TYPE, static_cast<size_t>(n / 2), n / 2, CS_FMT_PADNULL);
    break;
  case QEL_SQL_VARBINARY:
    cutTo(510);
    target = Converted(sqlType, CS_BINARY_TYPE, static_cast<size_t>(n / 2), n / 2, CS_FMT_PADNULL);
    break;
  case QEL_SQL_BINARY:
    cutTo(510);
    target = Converted(sqlType, CS_BINARY_TYPE, 255, 255, CS_FMT_PADNULL);
    break;
  case QEL_SQL_LONGVARCHAR:
    target = Kept(n < 256 ? static_cast<int16_t>(QEL_SQL_CHAR) : sqlType, n);
    break;
  case QEL_SQL_CHAR:
    cutTo(255);
    target = Converted(sqlType, CS_CHAR_TYPE, 256, 255, CS_FMT_PADBLANK);
    break;
  case QEL_SQL_NUMERIC:
  case QEL_SQL_DECIMAL: target = Exact(sqlType); break;
  case QEL_SQL_INTEGER: target = Converted(sqlType, CS_INT_TYPE, 4, 4); break;
  case QEL_SQL_SMALLINT: target = Converted(sqlType, CS_SMALLINT_TYPE, 2, 2); break;
  case QEL_SQL_FLOAT:
  case QEL_SQL_DOUBLE: target = Converted(sqlType, CS_FLOAT_TYPE, 8, 8); break;
  case QEL_SQL_REAL: target = Converted(sqlType, CS_REAL_TYPE, 4, 4); break;
  case QEL_SQL_DATE:
  case QEL_SQL_TIME:
  case QEL_SQL_TIMESTAMP: target = Converted(sqlType, CS_DATETIME_TYPE, 8, 8); break;
  case QEL_SQL_VARCHAR:
    cutTo(255);
    target = Kept(sqlType, n);
    break;
  default: target = Refused(); break; // BIGINT
  }
  TraceTarget(sqlType, Source::Char);
  CS_DATAFMT from{};
  from.datatype = n < 256 ? CS_CHAR_TYPE : CS_LONGCHAR_TYPE;
  from.maxlength = n;
  return Apply(target, from, value.data(), sqlType, value, length, precision, scale);
}

int StoreVBin(int, int16_t &sqlType, int, std::vector<unsigned char> &value, int32_t &length,
              int32_t precision, int16_t scale) {
  CSIfTracePrintTrace("StoreVBin");
  if (!KnownSqlType(sqlType)) {
    QelSetError(QEL_AGENT_ERROR, QEL_07006, 0);
    return 0;
  }
  int32_t n = std::clamp<int32_t>(length, 0, static_cast<int32_t>(value.size()));
  auto cutTo = [&](int32_t most) {
    if (n > most) {
      n = most;
      Cut();
    }
  };
  Target target;
  switch (sqlType) {
  case QEL_SQL_BIT: target = Converted(sqlType, CS_BIT_TYPE, 1, 1); break;
  case QEL_SQL_TINYINT: target = Converted(sqlType, CS_TINYINT_TYPE, 4, 4); break;
  case QEL_SQL_LONGVARBINARY:
    target = Kept(n < 256 ? static_cast<int16_t>(QEL_SQL_BINARY) : sqlType, n);
    break;
  case QEL_SQL_VARBINARY:
    cutTo(255);
    target = Kept(sqlType, n);
    break;
  case QEL_SQL_BINARY:
    cutTo(255);
    target = Converted(sqlType, CS_BINARY_TYPE, 255, 255, CS_FMT_PADNULL);
    break;
  case QEL_SQL_LONGVARCHAR:
    target = Converted(sqlType, CS_LONGCHAR_TYPE, 2 * static_cast<size_t>(n) + 1, 2 * n,
                       CS_FMT_NULLTERM);
    break;
  case QEL_SQL_CHAR:
    cutTo(127);
    target = Converted(sqlType, CS_CHAR_TYPE, 256, 255, CS_FMT_PADBLANK);
    break;
  case QEL_SQL_NUMERIC:
  case QEL_SQL_DECIMAL: target = Exact(sqlType); break;
  case QEL_SQL_INTEGER: target = Converted(sqlType, CS_INT_TYPE, 4, 4); break;
  case QEL_SQL_SMALLINT: target = Converted(sqlType, CS_SMALLINT_TYPE, 2, 2); break;
  case QEL_SQL_FLOAT:
  case QEL_SQL_DOUBLE: target = Converted(sqlType, CS_FLOAT_TYPE, 8, 8); break;
  case QEL_SQL_REAL: target = Converted(sqlType, CS_REAL_TYPE, 4, 4); break;
  case QEL_SQL_VARCHAR:
    cutTo(127);
    target = Converted(sqlType, CS_CHAR_TYPE, 2 * static_cast<size_t>(n) + 1, 2 * n + 1,
                       CS_FMT_NULLTERM);
    break;
  default: target = Refused(); break; // BIGINT, the date types
  }
  TraceTarget(sqlType, Source::Binary);
  CS_DATAFMT from{};
  from.datatype = n < 256 ? CS_BINARY_TYPE : CS_LONGBINARY_TYPE;
  from.maxlength = n;
  return Apply(target, from, value.data(), sqlType, value, length, precision, scale);
}

int StoreTIMESTAMP(int, int16_t &sqlType, int, std::vector<unsigned char> &value, int32_t &length,
                   int32_t precision) {
  CSIfTracePrintTrace("StoreTIMESTAMP");
  if (!KnownSqlType(sqlType)) {
    QelSetError(QEL_AGENT_ERROR, QEL_07006, 0);
    return 0;
  }
  const int32_t n = std::clamp<int32_t>(length, 0, static_cast<int32_t>(value.size()));
  Target target;
  switch (sqlType) {
  case QEL_SQL_LONGVARBINARY: target = Converted(QEL_SQL_BINARY, CS_DATETIME_TYPE, 8, 8); break;
  case QEL_SQL_VARBINARY:
  case QEL_SQL_DATE:
  case QEL_SQL_TIME:
  case QEL_SQL_TIMESTAMP: target = Converted(sqlType, CS_DATETIME_TYPE, 8, 8); break;
  case QEL_SQL_BINARY:
    target = Converted(sqlType, CS_DATETIME_TYPE, 255, 8);
    target.convertedLength = 255;
    break;
  case QEL_SQL_LONGVARCHAR: target = Kept(QEL_SQL_CHAR); break;
  case QEL_SQL_CHAR:
    target = Kept(sqlType);
    target.blankChar = true;
    break;
  case QEL_SQL_VARCHAR: target = Kept(sqlType); break;
  default: target = Refused(); break; // the numeric types
  }
  TraceTarget(sqlType, Source::Date);
  if (target.blankChar) {
    // 255 blanks and a terminator receive the text.
    std::vector<unsigned char> padded(256, ' ');
    padded[255] = '\0';
    std::memcpy(padded.data(), value.data(), static_cast<size_t>(std::min<int32_t>(n, 255)));
    value = std::move(padded);
    length = 255;
    return 1;
  }
  CS_DATAFMT from{};
  from.datatype = CS_CHAR_TYPE;
  from.maxlength = n;
  return Apply(target, from, value.data(), sqlType, value, length, precision, 0);
}

// ---------------------------------------------------------------------------
// Request 1013: the parameter values of a prepared statement, kept slot by
// slot (slot (set - 1) x markers + (parameter - 1)).  The first set is
// converted at once; later sets are kept as they arrived and converted when
// the execution reaches them (SybBindSet).  A record out of the request's
// bounds (set, parameter, lengths, data flag) refuses the request with
// (3, 10, 0) before it is stored.

int StoreData(int s, int wire, int16_t &sqlType, int param, std::vector<unsigned char> &value,
              int32_t &length, int32_t precision, int16_t scale, int16_t dataFlag) {
  CSIfTracePrintTrace("StoreData");
  if (dataFlag == 0) return 1;
  switch (wire) {
  case QEL_W_INT1:
  case QEL_W_UINT1: return StoreINT1(s, sqlType, param, value, length, precision, scale);
  case QEL_W_BIT:
    if (value.empty() || value[0] > 1) {
      QelSetError(QEL_AGENT_ERROR, QEL_22008, 0);
      return 0;
    }
    return StoreINT1(s, sqlType, param, value, length, precision, scale);
  case QEL_W_INT2:
  case QEL_W_UINT2:
    return StoreINT2(s, sqlType, param, value, length, precision, scale, dataFlag,
                     wire == QEL_W_INT2);
  case QEL_W_INT4:
  case QEL_W_UINT4:
    return StoreINT4(s, sqlType, param, value, length, precision, scale, dataFlag,
                     wire == QEL_W_INT4);
  case QEL_W_FLOAT: return StoreFLOAT(s, sqlType, param, value, length, precision, scale);
  case QEL_W_DOUBLE: return StoreDOUBLE(s, sqlType, param, value, length, precision, scale);
  case QEL_W_TIME:
  case QEL_W_DATE:
  case QEL_W_TIMESTAMP: return StoreTIMESTAMP(s, sqlType, param, value, length, precision);
  case QEL_W_CHAR: return StoreVCar(s, sqlType, param, value, length, precision, scale);
  case QEL_W_BINARY: return StoreVBin(s, sqlType, param, value, length, precision, scale);
  default: QelSetError(QEL_AGENT_ERROR, QEL_07001, 0); return 0;
  }
}

bool SybBindSet(int s, SybStmtSlot &slot) {
  const size_t m = static_cast<size_t>(std::max<int>(slot.NbMarkers, 0));
  const size_t base = static_cast<size_t>(std::max(slot.CurSet - 1, 0)) * m;
  // (Each set's values are copied over the set's before: their buffers
  // serve again, set after set.)
  slot.CurValues.resize(m);
  if (slot.ParamOdbcTypes.size() < slot.Params.size())
    slot.ParamOdbcTypes.resize(slot.Params.size(), 0);
  for (size_t k = 0; k < m; k++) {
    QelParam &p = slot.CurValues[k];
    const size_t at = base + k;
    if (at >= slot.Params.size()) {
      p = QelParam{}; // not bound: NULL
      continue;
    }
    p = slot.Params[at];
    if (slot.CurSet > 1) {
      if (StoreData(s, p.WireType, p.SqlType, static_cast<int>(k) + 1, p.Value, p.Length,
                    p.Precision, p.Scale, p.Flag) != 1) {
        std::fill(slot.CurValues.begin() + static_cast<std::ptrdiff_t>(k), slot.CurValues.end(),
                  QelParam{});
        return false;
      }
      slot.ParamOdbcTypes[at] = p.SqlType;
    }
  }
  return true;
}

namespace {

// The value of a record in the binder's in-memory form, into v.
void MemoryForm(const QelParamRecord &r, std::vector<unsigned char> &v) {
  v.clear();
  auto put = [&](const void *p, size_t n) {
    const unsigned char *b = static_cast<const unsigned char *>(p);
    v.assign(b, b + n);
  };
  switch (r.wire) {
  case QEL_W_INT1:
  case QEL_W_UINT1:
  case QEL_W_BIT: {
    const unsigned char b = static_cast<unsigned char>(r.integer);
    put(&b, 1);
    break;
  }
  case QEL_W_INT2:
  case QEL_W_UINT2: {
    const int16_t i2 = static_cast<int16_t>(r.integer);
    put(&i2, 2);
    break;
  }
  case QEL_W_INT4:
  case QEL_W_UINT4: {
    const int32_t i4 = static_cast<int32_t>(r.integer);
    put(&i4, 4);
    break;
  }
  case QEL_W_FLOAT: put(&r.real4, 4); break;
  case QEL_W_DOUBLE: put(&r.real8, 8); break;
  case QEL_W_TIME:
  case QEL_W_DATE:
  case QEL_W_TIMESTAMP: {
    DateValue d = r.date;
    if (r.wire == QEL_W_TIME) d.year = 1900, d.month = 1, d.day = 1, d.fraction = 0;
    if (r.wire == QEL_W_DATE) d.hour = d.minute = d.second = 0, d.fraction = 0;
    char text[32] = {};
    QelConvertDate(d, text);
    put(text, strnlen(text, 26));
    break;
  }
  default:
    if (r.bytes != nullptr) put(r.bytes, static_cast<size_t>(r.length));
    break;
  }
}

// A character value that holds a date escape becomes the date's text: the
// WireType of its kind (7, 6, 8), or unchanged when it holds none.
int DateEscape(std::vector<unsigned char> &value, int wire) {
  std::string_view text(reinterpret_cast<const char *>(value.data()), value.size());
  size_t pos = 0;
  QelSkipBlanks(text, pos);
  std::string_view mark;
  size_t body = QelEscapeOpening(text, pos, &mark);
  if (body == std::string_view::npos) return wire;
  size_t at = body; // the reader starts behind the opening
  char out[32] = {};
  char kind = 0;
  if (SybToDate(out, text, at, mark, kind) != 1) return wire;
  const size_t n = strnlen(out, 26);
  value.assign(out, out + n);
  return kind == 'd' ? QEL_W_DATE : (kind == 't' ? QEL_W_TIME : QEL_W_TIMESTAMP);
}

void RefuseBind(CSHandle c, int origin, int handle) {
  if (!QelHasError()) QelSetError(QEL_AGENT_ERROR, QEL_07001, 0);
  QelAnswerFailure(c, origin == QEL_REQ_EXECDIRECT ? QEL_REQ_EXECDIRECT : QEL_REQ_BINDPARAM, handle,
                   0, 1);
}

} // namespace

int QelReqBindParam(CSHandle c, int s, int nvalues, int nsets, char *cursor, int rest, int origin) {
  if (origin == QEL_REQ_BINDPARAM) CSIfTracePrintTrace("QelReqBindParam()\n");
  SybStmtSlot *slot =
      QelStatementOr(SybStmt, s, [&](int h) { QelAnswerFailure(c, origin, h, 0, 1); });
  if (slot == nullptr) return 0;
  SybStmtSlot &st = *slot;
  const int m = st.NbMarkers;
  if (!QelSetsFit(nsets, m, nvalues, rest)) {
    QelSetError(QEL_AGENT_ERROR, QEL_07001, 0);
    RefuseBind(c, origin, st.ClientHandle);
    return 0;
  }
  try {
    QelParamsForSets(st, nsets);
    st.ParamOdbcTypes.resize(std::max(st.ParamOdbcTypes.size(), st.Params.size()), 0);
    st.ParamRaw.resize(static_cast<size_t>(m));
  } catch (const std::bad_alloc &) {
    QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
    RefuseBind(c, origin, st.ClientHandle);
    return 0;
  }
  CSCursor cur;
  CSCursorInit(&cur, cursor, rest);
  for (int n = 0; n < nvalues; n++) {
    QelParamRecord r;
    if (!QelReadParamRecord(cur, nsets, m, r)) {
      QelSetError(QEL_AGENT_ERROR, QEL_07001, 0);
      RefuseBind(c, origin, st.ClientHandle);
      return 0;
    }
    const QelParamHead &h = r.head;
    const size_t index =
        static_cast<size_t>(h.set - 1) * static_cast<size_t>(m) + static_cast<size_t>(h.param - 1);
    QelParam &p = st.Params[index];
    int wire = r.wire;
    const bool counted = QelIsCountedWireType(h.wire);
    const bool fixed = (wire >= QEL_W_INT1 && wire <= QEL_W_TIMESTAMP) ||
                       (wire >= QEL_W_UINT1 && wire <= QEL_W_BIT);
    bool present = h.flag != 0 && (counted || fixed);
    if (h.set != 1 && !(present && counted && h.flag == 2)) {
      // A later set's value, whole in its record: kept as it arrived,
      // straight in the slot's own buffer (SybBindSet converts it).
      if (present) {
        MemoryForm(r, p.Value);
        if (wire == QEL_W_CHAR && h.flag == 1 && st.EscapeScan == 1)
          wire = DateEscape(p.Value, wire);
      } else {
        p.Value.clear();
      }
      p.SqlType = h.sqlType;
      p.Precision = h.precision;
      p.Scale = h.scale;
      p.Flag = present ? h.flag : 0;
      p.WireType = static_cast<int16_t>(wire);
      p.Length = static_cast<int32_t>(p.Value.size());
      st.ParamOdbcTypes[index] = p.SqlType;
      continue;
    }
    QelParam next;
    next.SqlType = h.sqlType;
    next.Precision = h.precision;
    next.Scale = h.scale;
    next.Flag = h.flag;
    // (The value is made in a buffer that serves every record, and copied
    // into the slot's own buffer when it is stored.)
    static std::vector<unsigned char> value;
    value.clear();
    // Set 1's values are converted at once: the raw value of a counted one
    // is kept beside it, for the pieces that may follow.
    std::vector<unsigned char> *raw =
        h.set == 1 && counted ? &st.ParamRaw[static_cast<size_t>(h.param - 1)] : nullptr;
    // More pieces of this value follow in the request: it is kept raw, and
    // converted with its last piece.
    const bool more = present && counted && QelPieceFollows(cur, n + 1 < nvalues, h, wire);
    if (present && counted && h.flag == 2) {
      // A piece: appended in place to the value as it arrived.
      std::vector<unsigned char> &whole = raw != nullptr ? *raw : p.Value;
      if (!QelPieceFits(whole.size(), r.length)) {
        QelSetError(QEL_AGENT_ERROR, QEL_S1001, 0);
        RefuseBind(c, origin, st.ClientHandle);
        return 0;
      }
      QelAppendPiece(whole, r.bytes, r.length);
      if (more) continue;
      value = raw != nullptr ? *raw : std::move(p.Value);
    } else if (present) {
      MemoryForm(r, value);
      if (raw != nullptr) {
        if (more) {
          *raw = std::move(value);
          continue;
        }
        *raw = value;
      }
      if (wire == QEL_W_CHAR && h.flag == 1 && st.EscapeScan == 1) wire = DateEscape(value, wire);
    }
    next.WireType = static_cast<int16_t>(wire);
    next.Length = static_cast<int32_t>(value.size());
    if (!present) next.Flag = 0;
    if (h.set == 1) {
      if (!fixed && !counted) {
        QelSetError(QEL_AGENT_ERROR, QEL_07001, 0);
        RefuseBind(c, origin, st.ClientHandle);
        return 0;
      }
      if (StoreData(s, wire, next.SqlType, h.param, value, next.Length, next.Precision, next.Scale,
                    next.Flag) != 1) {
        RefuseBind(c, origin, st.ClientHandle);
        return 0;
      }
    }
    st.ParamOdbcTypes[index] = next.SqlType;
    // The value goes into the slot's own buffer.
    next.Value.swap(p.Value);
    next.Value.assign(value.begin(), value.end());
    p = std::move(next);
  }
  st.NbSets = nsets;
  st.CurSet = 1;
  if (origin == QEL_REQ_EXECDIRECT) return 1;
  QelAswBindParam(c, st.ClientHandle);
  return 1;
}
