// The Sybase back end's own SQL: the one routine through which the agent
// runs its fixed texts (QelExecute), the change of the current database
// with its probe of dynamic SQL (QelUse), the "select into" option
// (QelNoLog), the test of a database name (QelIsGoodQualifier), the list of
// the server's databases (QelGetDatabaseList), and the session's date order
// for the dialect's date texts.
//
// Every routine works on a command of its own on Connection, apart from the
// client's statements, and learns of errors through the callbacks only.
// Names reach the texts as the callers checked them (SybGoodName); a name
// inside a literal has its quotes doubled.
#include <string>

#include "backend.h"
#include "dbcore.h"

namespace {

// ct_command and ct_send on a fresh command: the command, or null with the
// failing call's return code in rc (the command dropped).
CS_COMMAND *LanguageCommand(const std::string &text, CS_RETCODE &rc) {
  CS_COMMAND *cmd = nullptr;
  rc = ct_cmd_alloc(Connection, &cmd);
  if (rc != CS_SUCCEED) return nullptr;
  rc = ct_command(cmd, CS_LANG_CMD, const_cast<char *>(text.c_str()), CS_NULLTERM, CS_UNUSED);
  if (rc == CS_SUCCEED) rc = ct_send(cmd);
  if (rc != CS_SUCCEED) {
    ct_cmd_drop(cmd);
    return nullptr;
  }
  return cmd;
}

// The "use" text of a database.
std::string UseText(const std::string &name) { return "use " + name + "\n"; }

// Room of the text output: a name of 30 characters and its terminator.
constexpr int TextOutRoom = 31;

} // namespace

int QelExecute(const std::string &text, int *intOut, short *shortOut, std::string *textOut) {
  if (intOut != nullptr) *intOut = 0;
  if (shortOut != nullptr) *shortOut = 0;
  if (textOut != nullptr) textOut->clear();
  CS_RETCODE rc;
  CS_COMMAND *cmd = LanguageCommand(text, rc);
  if (cmd == nullptr) return rc;

  int ok = 1;
  CS_INT type = 0;
  while (ok == 1) {
    rc = ct_results(cmd, &type);
    if (rc != CS_SUCCEED) break;
    switch (type) {
    case CS_ROW_RESULT: {
      CS_INT intValue = 0;
      CS_SMALLINT shortValue = 0;
      char textValue[TextOutRoom] = {};
      CS_INT copied[3] = {};
      CS_SMALLINT indicator[3] = {};
      CS_INT item = 0;
      auto bind = [&](int which, CS_INT datatype, CS_INT format, CS_INT maxlength, void *buffer) {
        CS_DATAFMT fmt{};
        fmt.datatype = datatype;
        fmt.format = format;
        fmt.maxlength = maxlength;
        fmt.count = 1;
        ct_bind(cmd, ++item, &fmt, buffer, &copied[which], &indicator[which]);
      };
      if (intOut != nullptr) bind(0, CS_INT_TYPE, CS_FMT_UNUSED, sizeof intValue, &intValue);
      if (shortOut != nullptr)
        bind(1, CS_SMALLINT_TYPE, CS_FMT_UNUSED, sizeof shortValue, &shortValue);
      if (textOut != nullptr) bind(2, CS_CHAR_TYPE, CS_FMT_NULLTERM, TextOutRoom, textValue);
      if (item > 0) {
        CS_INT rows = 0;
        ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, &rows);
        if (intOut != nullptr) *intOut = indicator[0] == -1 ? 0 : intValue;
        if (shortOut != nullptr) *shortOut = indicator[1] == -1 ? 0 : shortValue;
        if (textOut != nullptr) {
          textValue[TextOutRoom - 1] = '\0';
          *textOut = indicator[2] == -1 ? std::string() : std::string(textValue);
        }
      }
      if (ct_cancel(nullptr, cmd, CS_CANCEL_CURRENT) != CS_SUCCEED) ok = 0;
      break;
    }
    case CS_STATUS_RESULT:
      if (ct_cancel(nullptr, cmd, CS_CANCEL_CURRENT) != CS_SUCCEED) ok = 0;
      break;
    case CS_CMD_DONE:
    case CS_CMD_SUCCEED: break;
    default: ok = 0; break;
    }
  }
  if (ok == 0) rc = ct_cancel(nullptr, cmd, CS_CANCEL_ALL);
  if (rc == CS_END_RESULTS) {
    if (ct_cmd_drop(cmd) != CS_SUCCEED) ok = 0;
  } else {
    ct_cmd_drop(cmd);
    ok = 0;
  }
  return ok;
}

