/* The user name under which the Oracle logon (orlon) logs a user on.
 *
 * Access control compares user names in that form, so a connect handler
 * asks for the access decision with the name this gives, never with the
 * name as the client sent it: an unquoted name is folded to upper case
 * (ASCII letters only), a name in double quotes loses them and keeps its
 * case, and blanks stay where they are, as the logon keeps them (a name
 * with a blank that is not inside quotes logs no one on).
 */
#ifndef ZOR_ORALOGON_H
#define ZOR_ORALOGON_H

#include <functional>
#include <string>

/* The logon form of name; a null name gives "". */
std::string OraLogonName(const char *name);

/* Who may reach another database through a database link, beside the
 * link's own logon there: a program that decides who uses which database
 * (an agent's access control) sets check, which is asked with the linked
 * database's SID and the link's user (in logon form) before a session first
 * uses the link; false fails the statement with ORA-01031. Unset, the
 * link's logon alone decides. */
/* What ends a running call early: a program polls its client through check
 * (0 nothing, 1 the client cancelled the running statement, 2 the session
 * ends), asked at most every few tenths of a second while a statement runs;
 * a call so ended fails with ORA-01013. Null: none. */
void OraSetInterruptCheck(int (*check)(void));

void OraSetLinkCheck(std::function<bool(const std::string &sid, const std::string &user)> check);

#endif
