// The message layer: packets on a stream socket between a client and an
// agent, connection and transaction handles, send and receive transactions,
// big-endian value codecs, the layer's error number and texts, trace lines
// and the process title.
//
// Conventions every interface call follows:
//  - Results: 0, a handle or an address on success; -1 (or a null address)
//    on failure, with the cause in cserrno.
//  - cserrno: a call fails at once while cserrno holds 10 (the network is
//    broken; sticky).  Otherwise it clears cserrno on entry and stores an
//    error number only while cserrno is still 0, so the first cause found
//    is the one reported.  CSOpenConnection is the way out of error 10.
//  - Every send, receive, connection, registry and codec call writes a trace
//    line naming itself on entry while tracing is on.
//  - Blocks that cross this interface come from CSOpaqueAlloc and are
//    released by whoever receives them, with CSOpaqueFree.
//  - Reading is bounded: no receive call reads past the unread bytes of its
//    packet.  Code that parses a payload it holds whole (a request block)
//    reads it through a CSCursor, which fails instead of running past the
//    end.
//
// All processes are single-threaded; the only asynchronous code is signal
// handlers (the death handlers below), which write cserrno and CSabort
// through CSEndSession.  Who writes and who reads the session's globals is
// said where they are declared ("Session state").
#ifndef ZOR_CSLAYER_H
#define ZOR_CSLAYER_H

#include <stdio.h>

// A connection handle is 0x100 | n, a transaction handle 0x200 | n,
// n from 0 to 255.  0 is never a valid handle.
typedef short CSHandle;

enum { CSCONNECTBIT = 0x100, CSTRANSACBIT = 0x200 };

// Kinds of transaction (NewTransac, GetData4Send, GetData4Receive).
enum { CSSENDKIND = 1, CSRECEIVEKIND = 2 };

// Units on the client connection: one type byte and the body fixed by the
// type; the same codes 1, 2 and 4 travel on the server-to-watchdog pipe.
enum CSPacketType {
  CSSETTIMER = 1, // 2-byte signed seconds
  CSSTOP = 2,     // no body
  CSPACKET = 3,   // 4-byte signed length N, then N payload bytes
  CSSETRETRY = 4  // 2-byte signed count
};

// Bytes reserved in front of a send buffer for the packet head.
enum { CSHEADERSIZE = 5 };

// Length of the acknowledgment text of the handshake (no terminator).
#define CSACKNOWLEDGMENT "ZorCSAcknowledgment"
enum { CSACKNOWLEDGMENTSIZE = 19 };

// Wire value kinds (the sizes of the fixed ones).
enum { CSINT2SIZE = 2, CSINT4SIZE = 4, CSBYTESIZE = 1, CSDOUBLESIZE = 8, CSFLOATSIZE = 4 };

// Error numbers of cserrno (texts from CSGetError).
enum {
  CSENOERROR = 0,
  CSENOMEMORY = 1,   // "Allocation memory error in interface"
  CSEBADHANDLE = 2,  // "Not a valid handle"
  CSENOTCONNECT = 3, // "Handle not return by CSOpenConnection()"
  CSENOTTRANSAC = 4, // "Handle not return by CSBeginSend() or CSBeginReceive()"
  CSENOTSEND = 5,    // "Handle not return by CSBeginSend()"
  CSENOTRECEIVE = 6, // "Handle not return by CSBeginReceive()"
  CSENOMOREDATA = 7, // "No more data to read"
  CSETOOSMALL = 8,   // "Buffer not enought big to store the entire string"
  CSEMOREDATA = 9,   // "More data to read"
  CSENETWORK = 10,   // "Network Error (maybe is broken)"
  CSEHOST = 11,
  CSESERVICE = 12,
  CSECREATE1 = 13,
  CSECONNECT1 = 14,
  CSERECVPORT = 15,
  CSECREATE2 = 16,
  CSECONNECT2 = 17,
  CSERECVTIMER = 18,
  CSESOCKOPT1 = 19,
  CSESOCKOPT2 = 20,
  CSEDISCONNECT = 21,
  CSEUNKNOWN = 22,
  CSNBMESSAGES = 23
};

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define CS_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define CS_PRINTF(f, a)
#endif

