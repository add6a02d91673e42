/* The account under which the Informix agent's connect logs a user on.
 *
 * The agent logs the connecting user on as a UNIX account, and the layer's
 * sessions then run as that account (their user is the process's).  Access
 * control compares user names in that form, so a connect handler asks for
 * the access decision with the name this gives, never with the name as the
 * client sent it: a name that does not begin with a double quote is
 * lower-cased (ASCII letters only); a name of at least three characters
 * enclosed in double quotes loses them and keeps its case; any other name
 * stays as it is.
 */
#ifndef ZOR_IFXLOGON_H
#define ZOR_IFXLOGON_H

#include <string>

/* The account name of name; a null name gives "". */
std::string IfxLogonName(const char *name);

#endif
