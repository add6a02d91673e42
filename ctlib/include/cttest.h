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

// Starts writing down every command call with its arguments (ct_command,
// ct_dynamic, ct_cursor, ct_param, ct_send, ct_results with the result
// type, ct_cancel, ct_get_data, ct_data_info, ct_send_data); stopCallLog
// ends it and returns the lines.
void startCallLog();
std::vector<std::string> stopCallLog();

}  // namespace ct

#endif
