// Test hooks of the Sybase layer; not for the agents.
#ifndef ZOR_CTTEST_H
#define ZOR_CTTEST_H

#include <string>
#include <string_view>
#include <vector>

namespace ct {

// Makes the next dynamic prepare of the process fail with this server
// message instead of compiling its text.
void armPrepareFault(int number, int severity, std::string_view text);

// Starts writing down every command call with its arguments, one line
// each ("ct_dynamic(717, Zor0, select 1)"): the calls on commands, their
// results and values, and ct_options; stopCallLog ends it and returns the
// lines.
void startCallLog();
std::vector<std::string> stopCallLog();

// Makes the nth next call named call ("ct_send", "ct_describe", ...) of the
// process fail: it raises the client message number with text and returns
// CS_FAIL, doing nothing else. disarmCallFault forgets an armed fault.
void armCallFault(std::string_view call, int nth, int number, std::string_view text);
void disarmCallFault();

} // namespace ct

#endif
