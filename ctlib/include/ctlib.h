/* The Sybase client calls (connection, command and value libraries) over
 * the local database core.
 *
 * A server is the directory $SYBASE/data/<server>/ (server "SYBASE" when
 * none is named): login.db holds the logins' salted hashes, their default
 * databases and the server's settings, and never reaches client SQL; each
 * database is one SQLite file <name>.db beside it (master, model, tempdb,
 * sybsystemprocs and the databases made later).
 *
 * Every call returns CS_SUCCEED (1) when it did its work. A failing call
 * raises a client message (number = severity << 8 | number) through the
 * context's client-message callback before it returns; a failing statement
 * raises a server message through the server-message callback. Callbacks run
 * inside the call that met the condition. cs_convert reports by its result
 * only.
 *
 * Structures are plain memory owned by the caller; copies into them are
 * bounded by their sizes (CS_DATAFMT.name, message texts) and by the lengths
 * the caller gives (ct_bind maxlength).
 */
#ifndef ZOR_CTLIB_H
#define ZOR_CTLIB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t CS_INT;
typedef int32_t CS_RETCODE;
typedef int16_t CS_SMALLINT;
typedef uint8_t CS_TINYINT;
typedef uint8_t CS_BIT;
typedef char CS_CHAR;
typedef uint8_t CS_BYTE;
typedef float CS_REAL;
typedef double CS_FLOAT;
typedef void CS_VOID;
typedef int32_t CS_BOOL;

/* Return codes. */
#define CS_SUCCEED 1
#define CS_FAIL 0
#define CS_MEM_ERROR (-1)
#define CS_PENDING (-2)
#define CS_BUSY (-4)
#define CS_ROW_FAIL (-203)
#define CS_END_DATA (-204)
#define CS_END_RESULTS (-205)
#define CS_END_ITEM (-206)

/* Lengths and actions. */
#define CS_NULLTERM (-9)
#define CS_UNUSED (-99999)
#define CS_GET 33
#define CS_SET 34
#define CS_CLEAR 35

/* Version, callbacks, properties. */
#define CS_VERSION_100 112
#define CS_SERVERMSG_CB 2
#define CS_CLIENTMSG_CB 3
#define CS_USERNAME 9100
#define CS_PASSWORD 9101

/* Options. */
#define CS_OPT_TEXTSIZE 5002
#define CS_OPT_ROWCOUNT 5005
#define CS_OPT_DATEFORMAT 5007
#define CS_OPT_FMTMDY 1
#define CS_OPT_FMTDMY 2
#define CS_OPT_FMTYMD 3
#define CS_OPT_FMTYDM 4
#define CS_OPT_FMTMYD 5
#define CS_OPT_FMTDYM 6

/* Command kinds. */
#define CS_LANG_CMD 148
#define CS_RPC_CMD 149
#define CS_SEND_DATA_CMD 151
#define CS_COLUMN_DATA 193

/* Dynamic SQL. */
#define CS_PREPARE 717
#define CS_EXECUTE 718
#define CS_DESCRIBE_INPUT 720
#define CS_DESCRIBE_OUTPUT 721
#define CS_DEALLOC 711

/* Cursors. */
#define CS_CURSOR_DECLARE 700
#define CS_CURSOR_OPEN 701
#define CS_CURSOR_ROWS 703
#define CS_CURSOR_CLOSE 706
#define CS_CURSOR_DEALLOC 707
#define CS_FOR_UPDATE 1
#define CS_READ_ONLY 2

/* Result types. */
#define CS_ROW_RESULT 4040
#define CS_CURSOR_RESULT 4041
#define CS_PARAM_RESULT 4042
#define CS_STATUS_RESULT 4043
#define CS_CMD_DONE 4046
#define CS_CMD_SUCCEED 4047
#define CS_CMD_FAIL 4048
#define CS_DESCRIBE_RESULT 4051

/* Result information. */
#define CS_ROW_COUNT 800
#define CS_NUMDATA 803

/* Cancel. */
#define CS_CANCEL_CURRENT 6000
#define CS_CANCEL_ALL 6001

/* Formats. */
#define CS_FMT_UNUSED 0
#define CS_FMT_NULLTERM 1
#define CS_FMT_PADNULL 2
#define CS_FMT_PADBLANK 4

/* Status bits. */
#define CS_CANBENULL 0x20
#define CS_INPUTVALUE 0x100
#define CS_RETURN 0x400
#define CS_IDENTITY 0x8000

/* Client message severities (bits 8-15 of a client message's number). */
#define CS_SV_INFORM 0
#define CS_SV_API_FAIL 1
#define CS_SV_RETRY_FAIL 2
#define CS_SV_CONFIG_FAIL 3
#define CS_SV_COMM_FAIL 4
#define CS_SV_INTERNAL_FAIL 5
#define CS_SV_RESOURCE_FAIL 6
#define CS_SV_FATAL 7

