// A client of the agents' request protocol, on the message layer's client
// side: one call per request code, which sends the request in the layout
// the dispatcher reads and decodes the agent's answer into plain values.
// Used by the tests, the run command's client and the benchmarks.
//
// Every call is bounded: reads on the connection give up after the time
// set at Open, and a call that cannot send or receive its whole answer
// gives an answer with ok false (cserrno tells the layer's reason).  A
// decoded answer is checked whole: bytes left unread in a packet, or a
// packet that ends early, make it not ok.
#ifndef ZOR_QELCLIENT_H
#define ZOR_QELCLIENT_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "cslayer.h"

struct QclTriple {
  short component = 0;
  short odbcIndex = 0;
  int native = 0;
  bool operator==(const QclTriple &) const = default;
};

struct QclColumnFormat {
  short wireType = 0;
  short sqlType = 0;
  int precision = 0;
  short scale = 0;
  bool operator==(const QclColumnFormat &) const = default;
};

// One result column of answer 2005.
struct QclDescribeEntry {
  std::string name;
  std::string name2;
  std::string empty[3];
  int displaySize = 0;
  std::string typeName;
  short flags = 0;
};

// One value by its wire type (a row-block value, or a parameter value to
// send).  Integers of every width and bits in integer; reals in real;
// time, date and timestamp fields in the date fields; strings in bytes.
struct QclValue {
  int indicator = 1; // row blocks: 1 value, 0 NULL, 2 left out (read with 1009)
  short wireType = 0;
  int64_t integer = 0;
  double real = 0;
  short year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int fraction = 0;
  std::string bytes;

  // A printable form: "NULL", the number, the text, "YYYY-MM-DD" ...
  std::string Text() const;
};

using QclRow = std::vector<QclValue>;

// One parameter value of requests 1013 and 1024.
struct QclParam {
  int set = 1;
  short parameter = 1;
  short kind = 1; // read and not used by the agents
  short sqlType = 0;
  int precision = 0;
  short scale = 0;
  short dataFlag = 1; // 0 NULL, 1 a value, 2 a piece to append
  QclValue value;     // value.wireType is the record's value type
};

// Values of a parameter record, for short tables of cases.
QclParam QclText(short parameter, const std::string &text, short sqlType = 12, int set = 1);
QclParam QclInt(short parameter, int value, short sqlType = 4, int set = 1);
QclParam QclNull(short parameter, short wireType, short sqlType, int set = 1);

struct QclAnswer {
  bool ok = false; // received and decoded whole
  short code = 0;
  int handle = 0; // statement answers
  std::vector<QclTriple> errors;
  QclTriple triple() const { return errors.empty() ? QclTriple{} : errors.back(); }

  int statement = 0;      // 2000
  short rowLimitMode = 0; // 2004
  int rowLimitValue = 0, rowLimitMax = 0;
  std::vector<QclDescribeEntry> describe; // 2005
  std::string text;                       // 2007, 2029, 2034; kind 0 of 2011, 2023
  short resultSet = 0, markers = 0;       // 2014, 2024
  int set = 0;                            // 2008, 2024, 2032 flag 3
  std::vector<int> rowCounts;             // 2008, 2024
  std::vector<QclColumnFormat> columns;   // 2008, 2014, 2024, 2032 flag 3
  short kind = -1;                        // 2011, 2022, 2023: 0 text, 2 Int2, 3 Int4
  int value = 0;                          // 2011, 2022, 2023 numbers
  short flag = 0;                         // 2032
  std::vector<QclRow> rows;               // 2010 (all packets)
  int endState = 0;                       // 2010: 1 more rows may follow
  std::vector<short> packetCodes;         // 2010: 2010, 2025, ...
  std::vector<int> packetValues;          // 2010: value count per packet
  int pieceState = 0;                     // 2009: -1 more, -2 last
  std::string piece;                      // 2009 bytes; code 0: its 12 bytes
  std::vector<unsigned char> map;         // 2035
};

class QelClient {
public:
  QelClient() = default;
  ~QelClient();
  QelClient(const QelClient &) = delete;
  QelClient &operator=(const QelClient &) = delete;

  // Connects (handshake included) to host and port; every later read
  // waits at most timeoutSeconds.  False with cserrno on failure.
  bool Open(const std::string &host, int port, int timeoutSeconds = 60);
  // Ends the session as a client does (the stop unit) and closes.
  void Close();
  CSHandle handle() const { return handle_; }

