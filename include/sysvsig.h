// One-shot signal installation with System V semantics.
//
// Every handler of the message layer and of the host is installed through
// SysVSignal: the disposition returns to the default when the handler is
// entered (the loops install their handler again before every write that
// can raise the signal; the agent's packet writes raise none), the
// signal is not blocked while its handler runs, and an interrupted read or
// write returns EINTR instead of being restarted, so that a loop gets the
// chance to test the abort flag.  The C library's signal() restarts system
// calls and must not be used for these handlers.
#ifndef ZOR_SYSVSIG_H
#define ZOR_SYSVSIG_H

typedef void (*SysVHandler)(int);

#ifdef __cplusplus
extern "C" {
#endif

// Installs handler (or SIG_DFL / SIG_IGN) for sig with the flags
// SA_RESETHAND | SA_NODEFER and without SA_RESTART.  Returns the previous
// handler, or SIG_ERR when sig is not a valid signal.
SysVHandler SysVSignal(int sig, SysVHandler handler);

// The number of SysVSignal calls so far (wrapping): a loop that keeps one
// disposition in place installs it again only when this has moved.
unsigned SysVSignalInstalls(void);

#ifdef __cplusplus
}
#endif

#endif
