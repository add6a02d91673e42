// The test schema of the Oracle catalog tests, as the statements that build
// it: two users on the database PROD with tables of every Oracle type, a
// view, a synonym, comments, indexes, primary and foreign keys and the
// dictionary rows of procedures; and the database OTHER, reached from PROD
// by the link REMOTE.  Shared by the dictionary tests and the tests of the
// call layer, which build it through the Oracle calls.
#ifndef ZOR_TESTS_ORADICT_SCHEMA_H
#define ZOR_TESTS_ORADICT_SCHEMA_H

#include <gtest/gtest.h>

#include <string>

namespace schema {

// Run as SYSTEM (password "manager") on PROD.
inline const char *const kAdmin[] = {
    "CREATE USER scott IDENTIFIED BY tiger",
    "CREATE USER blake IDENTIFIED BY panther",
    "CREATE PUBLIC DATABASE LINK remote CONNECT TO scott IDENTIFIED BY tiger USING 'other'",
    "CREATE PUBLIC DATABASE LINK nowhere CONNECT TO scott IDENTIFIED BY tiger USING 'no/such'",
    "CREATE PUBLIC DATABASE LINK evil CONNECT TO scott IDENTIFIED BY tiger USING '../prod'",
};

// Run as SYSTEM after kAdmin: a package with an overloaded procedure and a
// function, and a stand-alone procedure, as the compiler would leave them.
inline const char *const kProcedureRows[] = {
    "INSERT INTO sys.obj$ VALUES (9001, (SELECT user# FROM sys.user$ WHERE name = 'SCOTT'), "
    "'PAYROLL', 1, 9, NULL, NULL, 1, NULL)",
    "INSERT INTO sys.procedure$ VALUES (9001, NULL, 0, 0)",
    "INSERT INTO sys.argument$ VALUES (9001, 'RAISE', 1, 1, 1, 0, 'EMPNO', 2, NULL, 0, 22, 4, 0, "
    "10, NULL)",
    "INSERT INTO sys.argument$ VALUES (9001, 'RAISE', 1, 2, 2, 0, 'PCT', 2, NULL, 2, 22, NULL, "
    "NULL, 10, NULL)",
    "INSERT INTO sys.argument$ VALUES (9001, 'RAISE', 2, 1, 1, 0, 'ENAME', 1, NULL, 1, 10, NULL, "
    "NULL, NULL, NULL)",
    "INSERT INTO sys.argument$ VALUES (9001, 'TOTAL', 0, 0, 1, 0, NULL, 2, NULL, 1, 22, NULL, "
    "NULL, 10, NULL)",
    "INSERT INTO sys.argument$ VALUES (9001, 'TOTAL', 0, 1, 2, 0, 'DEPTNO', 2, NULL, NULL, 22, 2, "
    "0, 10, NULL)",
    "INSERT INTO sys.obj$ VALUES (9002, (SELECT user# FROM sys.user$ WHERE name = 'SCOTT'), "
    "'FIRE', 1, 7, NULL, NULL, 1, NULL)",
    "INSERT INTO sys.com$ VALUES (9002, NULL, 'Ends a contract')",
    "INSERT INTO sys.argument$ VALUES (9002, NULL, 0, 1, 1, 0, 'EMPNO', 2, NULL, 0, 22, 4, 0, 10, "
    "NULL)",
};

// Run as BLAKE: a table named like one of SCOTT's.
inline const char *const kBlake[] = {
    "CREATE TABLE emp (id NUMBER)",
    "CREATE TABLE bonus (ename VARCHAR2(10), amount NUMBER(6,2))",
    "INSERT INTO bonus VALUES ('KING', 100)",
};

// Run as SCOTT.
inline const char *const kScott[] = {
    "CREATE TABLE dept (deptno NUMBER(2) CONSTRAINT pk_dept PRIMARY KEY, dname VARCHAR2(14), "
    "loc CHAR(13))",
    "CREATE TABLE emp (empno NUMBER(4) NOT NULL, ename VARCHAR2(10), job CHAR(9), mgr NUMBER(4), "
    "hiredate DATE, sal NUMBER(7,2), comm FLOAT(49), deptno NUMBER(2), notes LONG, "
    "photo LONG RAW, code RAW(8), rid ROWID, ratio FLOAT, label MLSLABEL, "
    "CONSTRAINT pk_emp PRIMARY KEY (empno), "
    "CONSTRAINT fk_deptno FOREIGN KEY (deptno) REFERENCES dept (deptno))",
    "CREATE UNIQUE INDEX emp_ename ON emp (ename)",
    "CREATE INDEX emp_job ON emp (job, mgr)",
    "CREATE VIEW emp_v AS SELECT empno, ename FROM emp",
    "CREATE SYNONYM employees FOR emp",
    "COMMENT ON TABLE emp IS 'Employees'",
    "COMMENT ON COLUMN emp.sal IS 'Monthly salary'",
    "INSERT INTO dept VALUES (10, 'ACCOUNTING', 'NEW YORK')",
    "INSERT INTO dept VALUES (20, 'RESEARCH', 'DALLAS')",
    "INSERT INTO dept VALUES (30, 'SALES', 'CHICAGO')",
    "INSERT INTO emp (empno, ename, job, mgr, hiredate, sal, deptno) VALUES "
    "(7839, 'KING', 'PRESIDENT', NULL, To_Date('1981-11-17', 'YYYY-MM-DD'), 5000, 10)",
    "INSERT INTO emp (empno, ename, job, mgr, hiredate, sal, deptno) VALUES "
    "(7566, 'JONES', 'MANAGER', 7839, To_Date('02-APR-81'), 2975, 20)",
    "INSERT INTO emp (empno, ename, job, mgr, sal, comm, deptno) VALUES "
    "(7499, 'ALLEN', 'SALESMAN', 7566, 1600, 300, 30)",
};

// Run as SCOTT (password "tiger") on OTHER.
inline const char *const kRemote[] = {
    ("CREATE TABLE salgrade (grade NUMBER CONSTRAINT pk_grade PRIMARY KEY, losal NUMBER, hisal "
     "NUMBER)"),
    "CREATE TABLE emp_grade (empno NUMBER, grade NUMBER CONSTRAINT fk_grade REFERENCES salgrade)",
    "INSERT INTO salgrade VALUES (1, 700, 1200)",
    "INSERT INTO salgrade VALUES (2, 1201, 1400)",
    "COMMENT ON TABLE salgrade IS 'Grades'",
};

// Builds PROD's part through c, a connection with Logon(user, password)
// and Run(sql, rows, message) that give 0 or an Oracle error: kAdmin and
// kProcedureRows as SYSTEM, kBlake as BLAKE, kScott as SCOTT, who stays
// logged on.
template <class Conn> void BuildProd(Conn &c) {
  ASSERT_EQ(c.Logon("system", "manager"), 0);
  for (const char *sql : kAdmin) ASSERT_EQ(c.Run(sql), 0) << sql;
  for (const char *sql : kProcedureRows) ASSERT_EQ(c.Run(sql), 0) << sql;
  ASSERT_EQ(c.Logon("blake", "panther"), 0);
  for (const char *sql : kBlake) ASSERT_EQ(c.Run(sql), 0) << sql;
  ASSERT_EQ(c.Logon("scott", "tiger"), 0);
  for (const char *sql : kScott) {
    std::string m;
    ASSERT_EQ(c.Run(sql, nullptr, &m), 0) << sql << "\n" << m;
  }
}

} // namespace schema

#endif
