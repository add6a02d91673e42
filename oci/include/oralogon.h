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

#include <string>

/* The logon form of name; a null name gives "". */
std::string OraLogonName(const char *name);

#endif
