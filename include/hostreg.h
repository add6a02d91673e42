// The session registry: the interface through which the server process
// reports its session and the -who listing reads the sessions.  The
// delivered hooks keep nothing; a registry with storage shared between
// agent processes can stand behind the same calls.
#ifndef ZOR_HOSTREG_H
#define ZOR_HOSTREG_H

#ifdef __cplusplus
extern "C" {
#endif

// A session begins: the program's name, the client's IPv4 address (4 bytes,
// all zero when unknown), the server's and the watchdog's process ids, the
// connection time in seconds since the epoch.
void ProcessIn(const char *name, const unsigned char *address, int serverPid, int watchdogPid,
               long connectedAt);
// The session of this server ends.
void ProcessOut(int serverPid, int watchdogPid);
// The sessions of the program with this base name: a null-terminated array
// of lines allocated with malloc.  The caller frees each line, not the
// array, which stays the registry's.
char **ProcessList(const char *name);
void ProcessComment(const char *text);
// Stores 0 in *ident and returns 0.
int ProcessIdent(void *unused, int *ident);

#ifdef __cplusplus
}
#endif

#endif
