// The request handlers that every back end defines, under these names and
// signatures: the dispatcher (PerformServer, mainserv.h) calls them by name
// and the agent's link chooses the back end.
//
// Contract of every handler (details with each back end):
//  - the connection handle comes first; s is the statement number that the
//    agent handed out in answer 2000 (slot + 1), unchecked;
//  - it sets the error triple (qelproto.h) and sends exactly one answer,
//    except the option handlers' callers that send none (see dispatcher);
//  - texts are the dispatcher's copies: a handler may change them in place
//    but they are released when it returns, so it copies what it keeps;
//  - cursor/rest (1001, 1013, 1024): the request's bytes after the fields
//    the dispatcher read, and their exact count; a handler reads no more
//    than rest bytes from cursor.
//  - origin: the request whose answer code the handler answers in (1008,
//    1013, 1014, 1024, or the caller's code when a back end calls the
//    handler itself).  The int results are for such internal callers (1: go
//    on, 0: a failure was answered); the dispatcher ignores them.
#ifndef ZOR_QELHANDLERS_H
#define ZOR_QELHANDLERS_H

#include "cslayer.h"

#ifdef __cplusplus
extern "C" {
#endif

void QelReqAllocStmt(CSHandle c, int clientHandle);                          // 1000
void QelReqBindCol(CSHandle c, int s, short column, char *cursor, int rest); // 1001
void QelReqCancel(CSHandle c, int s);                                        // 1002
void QelReqColumns(CSHandle c, int s, char *qualifier, char *owner, char *table,
                   char *column); // 1003
void QelReqConnect(CSHandle c, short version, char *database, char *user, char *password,
                   char *server, char *product); // 1004
void QelReqDescribeCol(CSHandle c, int s);       // 1005
void QelReqDisconnect(CSHandle c);               // 1006
void QelReqError(CSHandle c, int s, short component, short odbcIndex,
                 int native);                                       // 1007
int QelReqExecute(CSHandle c, int s, int origin);                   // 1008
void QelReqFetchCol(CSHandle c, int s, short column, int maxBytes); // 1009
void QelReqFetchLine(CSHandle c, int s);                            // 1010
void QelReqGetInfo(CSHandle c, short type);                         // 1011
void QelReqGetTypeInfo(CSHandle c, int s, short sqlType);           // 1012
int QelReqBindParam(CSHandle c, int s, int nvalues, int nsets, char *cursor, int rest,
                    int origin);                              // 1013
int QelReqPrepare(CSHandle c, int s, char *text, int origin); // 1014

// 1015, by statement option.
void QelSetMaxResultSize(CSHandle c, int s, int value);
void QelSetNoScan(CSHandle c, int s, int value);
void QelSetMaxColSize(CSHandle c, int s, int value);

void QelReqSpecialColumns(CSHandle c, int s, short kind, char *qualifier, char *owner, char *table,
                          short scope,
                          short nullable); // 1016
void QelReqStatistic(CSHandle c, int s, char *qualifier, char *owner, char *table, short unique,
                     short accuracy); // 1017
void QelReqTables(CSHandle c, int s, char *qualifier, char *owner, char *table,
                  char *types); // 1018

// 1019, by operation.
void QelCommit(CSHandle c);
void QelRollback(CSHandle c);
void QelUnknownReqTransact(CSHandle c);

void QelReqFreeStmt(CSHandle c, int s, short option); // 1020

// 1021, by connection option.
void QelSetAccessMode(CSHandle c, int value);
void QelSetAutocommit(CSHandle c, int value);
void QelSetTxnIsolation(CSHandle c, int value);
void QelSetCurrentQualifier(CSHandle c, char *qualifier);
void QelSetMaxColBlock(CSHandle c, int value);
void QelSetMaxRowBlock(CSHandle c, int value);

// 1022, by statement option.
void QelGetMaxResultSize(CSHandle c, int s);
void QelGetNoScan(CSHandle c, int s);
void QelGetMaxColSize(CSHandle c, int s);

// 1023, by connection option.
void QelGetAccessMode(CSHandle c);
void QelGetAutocommit(CSHandle c);
void QelGetTxnIsolation(CSHandle c);
void QelGetCurrentQualifier(CSHandle c);
void QelGetMaxColBlock(CSHandle c);
void QelGetMaxRowBlock(CSHandle c);

int QelReqExecDirect(CSHandle c, int s, char *text, int nvalues, int nsets, char *cursor, int rest,
                     int origin); // 1024
void QelReqForeignKeys(CSHandle c, int s, char *pkQualifier, char *pkOwner, char *pkTable,
                       char *fkQualifier, char *fkOwner,
                       char *fkTable); // 1027
void QelReqPrimaryKeys(CSHandle c, int s, char *qualifier, char *owner,
                       char *table);          // 1028
void QelReqNativeSql(CSHandle c, char *text); // 1029
void QelReqProcedures(CSHandle c, int s, char *qualifier, char *owner,
                      char *procedure); // 1030
void QelReqProcedureColumns(CSHandle c, int s, char *qualifier, char *owner, char *procedure,
                            char *column);               // 1031
void QelReqMoreResults(CSHandle c, int s);               // 1032
void QelReqSetCursorName(CSHandle c, int s, char *name); // 1033
void QelReqGetCursorName(CSHandle c, int s);             // 1034
void QelReqCapability(CSHandle c);                       // 1035
// Any other code: 14 zero bytes.
void QelUnknownCode(CSHandle c);

#ifdef __cplusplus
}
#endif

#endif