  QclAnswer AllocStmt(int clientHandle);  // 1000
  QclAnswer BindCol(int s, short column); // 1001
  QclAnswer Cancel(int s);                // 1002
  QclAnswer Columns(int s, const std::string &qualifier, const std::string &owner,
                    const std::string &table, const std::string &column); // 1003
  QclAnswer Connect(short version, const std::string &database, const std::string &user,
                    const std::string &password, const std::string &server = "",
                    const std::string &product = "");                   // 1004
  QclAnswer DescribeCol(int s);                                         // 1005
  QclAnswer Disconnect();                                               // 1006
  QclAnswer Error(int s, short component, short odbcIndex, int native); // 1007
  QclAnswer Execute(int s);                                             // 1008
  QclAnswer FetchCol(int s, short column, int maxBytes);                // 1009
  // 1010 with the column formats of statement s's last 2014 or 2024, or
  // the ones given.
  QclAnswer FetchLine(int s);
  QclAnswer FetchLine(int s, const std::vector<QclColumnFormat> &columns);
  // 1010 with statement s's formats, decoded into answer (everything in it
  // replaced); the rows' storage is kept from call to call, so a loop over
  // a long result allocates only when a row outgrows its room.  Returns
  // answer.ok.
  bool FetchLineInto(int s, QclAnswer &answer);
  QclAnswer GetInfo(short type);                                              // 1011
  QclAnswer GetTypeInfo(int s, short sqlType);                                // 1012
  QclAnswer BindParam(int s, int nsets, const std::vector<QclParam> &values); // 1013
  QclAnswer Prepare(int s, const std::string &text);                          // 1014
  QclAnswer SetStmtOption(int s, short option, int value);                    // 1015
  QclAnswer SpecialColumns(int s, short kind, const std::string &qualifier,
                           const std::string &owner, const std::string &table, short scope,
                           short nullable); // 1016
  QclAnswer Statistics(int s, const std::string &qualifier, const std::string &owner,
                       const std::string &table, short unique, short accuracy); // 1017
  QclAnswer Tables(int s, const std::string &qualifier, const std::string &owner,
                   const std::string &table, const std::string &types); // 1018
  QclAnswer Transact(short operation);                                  // 1019
  QclAnswer FreeStmt(int s, short option);                              // 1020
  QclAnswer SetConnectOption(short option, int value);                  // 1021
  QclAnswer SetConnectOption(short option, const std::string &text);    // 1021, 109
  QclAnswer GetStmtOption(int s, short option);                         // 1022
  QclAnswer GetConnectOption(short option);                             // 1023
  QclAnswer ExecDirect(int s, const std::string &text, int nsets = 0,
                       const std::vector<QclParam> &values = {}); // 1024
  QclAnswer ForeignKeys(int s, const std::string &pkQualifier, const std::string &pkOwner,
                        const std::string &pkTable, const std::string &fkQualifier,
                        const std::string &fkOwner, const std::string &fkTable); // 1027
  QclAnswer PrimaryKeys(int s, const std::string &qualifier, const std::string &owner,
                        const std::string &table); // 1028
  QclAnswer NativeSql(const std::string &text);    // 1029
  QclAnswer Procedures(int s, const std::string &qualifier, const std::string &owner,
                       const std::string &procedure); // 1030
  QclAnswer ProcedureColumns(int s, const std::string &qualifier, const std::string &owner,
                             const std::string &procedure, const std::string &column); // 1031
  QclAnswer MoreResults(int s);                                                        // 1032
  QclAnswer SetCursorName(int s, const std::string &name);                             // 1033
  QclAnswer GetCursorName(int s);                                                      // 1034
  QclAnswer Capability();                                                              // 1035

  // Any payload as a request, and its answer (for codes outside the table
  // and requests cut short).
  QclAnswer Raw(const std::string &payload);
  // Sends a payload and expects no answer within waitMs: true when none
  // came (an option the agent does not serve).
  bool NoAnswer(const std::string &payload, int waitMs);
  // Requests sent together in one write without waiting for the answers
  // in between, then their answers read in the order sent: the agent
  // serves a request it has already read without a wait.  Each request is
  // the payload of a call above (QclBindParamRequest, QclExecuteRequest,
  // Raw's payloads), one that has an answer without rows.  answers gets
  // one answer per request; those after one that is not ok are left not
  // ok and unread.
  void Pipeline(const std::vector<std::string> &requests, std::vector<QclAnswer> &answers);
  // Pipeline in two halves, for a client that acts between two answers:
  // the requests sent in one write (false when they could not be), then
  // the next answer read (answer.ok false when none came whole in time).
  bool SendTogether(const std::vector<std::string> &requests);
  void ReceiveNext(QclAnswer &answer);

  // The column formats the client keeps for statement s.
  const std::vector<QclColumnFormat> &ColumnsOf(int s) { return formats_[s]; }

private:
  QclAnswer Send(const std::string &payload, const std::vector<QclColumnFormat> *columns = nullptr);
  // Sends payload and decodes its answer into a, whose rows keep their
  // storage.
  void Exchange(const std::string &payload, const std::vector<QclColumnFormat> *columns,
                QclAnswer &a);
  // Exchange into an answer that holds nothing yet.
  void Transact(const std::string &payload, const std::vector<QclColumnFormat> *columns,
                QclAnswer &a);
  void Receive(const std::vector<QclColumnFormat> *columns, QclAnswer &a);
  QclRow &NextRow(std::vector<QclRow> &rows, size_t used);
  void Remember(int s, const QclAnswer &answer);

  CSHandle handle_ = 0;
  int timeoutMs_ = 60000;
  std::map<int, std::vector<QclColumnFormat>> formats_;
  std::vector<QclRow> spare_; // rows kept for reuse by FetchLineInto
};

// Request payload writers, for tests that send a request by hand.
std::string QclInt2(int value);
std::string QclInt4(int value);
std::string QclNts(const std::string &text);
// The payloads of BindParam (1013) and Execute (1008), for Pipeline.
std::string QclBindParamRequest(int s, int nsets, const std::vector<QclParam> &values);
std::string QclExecuteRequest(int s);

#endif