int QelUse(const std::string &name, bool allowNulls, bool quiet) {
  if (allowNulls) {
    SybErrorMark saved = SybErrorsAside();
    QelExecute("use master");
    QelExecute("sp_dboption " + name + ", \"allow nulls by default\", true");
    SybDropErrors(std::move(saved));
  }
  SybErrorMark saved;
  if (quiet) saved = SybErrorsAside();
  int used = QelExecute(UseText(name));
  if (quiet) SybDropErrors(std::move(saved));
  if (used != 1) {
    if (quiet) return QelExecute(UseText(name));
    if (allowNulls && !CurQualif.empty()) {
      // "use master" went before: back to the database of the session.
      SybErrorMark aside = SybErrorsAside();
      QelExecute(UseText(CurQualif));
      SybDropErrors(std::move(aside));
    }
    return used;
  }

  // Dynamic SQL must work in the new database.
  saved = SybErrorsAside();
  QelErrorIsSet = 0;
  CS_COMMAND *cmd = nullptr;
  if (ct_cmd_alloc(Connection, &cmd) == CS_SUCCEED) {
    CS_INT type = 0;
    char id[] = "TEST";
    char probe[] = "select 5";
    if (ct_dynamic(cmd, CS_PREPARE, id, CS_NULLTERM, probe, CS_NULLTERM) == CS_SUCCEED &&
        ct_send(cmd) == CS_SUCCEED) {
      while (ct_results(cmd, &type) == CS_SUCCEED) {
      }
      if (!QelErrorIsSet &&
          ct_dynamic(cmd, CS_DEALLOC, id, CS_NULLTERM, nullptr, CS_UNUSED) == CS_SUCCEED &&
          ct_send(cmd) == CS_SUCCEED) {
        while (ct_results(cmd, &type) == CS_SUCCEED) {
        }
      }
    }
    ct_cmd_drop(cmd);
  }
  StoredMessage refused;
  const bool probeRefused = QelGetError(6, nullptr, &refused, saved.since);
  if (allowNulls) QelExecute("checkpoint");
  if (probeRefused && !CurQualif.empty()) QelExecute(UseText(CurQualif));
  SybDropErrors(std::move(saved));
  if (!probeRefused) return 1;

  QelErrorIsSet = 1;
  QelSetError(QEL_DBMS_ERROR, QEL_S1000, 6);
  static const char Connect[] = "CONNECT DATABASE";
  constexpr size_t ConnectLength = sizeof Connect - 1;
  if (refused.text.size() < ConnectLength)
    refused.text = Connect;
  else
    refused.text.replace(0, ConnectLength, Connect);
  message.push_front(std::move(refused));
  while (message.size() > SybMessagesKept) message.pop_back();
  return 0;
}

void QelNoLog(int on) {
  SybErrorMark saved = SybErrorsAside();
  QelExecute("use master");
  QelExecute("sp_dboption " + CurQualif + ", \"select into\", " + (on ? "true" : "false"));
  QelUse(CurQualif, false, false);
  QelExecute("checkpoint");
  SybDropErrors(std::move(saved));
}

int QelIsGoodQualifier(const std::string &name) {
  if (name.empty()) return 1;
  int count = 0;
  if (QelExecute("SELECT count(*) FROM master..sysdatabases WHERE name = " +
                     dbc::quoteLiteral(name),
                 &count) != 1)
    return 0;
  return count;
}

const char *QelGetDatabaseList() {
  static std::string DatabaseList;
  DatabaseList.clear();
  if (Context == nullptr || Connection == nullptr) return DatabaseList.c_str();
  CS_COMMAND *cmd = nullptr;
  if (ct_cmd_alloc(Connection, &cmd) != CS_SUCCEED) return DatabaseList.c_str();
  if (QelErrorIsSet) {
    ct_cmd_drop(cmd);
    return DatabaseList.c_str();
  }
  char text[] = "SELECT name FROM master..sysdatabases WHERE name!='model'";
  if (ct_command(cmd, CS_LANG_CMD, text, CS_NULLTERM, CS_UNUSED) != CS_SUCCEED ||
      ct_send(cmd) != CS_SUCCEED || QelErrorIsSet) {
    ct_cmd_drop(cmd);
    return DatabaseList.c_str();
  }
  CS_RETCODE rc;
  CS_INT type = 0;
  bool first = true;
  while ((rc = ct_results(cmd, &type)) == CS_SUCCEED && !QelErrorIsSet) {
    if (type != CS_ROW_RESULT) continue;
    char name[80] = {};
    CS_INT copied = 0;
    CS_SMALLINT indicator = 0;
    CS_DATAFMT fmt{};
    fmt.datatype = CS_CHAR_TYPE;
    fmt.format = CS_FMT_NULLTERM;
    fmt.maxlength = sizeof name;
    fmt.count = 1;
    if (ct_bind(cmd, 1, &fmt, name, &copied, &indicator) != CS_SUCCEED || QelErrorIsSet) {
      ct_cancel(nullptr, cmd, CS_CANCEL_CURRENT);
      ct_cmd_drop(cmd);
      return DatabaseList.c_str();
    }
    CS_RETCODE fetched;
    CS_INT rows = 0;
    while ((fetched = ct_fetch(cmd, CS_UNUSED, CS_UNUSED, CS_UNUSED, &rows)) == CS_SUCCEED ||
           fetched == CS_ROW_FAIL) {
      if (fetched != CS_SUCCEED) continue;
      name[sizeof name - 1] = '\0';
      if (!first) DatabaseList += ',';
      DatabaseList += name;
      first = false;
    }
  }
  ct_cmd_drop(cmd);
  if (rc != CS_END_RESULTS || QelErrorIsSet) return "";
  return DatabaseList.c_str();
}

int SybSessionDateFormat() {
  CS_INT order = 0;
  CS_INT length = 0;
  if (Connection == nullptr ||
      ct_options(Connection, CS_GET, CS_OPT_DATEFORMAT, &order, CS_UNUSED, &length) != CS_SUCCEED)
    return 0;
  return order;
}