/* ---- Errors, trace and process title ---------------------------------- */

// cserrno is written by every interface call of the layer (the rules
// above) and by CSEndSession, and read by the layer's callers.  The trace
// globals below are set by the host's main (options, the fork) or a test
// client, and read by the trace calls; Argv and LastArgv only by the title
// calls.
extern int cserrno; // 0 to 22, see above
extern const char *const csmessages[CSNBMESSAGES];
extern int CSTrace;        // non-zero: trace lines on
extern const char *CSname; // head of every trace line
extern FILE *stdtrace;     // trace lines, CSPrintTrace
extern FILE *stdnerr;      // CSPrintError
extern FILE *stdsout;      // the watchdog's trace stream
extern char **Argv;        // vector the title overwrites
extern char *LastArgv;     // last byte of the title area

// Stores cserrno in *number; when text is not null copies its message,
// cut to size - 1 bytes and always NUL-terminated (size >= 1).  Numbers
// outside 0..21 read "Unknown error".  Leaves cserrno unchanged.
void CSGetError(int *number, char *text, int size);
// Writes text unchanged (not a format) on stdnerr and flushes.
void CSPrintError(const char *text);
// printf onto stdtrace and flush; no prefix, no newline; ignores CSTrace.
void CSPrintTrace(const char *format, ...) CS_PRINTF(1, 2);
// While CSTrace is on: "name(MM-DD/hh:mm:ss):" + text + "\n", flushed.
// While it is off a call costs a test, its arguments not evaluated: the
// message layer traces every element it sends or reads.
void CSIfTracePrintTrace(const char *format, ...) CS_PRINTF(1, 2);
#define CSIfTracePrintTrace(...) (CSTrace == 0 ? (void)0 : CSIfTracePrintTrace(__VA_ARGS__))
void CSSetTrace(int on);
// Moves the environment out of the argument area so that the title may
// overwrite it; call first thing in main.
void CSInitApplicationName(int argc, char **argv, char **envp);
// Writes title over the argument area (cut to the area length - 2,
// blank-padded) so that process listings show it.
void CSSetApplicationName(const char *title);

/* ---- Memory blocks ---------------------------------------------------- */

void *CSOpaqueAlloc(int size);
void *CSOpaqueReAlloc(void *block, int size);
void CSOpaqueFree(void *block); // null is ignored
// Growth rule of send buffers: a buffer holding up to 2048 bytes has a
// 2048-byte block, a larger one a block rounded up to 32768 bytes.  Gives
// the (possibly moved) block, or null when memory is exhausted (the block
// passed is then still owned by the caller).
char *XAlloc(char *block, int used, int add);
void XFree(void *block);

/* ---- Value codecs ------------------------------------------------------ */
// Stock: append at *buffer + *used, growing the buffer with XAlloc, and
// advance *used.  When the buffer cannot grow, cserrno becomes 1 and
// nothing is written (the buffer is kept).
void _CSStockINT2_(char **buffer, int *used, int value);
void _CSStockINT4_(char **buffer, int *used, int value);
void _CSStockByte_(char **buffer, int *used, int value);
void _CSStockDouble_(char **buffer, int *used, double value);
void _CSStockFloat_(char **buffer, int *used, double value);
void _CSStockNTS_(char **buffer, int *used, const char *text);
void _CSStockOpaque_(char **buffer, int *used, const void *bytes, int length);
void _CSStockSizeAndOpaque_(char **buffer, int *used, const void *bytes, int length);
void _CSStockRefINT2_(char **buffer, int *used, const short *value);
void _CSStockRefINT4_(char **buffer, int *used, const int *value);
void _CSStockRefDouble_(char **buffer, int *used, const double *value);
void _CSStockRefFloat_(char **buffer, int *used, const float *value);
// Grows the buffer for bytes more; writes nothing, leaves *used alone.
// *buffer becomes null when memory is exhausted.
void _CSGetMemoryProvision_(char **buffer, int *used, int bytes);
char *_CSStrCpy_(char *destination, const char *text);

