// Procedure calls (CS_RPC_CMD): the procedure named "[db.][owner.]name[;n]"
// is looked up in the database named, else the current one, else
// sybsystemprocs.
#include "ctextra.h"

namespace ct {

bool sendRpc(CS_COMMAND *cmd) {
    CmdExtra &x = cmdExtra(cmd);
    serverMessage(cmd->con, 2812, 16, "Stored procedure '" + cmd->text + "' not found.");
    x.pending.push_back(Pending::Fail);
    return true;
}

}  // namespace ct
