// Test hooks of the Sybase layer; not for the agents.
#ifndef ZOR_CTTEST_H
#define ZOR_CTTEST_H

#include <string_view>

namespace ct {

// Makes the next dynamic prepare of the process fail with this server
// message instead of compiling its text.
void armPrepareFault(int number, int severity, std::string_view text);

}  // namespace ct

#endif