// Write: at block + *position into room reserved beforehand (see
// CSGetMemoryProvision), advancing *position; never grows.
void _CSWriteINT2_(char *block, int *position, int value);
void _CSWriteINT4_(char *block, int *position, int value);
void _CSWriteByte_(char *block, int *position, int value);
void _CSWriteDouble_(char *block, int *position, double value);
void _CSWriteFloat_(char *block, int *position, double value);
void _CSWriteNTS_(char *block, int *position, const char *text);
void _CSWriteOpaque_(char *block, int *position, const void *bytes, int length);
void _CSWriteRefINT2_(char *block, int *position, const short *value);
void _CSWriteRefINT4_(char *block, int *position, const int *value);
void _CSWriteRefDouble_(char *block, int *position, const double *value);
void _CSWriteRefFloat_(char *block, int *position, const float *value);

// Extract: read at *cursor and advance it.  These trust the caller that the
// bytes are there; code reading outside input uses a CSCursor instead.
// _CSExtractNTS_ and _CSExtractOpaque_ allocate the destination when
// *out is null (cserrno 1 and nothing copied when that fails; the cursor
// advances in every case).
void _CSExtractINT2_(char **cursor, short *out);
void _CSExtractINT4_(char **cursor, int *out);
void _CSExtractByte_(char **cursor, char *out);
void _CSExtractDouble_(char **cursor, double *out);
void _CSExtractFloat_(char **cursor, float *out);
void _CSExtractNTS_(char **cursor, char **out);
void _CSExtractOpaque_(char **cursor, char **out, int length);

// Overwrite: patch a value at *where; moves nothing.
void _CSOverwriteINT2_(char **where, int value);
void _CSOverwriteINT4_(char **where, int value);

/* ---- Bounded reading of a payload held whole --------------------------- */
// A cursor over [pos, end).  Every CSCursor call either reads the whole
// value and advances, or fails with -1 leaving the cursor and the
// destination unchanged; none reads at or past end.  The calls do not
// trace and do not touch cserrno, except that a failed allocation sets
// cserrno to 1.
typedef struct CSCursor {
  char *pos;
  char *end;
} CSCursor;

void CSCursorInit(CSCursor *cursor, char *block, int length);
int CSCursorLeft(const CSCursor *cursor); // bytes unread
int CSCursorINT2(CSCursor *cursor, short *out);
int CSCursorINT4(CSCursor *cursor, int *out);
int CSCursorByte(CSCursor *cursor, char *out);
int CSCursorDouble(CSCursor *cursor, double *out);
int CSCursorFloat(CSCursor *cursor, float *out);
// A text and its NUL; the NUL is searched only within the unread bytes.
// *out null: a new copy from CSOpaqueAlloc is stored there (the caller
// releases it with CSOpaqueFree).  *out not null: the text is copied into
// that buffer of size bytes and fails (-1, nothing consumed) when the text
// and its NUL do not fit.
int CSCursorNTS(CSCursor *cursor, char **out, int size);
// length raw bytes (length >= 0); *out null: a new block of length bytes
// (at least 1) from CSOpaqueAlloc is stored there.
int CSCursorOpaque(CSCursor *cursor, char **out, int length);
// Skips length bytes.
int CSCursorSkip(CSCursor *cursor, int length);

/* ---- Connection and transaction registry (internal calls) ------------- */
// Results: a handle or 1 on success, 0 on failure; cserrno is never
// touched.  Records keep their addresses for their whole life, so the
// field addresses that GetData4Send and GetData4Receive give stay valid
// until the transaction is deleted.
CSHandle NewConnect(void); // 0 when all 256 numbers are used
int AssignConnection(CSHandle connection, int clientRead, int clientWrite, int watchdogRead,
                     int watchdogWrite);
