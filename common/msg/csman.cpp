// The registry behind the layer's handles, and the process title.
//
// Connection handles are 0x100 | n and transaction handles 0x200 | n, n the
// smallest number from 0 to 255 not used by a live handle of that kind
// (transactions are numbered across all connections).  Both lists are kept
// sorted by n.  Each record is allocated on its own and never moves: the
// send side and the back ends write through field addresses handed out by
// GetData4Send.  A transaction owns its buffer.  Registry calls answer 0
// on failure and leave cserrno alone; the interface calls turn that into
// error numbers.
#include <new>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "csint.h"

namespace {

CSConnect *first_connect = nullptr;
CSTransac *first_transac = nullptr;

constexpr int kNumbers = 256;

// The smallest free number in a list sorted by it, and the record to
// insert after (null: at the head).  -1 when all numbers are used.
template <typename Record> int FreeNumber(Record *first, Record **predecessor) {
  int expected = 0;
  *predecessor = nullptr;
  for (Record *r = first; r != nullptr && (r->id & 0xff) == expected; r = r->next) {
    *predecessor = r;
    ++expected;
  }
  return expected < kNumbers ? expected : -1;
}

// The transaction found last: the values of one packet are sent or read
// through the same handle one after the other.  Cleared when it goes.
CSTransac *recent_transac = nullptr;

CSTransac *FindTransac(CSHandle transac) {
  if (recent_transac != nullptr && recent_transac->id == transac) return recent_transac;
  if (!(transac & CSTRANSACBIT)) return nullptr;
  for (CSTransac *t = first_transac; t != nullptr; t = t->next)
    if (t->id == transac) return recent_transac = t;
  return nullptr;
}

} // namespace

CSConnect *FindConnect(CSHandle connection) {
  if (!(connection & CSCONNECTBIT)) return nullptr;
  for (CSConnect *c = first_connect; c != nullptr; c = c->next)
    if (c->id == connection) return c;
  return nullptr;
}

CSConnect *ConnectOf(CSHandle handle) {
  if (CSConnect *c = FindConnect(handle)) return c;
  if (CSTransac *t = FindTransac(handle)) return FindConnect(t->connection);
  return nullptr;
}

CSHandle NewConnect(void) {
  CSIfTracePrintTrace("NewConnect");
  CSConnect *predecessor;
  int n = FreeNumber(first_connect, &predecessor);
  if (n < 0) return 0;
  CSConnect *c = new (std::nothrow) CSConnect{};
  if (c == nullptr) return 0;
  c->id = static_cast<CSHandle>(CSCONNECTBIT | n);
  c->watchdogRead = c->watchdogWrite = c->clientRead = c->clientWrite = -1;
  c->firstTransac = nullptr;
  c->client = false;
  CSConnect **link = predecessor ? &predecessor->next : &first_connect;
  c->next = *link;
  *link = c;
  return c->id;
}

int AssignConnection(CSHandle connection, int clientRead, int clientWrite, int watchdogRead,
                     int watchdogWrite) {
  CSIfTracePrintTrace("AssignConnection");
  CSConnect *c = FindConnect(connection);
  if (c == nullptr) return 0;
  c->clientRead = clientRead;
  c->clientWrite = clientWrite;
  c->watchdogRead = watchdogRead;
  c->watchdogWrite = watchdogWrite;
  return 1;
}

