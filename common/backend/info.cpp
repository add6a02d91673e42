// The info-table engine: see qelinfo.h.
#include "qelinfo.h"

#include "qelerrors.h"
#include "qelsenders.h"

namespace {

// The 2-byte value -1 asks the sender for the Int4 form.
constexpr short AsInt4 = -1;

} // namespace

void QelInfoText(CSHandle c, const char *text) { QelAswGetInfo(c, text, 0, 0); }
// The value is cut to a short for the 2-byte form; for example 70000 does not survive the cast.
void QelInfoInt2(CSHandle c, int value) { QelAswGetInfo(c, nullptr, 0, static_cast<short>(value)); }
// A type of -1 (AsInt4) tells QelAswGetInfo to send value in the 4-byte form.
void QelInfoInt4(CSHandle c, int value) { QelAswGetInfo(c, nullptr, value, AsInt4); }

const char *QelFirstSet(const char *first, const char *second, const char *fallback) {
  // A null or empty string counts as unset: QelFirstSet("", "x", "y") returns "x".
  if (first != nullptr && first[0] != '\0') return first;
  if (second != nullptr && second[0] != '\0') return second;
  return fallback;
}

void QelAnswerInfo(CSHandle c, short type, const QelInfoEntry *table, size_t count,
                   void (*special)(CSHandle c, short type)) {
  CSIfTracePrintTrace("QelReqGetInfo()\n");
  QelClearError();
  // Only the first entry whose type matches answers, because the loop returns after it; special
  // entries hand the request type to the callback.
  for (size_t i = 0; i < count; i++) {
    const QelInfoEntry &entry = table[i];
    if (entry.type != type) continue;
    switch (entry.form) {
    case QEL_INFO_TEXT: QelInfoText(c, entry.text); break;
    case QEL_INFO_INT2: QelInfoInt2(c, entry.value); break;
    case QEL_INFO_INT4: QelInfoInt4(c, entry.value); break;
    case QEL_INFO_SPECIAL: special(c, type); break;
    }
    return;
  }
  // When no entry has the type, the error (agent, S1C00, 0) is recorded and the answer is an Int4
  // of -1.
  QelSetError(QEL_AGENT_ERROR, QEL_S1C00, 0);
  QelInfoInt4(c, -1);
}