CSHandle NewTransac(CSHandle connection, int kind); // 1 send, else receive
int RenewTransac(CSHandle transac);
int DelTransac(CSHandle transac);
int DelConnect(CSHandle connection);
// Connection or transaction handle; the connection's four descriptors.
int GetSockets(CSHandle handle, int *clientRead, int *clientWrite, int *watchdogRead,
               int *watchdogWrite);
// Addresses of the buffer and count fields of a transaction, and its kind.
int GetData4Send(CSHandle transac, char ***buffer, int **count, int *kind);
int GetData4Receive(CSHandle transac, char ***cursor, int **count, int *kind);
// Releases the old buffer, makes block the buffer and the cursor.
int SetData(CSHandle transac, char *block, int count);

/* ---- Session state ----------------------------------------------------- */
// Who writes and who reads each of these process-wide values:
//
//  CSabort  0 while the session lives, 1 once it has ended.  Written only
//           by CSEndSession (the death handlers, the dispatcher on a
//           request cut short, the watchdog on the server's stop) and
//           cleared only by CSOpenConnection, the start of a client's new
//           session in the same process; an agent process never clears it.
//           Read by every loop of the layer and of the host after each
//           failed or interrupted call, which is how a handler that ran in
//           the middle of a blocking call stops them.
//  CSTimer  written by the host's option scan (-timer=) and by the server
//           and the watchdog when a CSSETTIMER unit arrives (CSHoldTimer);
//           read by the handshake and the watchdog's ping schedule.  Each
//           process has its own copy after the fork.
//  CSRedo   written by the option scan (-redo=) and on a CSSETRETRY unit
//           (CSHoldRetry); read by the watchdog.
extern int CSabort;
extern short CSTimer; // keep-alive period in seconds (60)
extern short CSRedo;  // tolerated unanswered pings (60)

// Why a session ends (CSEndSession).
enum CSEndReason {
  CSENDBROKEN = 1,   // a connection or pipe failed: cserrno becomes 10
  CSENDPROTOCOL = 2, // the peer broke the protocol: cserrno becomes 10
  CSENDSTOPPED = 3   // the client asked to stop: cserrno is left alone
};
// Ends the session: CSabort becomes 1 and every loop stops at its next
// test.  Only assignments: safe inside a signal handler.
void CSEndSession(int reason);

/* ---- Units on a connection ----------------------------------------------- */
// The readers of the unit framing: on a plain descriptor (the watchdog
// reads the units the server forwards on the pipe) and, through the
// connection's receive buffer, on a registered connection (the server
// reads the client's units, the client the agent's).  Both cut the same
// heads; each caller only decides what a unit means.

// Reads exactly n bytes from fd.  An interrupted read is retried unless
// CSabort was set meanwhile; a failure or an end of file calls death(13)
// unless CSabort is already set.  0 when the n bytes are read and the
// session still lives, else -1.
int CSReadExactly(int fd, void *bytes, size_t n, void (*death)(int));
// Writes the n bytes whole, with the same rules as CSReadExactly.
int CSWriteExactly(int fd, const void *bytes, size_t n, void (*death)(int));

// The head of one unit: its type byte and the fixed field of its type.
typedef struct CSUnit {
  int type;  // a CSPacketType, or any other byte
  int value; // CSSETTIMER seconds, CSSETRETRY count, CSPACKET payload length
} CSUnit;
// Reads the head of one unit: the type byte, then the 2-byte big-endian
// value of CSSETTIMER and CSSETRETRY or the 4-byte big-endian length of
// CSPACKET (the payload is left for the caller, who checks the length
// first).  CSSTOP has no field.  Another type byte is given as it is with
// nothing more read, unless otherIsPacket: the unit is then taken as a
// data packet (the client's reading of the agent's units).  0, or -1 as
// CSReadExactly.
int CSReadUnitHead(int fd, CSUnit *unit, int otherIsPacket, void (*death)(int));
// Writes the head of a CSSETTIMER, CSSETRETRY or CSSTOP unit in one write.
int CSWriteUnitHead(int fd, int type, int value, void (*death)(int));

