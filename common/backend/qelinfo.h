// The driver-information request (1011) of every agent: one answer per
// info type, from the back end's table of values.  A back end keeps only
// its table and a rule for the values that come from the session, its
// options or the configuration (QEL_INFO_SPECIAL entries):
//
//   const QelInfoEntry QelInfoTable[] = {{1, QEL_INFO_INT2, 50, nullptr}, ...};
//   void QelReqGetInfo(CSHandle c, short type) {
//     QelAnswerInfo(c, type, QelInfoTable, std::size(QelInfoTable), QelInfoSpecial);
//   }
//
// An info type that the table does not list is answered with (3, 88, 0)
// and -1 in the 4-byte form.
#ifndef ZOR_QELINFO_H
#define ZOR_QELINFO_H

#include <stddef.h>

#include "cslayer.h"

enum QelInfoForm { QEL_INFO_TEXT, QEL_INFO_INT2, QEL_INFO_INT4, QEL_INFO_SPECIAL };

struct QelInfoEntry {
  short type;
  QelInfoForm form;
  int value;        // the Int2 and Int4 forms
  const char *text; // the text form
};

// Answers 2011 with one value: a text, a 2-byte or a 4-byte integer.
void QelInfoText(CSHandle c, const char *text);
void QelInfoInt2(CSHandle c, int value);
void QelInfoInt4(CSHandle c, int value);

// The first of the texts that is set and not empty, else fallback.
const char *QelFirstSet(const char *first, const char *second, const char *fallback);

// Writes the trace line, clears the error store and answers type from the
// table; a QEL_INFO_SPECIAL entry is answered by special(c, type), which
// sends one of the three forms above.
void QelAnswerInfo(CSHandle c, short type, const QelInfoEntry *table, size_t count,
                   void (*special)(CSHandle c, short type));

#endif
