// The statement-text scan that runs before a client's statement is prepared.
//
// One pass over the client's text: leading blanks dropped, tab, LF and CR
// outside quotes turned into spaces, "?" markers written by the dialect and
// counted, escape clauses translated (unless the no-scan option is set),
// outer-join escapes counted and then rewritten over the whole text, comments
// copied unchanged (line ends inside them kept). Then the statement's kind is
// read and a positioned UPDATE or DELETE ("WHERE CURRENT OF name") is
// resolved through the caller's cursor lookup.
#ifndef TRANSLATE_SCAN_H
#define TRANSLATE_SCAN_H

#include <functional>
#include <string>
#include <string_view>

#include "translate.h"

// Answer of the cursor lookup for "WHERE CURRENT OF name".
enum QelCursorAnswer {
    QEL_CURSOR_REPLACED,  // replacement takes the place of "CURRENT OF name"
    QEL_CURSOR_KEEP,      // the text stays as written
    QEL_CURSOR_REFUSED,   // the statement must not be prepared
};

// Called with the cursor name (compared with case by the caller); on
// QEL_CURSOR_REPLACED it has filled replacement. The caller records the
// reason of a refusal itself.
using QelCursorLookup = std::function<QelCursorAnswer(std::string_view name, std::string &replacement)>;

enum QelScanStatus {
    QEL_SCAN_OK,
    QEL_SCAN_CURSOR_REFUSED,   // the lookup refused the positioned statement
    QEL_SCAN_TOO_MANY_MARKERS, // more than QEL_MAX_MARKERS markers
};

struct QelScanResult {
    QelScanStatus status = QEL_SCAN_OK;
    std::string text;          // the translated statement
    int markers = 0;           // parameter markers counted
    int outerJoins = 0;        // outer-join escapes counted
    bool isQuery = false;      // a SELECT without INTO
    bool selectInto = false;   // a SELECT ... INTO
    bool isDelete = false;
    bool isUpdate = false;
    bool isInsert = false;     // INSERT, or SELECT ... INTO
    bool positioned = false;   // CURRENT OF was replaced
    std::string unpositioned;  // when positioned: the text before that
};

// Translates a client's statement. noScan leaves escape clauses as written
// (markers and line ends are still converted). lookup may be empty: then no
// positioned statement is resolved.
QelScanResult QelScanStatement(const QelDialect &dialect, std::string_view text, bool noScan,
                               const QelCursorLookup &lookup);

#endif