// The same reading on a registered connection, through its receive buffer:
// a read takes whatever the partner has sent, and units are cut from it,
// so that a unit that arrives whole costs one read however many fields it
// has.  Whoever reads a connection's stream reads it through these (or the
// receive calls), never from the descriptor.  A failed read or an end of
// file calls ClientDeath.  0, or -1 (also for an unknown handle, cserrno 2).
int CSTakeUnitHead(CSHandle connection, CSUnit *unit, int otherIsPacket);
// The next n bytes of the stream into bytes (null: dropped).
int CSTakeBytes(CSHandle connection, void *bytes, size_t n);

// A keep-alive period as a unit or an option sets it: held within 10 to
// 60, except that 0 stays 0 (pings off) when zeroKeeps.
short CSHoldTimer(long seconds, int zeroKeeps);
// A count of tolerated silent pings as a unit sets it: at least 2.
short CSHoldRetry(long count);

/* ---- Packet framing and connection death ------------------------------- */

// Longest payload an agent takes in one request packet.  Until the session
// has connected to its DBMS a request is a connect request of a few hundred
// bytes; afterwards it may carry long statements and long values.  A packet
// head that claims more ends the session as a protocol violation before
// anything is allocated.
enum {
  CSMAXPACKETBEFORECONNECT = 64 * 1024,       // 64 KiB
  CSMAXPACKETAFTERCONNECT = 256 * 1024 * 1024 // 256 MiB
};
// The back end's connect handler calls this with 1 after a successful
// connect, and may call it with 0 after a disconnect.
void CSSetSessionConnected(int connected);
// The longest request payload the agent takes now (one of the two above).
int CSMaxPacketLength(void);

// One CSPACKET on the client write descriptor of the handle's connection.
// With a transaction handle buffer is a send buffer whose first 5 bytes are
// filled with the head; with a connection handle the head is written in
// front of the length bytes of buffer.  Failure shows in cserrno/CSabort.
void SendPacket(CSHandle handle, char *buffer, int length);
// count CSPACKETs on the client write descriptor of connection handle's
// connection in one write, packet i's payload being lengths[i] bytes at
// buffers[i]: requests a client sends without waiting for the answers in
// between.  Failure shows in cserrno/CSabort.
void SendPackets(CSHandle handle, char *const *buffers, const int *lengths, int count);
// Reads units up to one data packet.  *buffer null, or *length smaller than
// the packet: a new block is allocated (and, for a too small caller block,
// its beginning copied over with cserrno 8).  Failure shows in
// cserrno/CSabort.
void ReceivePacket(CSHandle handle, char **buffer, int *length);
int IsReadableSocket(int descriptor); // 1 readable, 0 not (poll, no wait)
// Bytes the handle's connection has received and not yet cut into packets
// (both sides read ahead); a packet may be ready though the socket is not
// readable.
int BufferedBytes(CSHandle handle);
// Those bytes: their address (null when none) and *count.  Valid until the
// connection's next read.
const char *BufferedData(CSHandle handle, int *count);
// Agent side: writes the answers held on the connection (see CSEndSend):
// called before the agent waits for its client (or for a lock) and before
// the session ends.
void WriteHeld(CSHandle connection);
// Client side: waits up to timeoutMs (-1: no limit) until bytes of the
// agent's answer wait on the handle's connection, answering the agent's
// pings meanwhile.  1 when they wait (the read that takes them does not
// wait again), 0 when the time has passed, -1 once the session has ended
// or for an unknown handle.
int AwaitReadable(CSHandle handle, int timeoutMs);
// Death handlers: cancel the alarm, trace, CSEndSession(CSENDBROKEN).
void BBDeath(int sig);
void ServerDeath(int sig);
void ClientDeath(int sig);