/* Datatypes. */
#define CS_CHAR_TYPE 0
#define CS_BINARY_TYPE 1
#define CS_LONGCHAR_TYPE 2
#define CS_LONGBINARY_TYPE 3
#define CS_TEXT_TYPE 4
#define CS_IMAGE_TYPE 5
#define CS_TINYINT_TYPE 6
#define CS_SMALLINT_TYPE 7
#define CS_INT_TYPE 8
#define CS_REAL_TYPE 9
#define CS_FLOAT_TYPE 10
#define CS_BIT_TYPE 11
#define CS_DATETIME_TYPE 12
#define CS_DATETIME4_TYPE 13
#define CS_MONEY_TYPE 14
#define CS_MONEY4_TYPE 15
#define CS_NUMERIC_TYPE 16
#define CS_DECIMAL_TYPE 17
#define CS_VARCHAR_TYPE 18
#define CS_VARBINARY_TYPE 19
#define CS_LONG_TYPE 20
#define CS_SENSITIVITY_TYPE 21
#define CS_BOUNDARY_TYPE 22

#define CS_MAX_NAME 132
#define CS_MAX_MSG 1024
#define CS_MAX_NUMLEN 33

typedef struct CS_CONTEXT CS_CONTEXT;
typedef struct CS_CONNECTION CS_CONNECTION;
typedef struct CS_COMMAND CS_COMMAND;

/* A column or value description: 172 bytes. */
typedef struct CS_DATAFMT {
  CS_CHAR name[CS_MAX_NAME];
  CS_INT namelen;
  CS_INT datatype;
  CS_INT format;
  CS_INT maxlength;
  CS_INT scale;
  CS_INT precision;
  CS_INT status;
  CS_INT count;
  CS_INT usertype;
  CS_INT reserved;
} CS_DATAFMT;

typedef struct CS_CLIENTMSG {
  CS_INT severity;
  CS_INT msgnumber;
  CS_CHAR msgstring[CS_MAX_MSG];
  CS_INT msgstringlen;
  CS_INT osnumber;
  CS_CHAR osstring[CS_MAX_MSG];
  CS_INT osstringlen;
} CS_CLIENTMSG;

typedef struct CS_SERVERMSG {
  CS_INT msgnumber;
  CS_INT state;
  CS_INT severity;
  CS_CHAR text[CS_MAX_MSG];
  CS_INT textlen;
  CS_INT line;
} CS_SERVERMSG;

typedef struct CS_DATEREC {
  CS_INT dateyear;
  CS_INT datemonth; /* 0-based */
  CS_INT datedmonth;
  CS_INT datedyear;
  CS_INT datedweek;
  CS_INT datehour;
  CS_INT dateminute;
  CS_INT datesecond;
  CS_INT datemsecond;
} CS_DATEREC;

/* Exact numbers: precision, scale and the value as a sign byte followed by
 * the magnitude in base 256, most significant byte first. 35 bytes. */
typedef struct CS_NUMERIC {
  CS_BYTE precision;
  CS_BYTE scale;
  CS_BYTE array[CS_MAX_NUMLEN];
} CS_NUMERIC;
typedef CS_NUMERIC CS_DECIMAL;

/* Where a TEXT or IMAGE value lives: the value of a column of a row this
 * connection fetched (ct_data_info CS_GET), and the length of the value
 * that replaces it (CS_SET). name is "table.column"; textptr identifies the
 * row for this connection only. */
#define CS_OBJ_NAME 400
#define CS_TS_SIZE 8
#define CS_TP_SIZE 16
#define CS_IODATA 1600
typedef struct CS_IODESC {
  CS_INT iotype;
  CS_INT datatype;
  CS_VOID *locale;
  CS_INT usertype;
  CS_INT total_txtlen;
  CS_INT offset;
  CS_BOOL log_on_update;
  CS_CHAR name[CS_OBJ_NAME];
  CS_INT namelen;
  CS_BYTE timestamp[CS_TS_SIZE];
  CS_INT timestamplen;
  CS_BYTE textptr[CS_TP_SIZE];
  CS_INT textptrlen;
} CS_IODESC;

typedef CS_RETCODE (*CS_CLIENTMSG_FUNC)(CS_CONTEXT *, CS_CONNECTION *, CS_CLIENTMSG *);
typedef CS_RETCODE (*CS_SERVERMSG_FUNC)(CS_CONTEXT *, CS_CONNECTION *, CS_SERVERMSG *);

