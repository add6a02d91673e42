// The answer layouts every agent sends, written once from the values a back
// end gives.  Each back end's senders (answers.cpp in its folder) choose the
// values; nothing else writes answer bytes by hand.
//
// Layout of an ordinary answer, all big-endian:
//   Int2 answer code
//   Int4 client statement handle      (statement answers only)
//   Int2 error count n, n x ErrorTriple (Int2 component, Int2 ODBC index,
//                                        Int4 native)
//   body
// Exceptions: the capability answer (Int2 2035 and 100 map bytes) and the
// answer to an unknown request (14 zero bytes).
//
// The Asw* calls that take a transaction write with the message layer's
// send calls, one call per field; their results are not examined (after a
// network failure nothing reaches the client and the server loop ends).
// The row-block and column-piece helpers write into room the caller has
// reserved (CSGetMemoryProvision) or into a block of its own.
#ifndef ZOR_ANSWERS_H
#define ZOR_ANSWERS_H

#include <stdint.h>

#include "cslayer.h"

struct ErrorTriple {
  short component = 0;
  short odbcIndex = 0;
  int native = 0;
};

// The error globals (qelproto.h) as they stand.
ErrorTriple AswCurrentTriple();

// Sizes of the fixed layouts, in bytes.
enum {
  ASW_TRIPLE_SIZE = 8,
  ASW_COLUMN_FORMAT_SIZE = 10,
  ASW_ROWBLOCK_HEAD_SIZE = 22, // through the value count
  ASW_COLPIECE_HEAD_SIZE = 24, // through the byte count
  ASW_CAPABILITY_MAP_SIZE = 100,
  ASW_UNKNOWN_SIZE = 14
};

// Offsets inside a row-block packet's payload (count from the answer code).
enum { ASW_RB_TRIPLE = 8, ASW_RB_MORE = 16, ASW_RB_END_STATE = 17, ASW_RB_VALUE_COUNT = 18 };

// Value kinds of answers 2011, 2022 and 2023.
enum { ASW_KIND_TEXT = 0, ASW_KIND_INT2 = 2, ASW_KIND_INT4 = 3 };

// Column piece states.
enum { ASW_PIECE_MORE = -1, ASW_PIECE_LAST = -2 };

// One result column in answers 2008, 2014, 2024 and 2032.
struct ColumnFormat {
  short wireType = 0;
  short sqlType = 0;
  int precision = 0;
  short scale = 0;
};

// One result column in answer 2005.
struct DescribeColEntry {
  const char *name = ""; // sent twice
  int displaySize = 0;
  const char *typeName = "";
  short flags = 0;
};

// Opens a send transaction and writes the head: the code, the statement
// handle when withHandle, the error count and the triples (count >= 0).
// The transaction handle, or -1 when none could be opened.
CSHandle AswBegin(CSHandle c, short code, bool withHandle, int handle, const ErrorTriple *errors,
                  int count);
// The error part of an answer into the open transaction t: Int2 count and
// the count triples (count >= 1).
void AswErrorList(CSHandle t, const ErrorTriple *errors, int count);
// AswBegin with the one triple of the error globals.
CSHandle AswBeginOne(CSHandle c, short code, bool withHandle, int handle);
// Sends the answer and closes the transaction.
int AswEnd(CSHandle t);

void AswColumnFormat(CSHandle t, const ColumnFormat &format);
void AswDescribeCol(CSHandle t, const DescribeColEntry &entry);
// The value of answer 2011: kind 0 and the text when text is given; else
// kind 3 and value4 when value2 is -1; else kind 2 and value2.
void AswInfoValue(CSHandle t, const char *text, int value4, short value2);
// The value of answer 2023: kind and Int4 value for kind 3, else the text
// (an absent text travels as "").
void AswOptionValue(CSHandle t, short kind, int value, const char *text);
// The short row block: Byte 0 (no more packets), Byte 0 (no more rows),
// Int4 0 (no values).
void AswEmptyRows(CSHandle t);
// The body of a column piece that cannot be read: Int4 -2, Int4 0.
void AswPieceFailure(CSHandle t);
// Int4 length and the bytes without NUL; nothing after a length of 0.
void AswCountedText(CSHandle t, const char *text, int length);

// The functions every agent serves: byte i is 1 for function identifier i.
void AswCapabilityMap(unsigned char map[ASW_CAPABILITY_MAP_SIZE]);
// Answer 2035: Int2 2035 and the map's bytes, no handle and no triple.
int AswSendCapability(CSHandle c, const unsigned char *map);
// The answer to an unknown request: 14 zero bytes.
int AswSendUnknown(CSHandle c);

// Row blocks.  The head of one packet of a row block at block + *position
// (ASW_ROWBLOCK_HEAD_SIZE bytes reserved), advancing *position.
void AswWriteRowBlockHead(char *block, int *position, short code, int handle,
                          const ErrorTriple &triple, int more, int endState, int values);
// Column pieces.  The head of a piece at block + *position
// (ASW_COLPIECE_HEAD_SIZE bytes), with a zero triple, advancing *position.
void AswWriteColumnPieceHead(char *block, int *position, int handle, int state, int bytes);

#endif
