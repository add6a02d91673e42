// SQLite's temporary files counted against the session's temporary-space
// bound.
//
// Every connection dbc::Database opens goes through the VFS "zor-temp",
// which hands each file to the system's VFS and keeps the ones SQLite makes
// for itself (the temporary tables' file and its journal, statement
// journals, sorter runs, materialised views and sub-queries) behind a thin
// layer that knows each one's size: the highest byte written, less what a
// truncation took.  The sizes of the open ones add up for the process,
// which is one session; a write that would take the sum past the bound
// writes nothing and fails with SQLITE_FULL, so that the statement fails
// as at the temporary tables' own bound and is rolled back, and its files
// go when SQLite closes them (they are deleted on close).  Every other
// file (databases, their journals and write-ahead logs) is the system
// VFS's own, untouched.
#include "dbcore.h"

#include <atomic>
#include <cstring>

namespace dbc {

namespace {

constexpr int TempKinds = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL |
                          SQLITE_OPEN_TRANSIENT_DB;

std::atomic<int64_t> Bytes{0};
std::atomic<int64_t> Bound{TempMaxMb * 1024 * 1024};

// A temporary file: its size as counted, and the system VFS's file after
// it (the VFS gives room for both).
struct TempFile {
  sqlite3_file base;
  int64_t size;
  sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

TempFile *temp(sqlite3_file *f) { return reinterpret_cast<TempFile *>(f); }
sqlite3_file *real(sqlite3_file *f) { return temp(f)->real(); }

int tempClose(sqlite3_file *f) {
  TempFile *t = temp(f);
  Bytes -= t->size;
  t->size = 0;
  return t->real()->pMethods->xClose(t->real());
}

int tempRead(sqlite3_file *f, void *p, int n, sqlite3_int64 at) {
  return real(f)->pMethods->xRead(real(f), p, n, at);
}

int tempWrite(sqlite3_file *f, const void *p, int n, sqlite3_int64 at) {
  TempFile *t = temp(f);
  const int64_t grow = at + n > t->size ? at + n - t->size : 0;
  if (grow > 0 && Bytes.load() + grow > Bound.load()) return SQLITE_FULL;
  int rc = t->real()->pMethods->xWrite(t->real(), p, n, at);
  if (rc == SQLITE_OK && grow > 0) {
    t->size += grow;
    Bytes += grow;
  }
  return rc;
}

int tempTruncate(sqlite3_file *f, sqlite3_int64 size) {
  TempFile *t = temp(f);
  int rc = t->real()->pMethods->xTruncate(t->real(), size);
  if (rc == SQLITE_OK && size < t->size) {
    Bytes -= t->size - size;
    t->size = size;
  }
  return rc;
}

int tempSync(sqlite3_file *f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int tempFileSize(sqlite3_file *f, sqlite3_int64 *size) {
  return real(f)->pMethods->xFileSize(real(f), size);
}
int tempLock(sqlite3_file *f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int tempUnlock(sqlite3_file *f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int tempCheckReservedLock(sqlite3_file *f, int *out) {
  return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int tempFileControl(sqlite3_file *f, int op, void *arg) {
  return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int tempSectorSize(sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); }
int tempDeviceCharacteristics(sqlite3_file *f) {
  return real(f)->pMethods->xDeviceCharacteristics(real(f));
}

// Version 1: no shared memory (a temporary file has none) and no memory
// map, so that every byte SQLite puts into the file passes tempWrite.
const sqlite3_io_methods TempMethods = {
    1,
    tempClose,
    tempRead,
    tempWrite,
    tempTruncate,
    tempSync,
    tempFileSize,
    tempLock,
    tempUnlock,
    tempCheckReservedLock,
    tempFileControl,
    tempSectorSize,
    tempDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

sqlite3_vfs *System = nullptr;

int tempOpen(sqlite3_vfs *, const char *name, sqlite3_file *f, int flags, int *outFlags) {
  if ((flags & TempKinds) == 0) return System->xOpen(System, name, f, flags, outFlags);
  TempFile *t = temp(f);
  t->base.pMethods = nullptr;
  t->size = 0;
  int rc = System->xOpen(System, name, t->real(), flags, outFlags);
  if (rc == SQLITE_OK && t->real()->pMethods != nullptr) t->base.pMethods = &TempMethods;
  return rc;
}

sqlite3_vfs Vfs;

} // namespace

const char *tempCountingVfs() {
  static const bool registered = [] {
    System = sqlite3_vfs_find(nullptr);
    if (System == nullptr) return false;
    Vfs = *System;
    Vfs.pNext = nullptr;
    Vfs.zName = "zor-temp";
    Vfs.szOsFile = static_cast<int>(sizeof(TempFile)) + System->szOsFile;
    Vfs.xOpen = tempOpen;
    return sqlite3_vfs_register(&Vfs, 0) == SQLITE_OK;
  }();
  return registered ? Vfs.zName : nullptr;
}

void setTempFileBound(int64_t bytes) { Bound = bytes; }

int64_t tempFileBytes() { return Bytes.load(); }

} // namespace dbc
