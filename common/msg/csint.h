// Internals shared by the modules of the message layer: the registry's
// records and the checks that every interface call makes on its handle.
#ifndef ZOR_CSINT_H
#define ZOR_CSINT_H

#include <stddef.h>
#include <sys/uio.h>

#include <vector>

#include "cslayer.h"

struct CSTransac;

// One registered connection.  Records are allocated one by one and never
// move, so addresses of their fields stay valid for the record's life.
struct CSConnect {
  CSHandle id;
  int watchdogRead;
  int watchdogWrite;
  int clientRead;
  int clientWrite;
  CSTransac *firstTransac;
  CSConnect *next;
  bool client; // opened by DoConnectionTo: the watchdog descriptor is
               // the second socket, whose pings the client answers
  // Agent: the packets of the answer being sent that wait to leave in one
  // write with the rest of the answer, and the blocks that hold them (owned
  // here); spare blocks handed back to send transactions.
  std::vector<struct iovec> held;
  std::vector<char *> heldBlocks;
  size_t heldBytes;
  // Copies of answers held until the next write (malloc'd, owned here).
  std::vector<char *> copies;
  std::vector<char *> spare;
  // Bytes received from the partner and not yet cut into units, from
  // inStart to inEnd of the block.
  std::vector<char> in;
  size_t inStart;
  size_t inEnd;
  // Client: the last wait found the read descriptor readable, so the next
  // read takes bytes without waiting again.
  bool readable;
};

struct CSTransac {
  CSHandle id;
  CSHandle connection;
  unsigned char kind; // CSSENDKIND or CSRECEIVEKIND
  int count;          // send: bytes used (head included); receive: unread
  char *buffer;       // owned block
  char *cursor;       // receive: read position; send: buffer + 5
  CSTransac *nextOfConnect;
  CSTransac *next;
};

// Agent side: the send transaction's packet, with more packets of its
// answer to follow, is held to leave with them in one write; the
// transaction goes on empty, in a fresh block.  Other connections send the
// packet at once.  Failure shows in cserrno/CSabort.
void HoldPacket(CSTransac *t);

// Writes the packets held on the connection, if any, unless the next
// request has already arrived (they then leave with its answer).
void SendHeld(CSConnect *connect);

// Frees the blocks the connection holds (before the record is deleted).
void FreeHeld(CSConnect *connect);

// Reads the connection's next data packet into the receive transaction.
// On failure the transaction is deleted and -1 returned (cause in cserrno).
int ReceiveInto(CSHandle connection, CSHandle transac);

// Finds a registered connection by its whole handle; null when unknown.
CSConnect *FindConnect(CSHandle connection);

// The connection of a connection or transaction handle; null when unknown.
CSConnect *ConnectOf(CSHandle handle);

// Stores number in cserrno unless a cause is already recorded.
void SetError(int number);

// Entry of an interface call on a connection handle: fails (-1) when
// cserrno is 10, else clears it, and fails with error 3 when the handle is
// not a connection handle.  Registration is not checked here.
int CheckConnect(CSHandle connection);

// Entry of an interface call on a transaction: fails (-1) when cserrno is
// 10, else clears it and checks the handle (error 4 without the bit 0x200,
// 2 when unknown, 5 or 6 when of the other kind).  On success gives the
// transaction's record.
CSTransac *CheckTransac(CSHandle transac, int kind);

#endif