/* ---- Send transactions -------------------------------------------------- */

CSHandle CSBeginSend(CSHandle connection);
int CSSendInt2(CSHandle transac, int value);
int CSSendInt4(CSHandle transac, int value);
int CSSendByte(CSHandle transac, int value);
int CSSendNTS(CSHandle transac, const char *text);
int CSSendOpaque(CSHandle transac, const void *bytes, int length);
int CSSendSizeAndOpaque(CSHandle transac, const void *bytes, int length);
int CSSendDouble(CSHandle transac, double value);
int CSSendRefInt2(CSHandle transac, const short *value);
int CSSendRefInt4(CSHandle transac, const int *value);
int CSSendRefDouble(CSHandle transac, const double *value);
// position as given by CSGetCurPos (counts the 5 head bytes).
int CSReplaceInt2(CSHandle transac, int position, int value);
int CSReplaceInt4(CSHandle transac, int position, int value);
int CSGetCurPos(CSHandle transac);
// Grows the buffer for size more bytes; *count gets the address of the
// transaction's used count.  Gives the buffer's base (write at base +
// *count with the _CSWrite*_ codecs passing count as the position), or
// null on failure with the buffer unchanged.  Ask again before each run of
// writes: growth may move the buffer.
char *CSGetMemoryProvision(CSHandle transac, int size, int **count);
int CSFlushSend(CSHandle transac); // send as a packet, go on empty
int CSEndSend(CSHandle transac);   // send as a packet, delete
int CSAbortSend(CSHandle transac); // delete without sending
int CSDirectSend(CSHandle connection, const void *bytes, int length);

/* ---- Receive transactions (client side) -------------------------------- */

CSHandle CSBeginReceive(CSHandle connection);
int CSContinueReceive(CSHandle transac);
int CSReceiveInt2(CSHandle transac, short *value);
int CSReceiveInt4(CSHandle transac, int *value);
int CSReceiveByte(CSHandle transac, char *value);
int CSReceiveDouble(CSHandle transac, double *value);
// Address of the block holding the bytes (a new one when block is null),
// or null on failure.
char *CSReceiveOpaque(CSHandle transac, char *block, int length);
// The buffer, or a new text when buffer is null; null on failure (error 8
// leaves the text cut to size - 1 characters in the buffer).
char *CSReceiveNTS(CSHandle transac, char *buffer, int size);
int CSEndReceive(CSHandle transac);
int CSAbortReceive(CSHandle transac);
// One packet outside any transaction; the block's address or null.
char *CSDirectReceive(CSHandle connection, char **block, int *length);
// 1 data waits, 0 none (or a bad handle), -1 after a network error.
int CSIsDataReceived(CSHandle connection);

/* ---- Client connection -------------------------------------------------- */

// Clears cserrno and CSabort, connects (handshake below) and optionally
// sends a first packet.  service is a name or a port number.  value bounds
// each wait of the handshake in seconds (0: no bound).
CSHandle CSOpenConnection(const char *host, const char *service, short value, const void *payload,
                          int length);
int CSCloseConnection(CSHandle connection);
// Client half of the handshake: connect, read "ZorCSAcknowledgment" and
// the 2-byte port, connect the second socket to the same peer address,
// read the 2-byte keep-alive period, TCP_NODELAY on both.  0 or an error
// number 11 to 20.  On success the first socket is the connection's client
// read and write descriptor, the second its watchdog descriptor.
int DoConnectionTo(CSHandle connection, const char *host, const char *service, short value);
// Closes both sockets; 0, or 21 (also stored in cserrno) on failure.
int DoDisconnection(CSHandle connection);

#ifdef __cplusplus
}
#endif

#endif