/* Session. */
CS_RETCODE cs_ctx_alloc(CS_INT version, CS_CONTEXT **ctx);
CS_RETCODE cs_ctx_drop(CS_CONTEXT *ctx);
CS_RETCODE ct_init(CS_CONTEXT *ctx, CS_INT version);
CS_RETCODE ct_exit(CS_CONTEXT *ctx, CS_INT option);
/* action CS_SET installs fn (a CS_CLIENTMSG_FUNC or CS_SERVERMSG_FUNC),
 * CS_GET stores the installed one through fn (a pointer to a function
 * pointer). con must be null. */
CS_RETCODE ct_callback(CS_CONTEXT *ctx, CS_CONNECTION *con, CS_INT action, CS_INT type,
                       CS_VOID *fn);
CS_RETCODE ct_con_alloc(CS_CONTEXT *ctx, CS_CONNECTION **con);
CS_RETCODE ct_con_drop(CS_CONNECTION *con);
CS_RETCODE ct_con_props(CS_CONNECTION *con, CS_INT action, CS_INT property, CS_VOID *buf,
                        CS_INT buflen, CS_INT *outlen);
CS_RETCODE ct_connect(CS_CONNECTION *con, CS_CHAR *server, CS_INT len);
CS_RETCODE ct_close(CS_CONNECTION *con, CS_INT option);
CS_RETCODE ct_options(CS_CONNECTION *con, CS_INT action, CS_INT option, CS_VOID *param,
                      CS_INT paramlen, CS_INT *outlen);

/* Commands and results. */
CS_RETCODE ct_cmd_alloc(CS_CONNECTION *con, CS_COMMAND **cmd);
CS_RETCODE ct_cmd_drop(CS_COMMAND *cmd);
CS_RETCODE ct_command(CS_COMMAND *cmd, CS_INT type, CS_VOID *buf, CS_INT buflen, CS_INT option);
CS_RETCODE ct_dynamic(CS_COMMAND *cmd, CS_INT type, CS_CHAR *id, CS_INT idlen, CS_CHAR *buf,
                      CS_INT buflen);
CS_RETCODE ct_send(CS_COMMAND *cmd);
CS_RETCODE ct_results(CS_COMMAND *cmd, CS_INT *result_type);
CS_RETCODE ct_res_info(CS_COMMAND *cmd, CS_INT type, CS_VOID *buf, CS_INT buflen, CS_INT *outlen);
CS_RETCODE ct_describe(CS_COMMAND *cmd, CS_INT item, CS_DATAFMT *fmt);
CS_RETCODE ct_bind(CS_COMMAND *cmd, CS_INT item, CS_DATAFMT *fmt, CS_VOID *buf, CS_INT *copied,
                   CS_SMALLINT *indicator);
CS_RETCODE ct_fetch(CS_COMMAND *cmd, CS_INT type, CS_INT offset, CS_INT option, CS_INT *rows);
/* con is unused (null); cmd names the command. */
CS_RETCODE ct_cancel(CS_CONNECTION *con, CS_COMMAND *cmd, CS_INT type);

/* Parameters, cursors, text and image. A parameter without a value (data
 * null, datalen CS_UNUSED) is a format only (cursor declare) or, with
 * indicator -1, a NULL. ct_get_data copies at most buflen bytes: CS_SUCCEED
 * while bytes remain after them, CS_END_ITEM with the last piece (CS_END_DATA
 * when it was the row's last column). */
CS_RETCODE ct_param(CS_COMMAND *cmd, CS_DATAFMT *fmt, CS_VOID *data, CS_INT datalen,
                    CS_SMALLINT indicator);
CS_RETCODE ct_cursor(CS_COMMAND *cmd, CS_INT type, CS_CHAR *name, CS_INT namelen, CS_CHAR *text,
                     CS_INT textlen, CS_INT option);
CS_RETCODE ct_get_data(CS_COMMAND *cmd, CS_INT item, CS_VOID *buf, CS_INT buflen, CS_INT *outlen);
CS_RETCODE ct_data_info(CS_COMMAND *cmd, CS_INT action, CS_INT item, CS_IODESC *iodesc);
CS_RETCODE ct_send_data(CS_COMMAND *cmd, CS_VOID *buf, CS_INT buflen);

/* Values. */
CS_RETCODE cs_convert(CS_CONTEXT *ctx, CS_DATAFMT *srcfmt, CS_VOID *src, CS_DATAFMT *dstfmt,
                      CS_VOID *dst, CS_INT *outlen);
CS_RETCODE cs_dt_crack(CS_CONTEXT *ctx, CS_INT type, CS_VOID *dateval, CS_DATEREC *rec);

#ifdef __cplusplus
}
#endif

#endif
