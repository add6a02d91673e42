/* The Oracle Call Interface (version 7) calls, over the local database core.
 *
 * Every call returns 0 on success and non-zero on failure; the reason is then
 * the return code of the area passed (an Oracle error number). The warning
 * flag (bit 0 of the warning byte) is cleared by every call and set only by a
 * call that succeeds with a warning (a value cut at fetch).
 *
 * Data areas are plain memory owned by the caller: a logon area and a cursor
 * area are 64 bytes, a host area 256 bytes. The calls keep a reference to
 * their own state in the private bytes of an area, so an area may be moved or
 * copied between calls (a growing statement table), but two live copies of
 * one cursor stand for the same cursor.
 *
 * Database selection: the logon opens the database that ORACLE_SID names
 * under $ORACLE_HOME; it never creates one.
 */
#ifndef ZOR_OCI7_H
#define ZOR_OCI7_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Cursor data area; the logon data area has the same layout. */
typedef struct OraCda {
  int16_t v2_rc;      /*  0 */
  uint16_t ft;        /*  2: kind of the last statement parsed */
  uint32_t rpc;       /*  4: rows processed */
  uint16_t peo;       /*  8: parse error offset */
  uint8_t fc;         /* 10: code of the last call */
  uint8_t rcs1;       /* 11 */
  uint16_t rc;        /* 12: Oracle error number of the last call */
  uint8_t wrn;        /* 14: warning flags, bit 0 any warning, bit 1 a value cut */
  uint8_t rcs2;       /* 15 */
  int32_t rcs3;       /* 16 */
  uint32_t rcs4;      /* 20 */
  uint16_t rid_file;  /* 24: row id of the last row fetched: file */
  uint16_t rcs5;      /* 26 */
  uint32_t rid_block; /* 28: block */
  uint16_t rid_row;   /* 32: row */
  uint16_t rcs6;      /* 34 */
  uint32_t rcs7;      /* 36 */
  uint32_t ociref;    /* 40: private: the state this area stands for */
  uint32_t ocichk;    /* 44: private: check value of that reference */
  uint8_t rcs8[16];   /* 48 */
} OraCda;
typedef OraCda OraLda;

/* External types. */
#define ORA_EXT_VARCHAR2 1     /* VARCHAR2: text, length in the returned-length array */
#define ORA_EXT_NUMBER 2       /* Oracle's internal NUMBER bytes */
#define ORA_EXT_INTEGER 3      /* signed binary integer, 1, 2, 4 or 8 bytes */
#define ORA_EXT_FLOAT 4        /* binary floating point, 4 or 8 bytes */
#define ORA_EXT_STRING 5       /* NUL-terminated text */
#define ORA_EXT_DATE 12        /* 7-byte date */
#define ORA_EXT_VARRAW 15      /* VARRAW: the bytes, their length passed with them */
#define ORA_EXT_RAW 23         /* RAW */
#define ORA_EXT_UNSIGNED 68    /* unsigned binary integer */
#define ORA_EXT_LONGVARCHAR 94 /* LONG VARCHAR: 4-byte length, then the bytes */
#define ORA_EXT_LONGVARRAW 95  /* LONG VARRAW: 4-byte length, then the bytes */
#define ORA_EXT_CHAR 96        /* CHAR: fixed text, blank-padded, no terminator */
#define ORA_EXT_CHARZ 97       /* CHARZ: blank-padded text with a NUL */

/* Internal types reported by odescr: 1 VARCHAR2, 2 NUMBER (scale -127 for
 * FLOAT, precision then in bits), 8 LONG, 11 ROWID, 12 DATE, 23 RAW,
 * 24 LONG RAW, 96 CHAR, 106 MLSLABEL. */

/* Added to oparse's flags: compile the statement and report its errors,
 * but never run it, not even a DDL statement. */
#define ORA_PARSE_CHECK 0x1000

/* Session. */
int orlon(OraLda *lda, uint8_t *hda, const char *uid, int uidl, const char *pswd, int pswdl,
          int audit);
int ologof(OraLda *lda);
int ocon(OraLda *lda);
int ocof(OraLda *lda);
int ocom(OraLda *lda);
int orol(OraLda *lda);
/* Writes the text of error rcode ("ORA-nnnnn: ...", ending with a line end)
 * into buf, NUL-terminated and cut to bufsiz; returns its length. */
int oerhms(OraLda *lda, int16_t rcode, char *buf, int bufsiz);

/* Cursors. */
int oopen(OraCda *cursor, OraLda *lda, const char *dbn, int dbnl, int arsize, const char *uid,
          int uidl);
int oclose(OraCda *cursor);
int oparse(OraCda *cursor, const char *sqlstm, int32_t sqllen, int defflg, uint32_t lngflg);
int odescr(OraCda *cursor, int pos, int32_t *dbsize, int16_t *dbtype, char *cbuf, int32_t *cbufl,
           int32_t *dsize, int16_t *prec, int16_t *scale, int16_t *nullok);
int odefin(OraCda *cursor, int pos, uint8_t *buf, int bufl, int ftype, int scale, int16_t *indp,
           const char *fmt, int fmtl, int fmtt, uint16_t *rlen, uint16_t *rcode);
int obndrn(OraCda *cursor, int sqlvn, const uint8_t *progv, int progvl, int ftype, int scale,
           int16_t *indp, const char *fmt, int fmtl, int fmtt);
int oexec(OraCda *cursor);
int oexfet(OraCda *cursor, uint32_t nrows, int cancel, int exact);
int ofen(OraCda *cursor, int nrows);
int ofetch(OraCda *cursor);
int ocan(OraCda *cursor);
int oflng(OraCda *cursor, int pos, uint8_t *buf, int32_t bufl, int dtype, uint32_t *retl,
          int32_t offset);

#ifdef __cplusplus
}
#endif

#endif