CSHandle NewTransac(CSHandle connection, int kind) {
  CSIfTracePrintTrace("NewTransac");
  CSConnect *c = FindConnect(connection);
  if (c == nullptr) return 0;
  CSTransac *predecessor;
  int n = FreeNumber(first_transac, &predecessor);
  if (n < 0) return 0;
  CSTransac *t = new (std::nothrow) CSTransac{};
  if (t == nullptr) return 0;
  t->id = static_cast<CSHandle>(CSTRANSACBIT | n);
  t->connection = connection;
  t->kind = kind == CSSENDKIND ? CSSENDKIND : CSRECEIVEKIND;
  if (t->kind == CSSENDKIND) {
    t->buffer = XAlloc(nullptr, 0, CSHEADERSIZE);
    if (t->buffer == nullptr) {
      delete t;
      return 0;
    }
    t->count = CSHEADERSIZE;
    t->cursor = t->buffer + CSHEADERSIZE;
  } else {
    t->count = 0;
    t->buffer = t->cursor = nullptr;
  }
  CSTransac **link = predecessor ? &predecessor->next : &first_transac;
  t->next = *link;
  *link = t;
  CSTransac **chain = &c->firstTransac;
  while (*chain != nullptr) chain = &(*chain)->nextOfConnect;
  t->nextOfConnect = nullptr;
  *chain = t;
  return t->id;
}

int RenewTransac(CSHandle transac) {
  CSIfTracePrintTrace("RenewTransac");
  CSTransac *t = FindTransac(transac);
  if (t == nullptr) return 0;
  if (t->kind == CSSENDKIND) {
    t->count = CSHEADERSIZE;
    t->cursor = t->buffer + CSHEADERSIZE;
  } else {
    t->count = 0;
    t->cursor = t->buffer;
  }
  return 1;
}

int DelTransac(CSHandle transac) {
  CSIfTracePrintTrace("DelTransac");
  CSTransac *t = FindTransac(transac);
  if (t == nullptr) return 0;
  CSConnect *c = FindConnect(t->connection);
  if (c == nullptr) return 0;
  // Packets held for the answer leave now, as they would have without it.
  if (t->kind == CSSENDKIND) SendHeld(c);
  CSTransac **chain = &c->firstTransac;
  while (*chain != nullptr && *chain != t) chain = &(*chain)->nextOfConnect;
  if (*chain == t) *chain = t->nextOfConnect;
  CSTransac **link = &first_transac;
  while (*link != t) link = &(*link)->next;
  *link = t->next;
  if (recent_transac == t) recent_transac = nullptr;
  CSOpaqueFree(t->buffer);
  delete t;
  return 1;
}

int DelConnect(CSHandle connection) {
  CSIfTracePrintTrace("DelConnect");
  CSConnect *c = FindConnect(connection);
  if (c == nullptr) return 0;
  while (c->firstTransac != nullptr)
    if (!DelTransac(c->firstTransac->id)) return 0;
  CSConnect **link = &first_connect;
  while (*link != c) link = &(*link)->next;
  *link = c->next;
  FreeHeld(c);
  delete c;
  return 1;
}

int GetSockets(CSHandle handle, int *clientRead, int *clientWrite, int *watchdogRead,
               int *watchdogWrite) {
  CSIfTracePrintTrace("GetSockets");
  CSConnect *c = ConnectOf(handle);
  if (c == nullptr) return 0;
  *clientRead = c->clientRead;
  *clientWrite = c->clientWrite;
  *watchdogRead = c->watchdogRead;
  *watchdogWrite = c->watchdogWrite;
  return 1;
}

int GetData4Send(CSHandle transac, char ***buffer, int **count, int *kind) {
  CSIfTracePrintTrace("GetData4Send");
  CSTransac *t = FindTransac(transac);
  if (t == nullptr) return 0;
  *buffer = &t->buffer;
  *count = &t->count;
  *kind = t->kind;
  return 1;
}

int GetData4Receive(CSHandle transac, char ***cursor, int **count, int *kind) {
  CSIfTracePrintTrace("GetData4Receive");
  CSTransac *t = FindTransac(transac);
  if (t == nullptr) return 0;
  *cursor = &t->cursor;
  *count = &t->count;
  *kind = t->kind;
  return 1;
}

