// The error store every handler reports through, and the error part of the
// answers it sends.
//
// What a handler records stays until the next answer that sends it: in
// QEL_ERRORS_REPLACE mode the store is the one triple of the error globals
// (qelproto.h), which every answer carries as it stands and which the next
// handler's QelSetError or QelClearError replaces; in QEL_ERRORS_APPEND mode
// every QelSetError adds a triple to a pending list, the next answer sends
// the whole list (one zero triple when it is empty) and empties it.  In
// both modes the globals hold the triple recorded last, so a handler may
// test what it met (a DBMS warning beside an error, say) the same way.
//
// The mode is the back end's (QelPolicy.errors, qelbackend.h).
#ifndef ZOR_QELERRORS_H
#define ZOR_QELERRORS_H

#include <vector>

#include "answers.h"
#include "cslayer.h"

// Nothing to report: the zero triple, an empty list.
void QelClearError();
// Records one triple (replacing the triple, or appending to the list).
void QelSetError(short component, short odbcIndex, int native);
// The triples the next answer carries (in replace mode the one triple of
// the globals, also when it is zero; in append mode the pending list,
// possibly empty).
std::vector<ErrorTriple> QelPendingErrors();

// Whether what the next answer carries holds an error (component 3 or 4),
// not only warnings.
bool QelHasError();

// Append mode: takes the pending list out (the store is empty afterwards),
// and puts a list taken before back in its place, so a handler can run
// statements of its own against an empty list and drop what they recorded.
std::vector<ErrorTriple> QelTakeErrors();
void QelRestoreErrors(std::vector<ErrorTriple> list);

// Writes the error part of an answer into the open transaction t: Int2
// count and the triples (count 1 and a zero triple for an empty list).  In
// append mode the list is emptied.
void QelSendError(CSHandle t);

// Opens a send transaction on c and writes an answer's head: the code, the
// statement handle when withHandle, and the error part (QelSendError).  -1
// when no transaction could be opened (the error part is then kept).
CSHandle QelBeginAnswer(CSHandle c, short code, bool withHandle, int handle);

#endif
