// The error store: see qelerrors.h.
#include "qelerrors.h"

#include <new>
#include <utility>

#include "qelbackend.h"

namespace {

// The pending list of append mode, with room for a few triples made at
// start, so that recording an error does not itself fail for memory.
std::vector<ErrorTriple> &Pending() {
  // The list is built on the first call with room for 16 triples, and every later call returns
  // that same vector, so it is the one pending list that all functions here share.
  static std::vector<ErrorTriple> list = [] {
    std::vector<ErrorTriple> l;
    l.reserve(16);
    return l;
  }();
  return list;
}

// The mode is read again on every call, so a test that changes QelPolicy between tests also
// switches how the store behaves.
bool Appends() { return QelPolicy.errors == QEL_ERRORS_APPEND; }

void SetGlobals(short component, short odbcIndex, int native) {
  QELComponentError = component;
  QELODBCError = odbcIndex;
  QELNativeError = native;
}

} // namespace

void QelClearError() {
  SetGlobals(QEL_NOTHING, 0, 0);
  // In replace mode the pending list is not touched; only the globals are reset.
  if (Appends()) Pending().clear();
}

void QelSetError(short component, short odbcIndex, int native) {
  SetGlobals(component, odbcIndex, native);
  // In replace mode the globals are the whole store, so each call overwrites the triple recorded
  // before it.
  if (!Appends()) return;
  std::vector<ErrorTriple> &list = Pending();
  try {
    list.push_back(ErrorTriple{component, odbcIndex, native});
  } catch (const std::bad_alloc &) {
    // Without memory the newest triple takes the place of the last one:
    // the answer still reports a failure.
    if (!list.empty()) list.back() = ErrorTriple{component, odbcIndex, native};
  }
}

std::vector<ErrorTriple> QelPendingErrors() {
  // Replace mode answers a one-element list built from the current triple.
  if (!Appends()) return {AswCurrentTriple()};
  return Pending();
}

std::vector<ErrorTriple> QelTakeErrors() {
  std::vector<ErrorTriple> taken;
  // The swap hands over the whole list and leaves an empty one behind; the reserve gives the new
  // list room for 16 again, so the next QelSetError need not allocate.
  taken.swap(Pending());
  Pending().reserve(16);
  return taken;
}

void QelRestoreErrors(std::vector<ErrorTriple> list) {
  Pending() = std::move(list);
  // The globals mirror the last restored triple, or a value-initialized triple when the list is
  // empty.
  const ErrorTriple last = Pending().empty() ? ErrorTriple{} : Pending().back();
  SetGlobals(last.component, last.odbcIndex, last.native);
}

bool QelHasError() {
  if (!Appends())
    return QELComponentError == QEL_AGENT_ERROR || QELComponentError == QEL_DBMS_ERROR;
  // Any agent or DBMS triple in the list counts, even when other kinds were recorded after it.
  for (const ErrorTriple &e : Pending())
    if (e.component == QEL_AGENT_ERROR || e.component == QEL_DBMS_ERROR) return true;
  return false;
}

void QelSendError(CSHandle t) {
  if (!Appends()) {
    const ErrorTriple triple = AswCurrentTriple();
    AswErrorList(t, &triple, 1);
    return;
  }
  std::vector<ErrorTriple> &list = Pending();
  const ErrorTriple none{};
  // An empty list still sends one value-initialized triple, so the answer always carries at least
  // one entry.
  if (list.empty())
    AswErrorList(t, &none, 1);
  else
    AswErrorList(t, list.data(), static_cast<int>(list.size()));
  list.clear();
}

CSHandle QelBeginAnswer(CSHandle c, short code, bool withHandle, int handle) {
  if (!Appends()) return AswBeginOne(c, code, withHandle, handle);
  std::vector<ErrorTriple> &list = Pending();
  const ErrorTriple none{};
  CSHandle t = list.empty() ? AswBegin(c, code, withHandle, handle, &none, 1)
                            : AswBegin(c, code, withHandle, handle, list.data(),
                                       static_cast<int>(list.size()));
  // The list is cleared only when AswBegin returns a handle of 0 or more; when it fails, the
  // triples stay for a later answer.
  if (t >= 0) list.clear();
  return t;
}