int SetData(CSHandle transac, char *block, int count) {
  CSIfTracePrintTrace("SetData");
  CSTransac *t = FindTransac(transac);
  if (t == nullptr) return 0;
  if (t->buffer != nullptr && t->buffer != block) CSOpaqueFree(t->buffer);
  t->buffer = t->cursor = block;
  t->count = count;
  return 1;
}

/* ---- Checks at the entry of interface calls ---- */

int CheckConnect(CSHandle connection) {
  if (cserrno == CSENETWORK) return -1;
  cserrno = 0;
  if (!(connection & CSCONNECTBIT)) {
    SetError(CSENOTCONNECT);
    return -1;
  }
  return 0;
}

CSTransac *CheckTransac(CSHandle transac, int kind) {
  if (cserrno == CSENETWORK) return nullptr;
  cserrno = 0;
  if (!(transac & CSTRANSACBIT)) {
    SetError(CSENOTTRANSAC);
    return nullptr;
  }
  // Every value sent or received passes here: one look-up.
  CSTransac *t = FindTransac(transac);
  if (t == nullptr) {
    SetError(CSEBADHANDLE);
    return nullptr;
  }
  if (t->kind != kind) {
    SetError(kind == CSSENDKIND ? CSENOTSEND : CSENOTRECEIVE);
    return nullptr;
  }
  return t;
}

/* ---- Process title ---- */

char **Argv = nullptr;
char *LastArgv = nullptr;

extern char **environ;

// The environment moved out of the argument area: one block holding the
// vector and its strings, for the life of the process.  It is held here and
// not only through environ, whose vector and entries setenv and putenv
// replace: what they replace stays owned.  A block starts with the address
// of the block of an earlier call.
static char *environmentBlock = nullptr;

void CSInitApplicationName(int argc, char **argv, char **envp) {
  size_t count = 0;
  size_t bytes = 0;
  while (envp != nullptr && envp[count] != nullptr) bytes += strlen(envp[count++]) + 1;
  // Copy the environment out of the area so that the title may overwrite
  // it; without memory the originals stay in use, and the area then ends
  // before them.
  size_t head = sizeof(char *) * (count + 2);
  char *block = static_cast<char *>(malloc(head + bytes));
  if (block != nullptr) {
    char **vector = reinterpret_cast<char **>(block);
    vector[0] = environmentBlock;
    char **copy = vector + 1;
    char *at = block + head;
    for (size_t i = 0; i < count; ++i) {
      size_t length = strlen(envp[i]) + 1;
      memcpy(at, envp[i], length);
      copy[i] = at;
      at += length;
    }
    copy[count] = nullptr;
    environmentBlock = block;
    environ = copy;
  }
  Argv = argv;
  LastArgv = nullptr;
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) return;
  // The area is the run of strings that follow one another without a gap,
  // from argument zero on: a string that does not start right after the
  // previous one's NUL ends the area, so nothing outside it is overwritten.
  char *last = argv[0] + strlen(argv[0]);
  for (int i = 1; i < argc && argv[i] == last + 1; ++i) last = argv[i] + strlen(argv[i]);
  for (size_t i = 0; block != nullptr && i < count && envp[i] == last + 1; ++i)
    last = envp[i] + strlen(envp[i]);
  LastArgv = last;
}

// The area is the LastArgv - Argv[0] bytes before the final NUL.  At most
// that many minus 2 characters of the title are copied and every byte after
// them up to the final NUL becomes a blank, so even a title that fills the
// area is followed by two blanks.
void CSSetApplicationName(const char *title) {
  if (Argv == nullptr || Argv[0] == nullptr || LastArgv == nullptr) return;
  char *start = Argv[0];
  long area = LastArgv - start;
  long n = static_cast<long>(strlen(title));
  if (n > area - 2) n = area - 2;
  if (n < 0) n = 0;
  memcpy(start, title, static_cast<size_t>(n));
  for (char *p = start + n; p < LastArgv; ++p) *p = ' ';
  Argv[1] = nullptr; // the vector now holds one argument
}
