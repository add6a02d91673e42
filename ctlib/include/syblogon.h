/* The user name under which the Sybase agent's connect logs a user on.
 *
 * Access control compares user names in that form, so a connect handler
 * asks for the access decision with the name this gives, never with the
 * name as the client sent it.  The agent lower-cases a name that does not
 * begin with a double quote (ASCII letters only) and hands it to
 * ct_con_props; a name in double quotes reaches ct_con_props with them,
 * which takes it without its quotes and with its case.  A name that only
 * begins with a double quote keeps it, as ct_con_props keeps it.
 */
#ifndef ZOR_SYBLOGON_H
#define ZOR_SYBLOGON_H

#include <string>
#include <string_view>

/* The logon form of name; a null name gives "". */
std::string SybLogonName(const char *name);

namespace ct {
/* The login name ct_con_props takes from the CS_USERNAME it is given. */
std::string loginOf(std::string_view user);
} // namespace ct

#endif
