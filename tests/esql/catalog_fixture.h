// The catalog fixture: a database made only through the layer by an
// Informix DDL script, and a reader of whole results. Shared by the
// layer's catalog tests and the agent's.
#ifndef ZOR_CATALOG_FIXTURE_H
#define ZOR_CATALOG_FIXTURE_H

#include "esqlfixture.h"

#include <string>
#include <vector>

// Two owners (one mixed case), a SERIAL primary key, a two-column key,
// foreign keys with rules R and C, the column types the catalog encodes,
// two unique indexes (first column nullable, NOT NULL), a DESC index, a
// CLUSTER index, a table without keys, a view over a join, a synonym
// chain, and two procedures (DOCUMENT; REFERENCES TEXT and LIKE).
inline const char *const CatalogScript[] = {
    "CREATE TABLE customer (customer_num SERIAL NOT NULL, fname CHAR(15), lname CHAR(15) NOT NULL, "
    "balance DECIMAL(16), credit MONEY(8,2), call_time DATETIME HOUR TO SECOND, notes "
    "VARCHAR(200,10), "
    "photo BYTE, resume TEXT, PRIMARY KEY (customer_num))",
    "CREATE TABLE \"Mixed\".orders (order_num INTEGER NOT NULL, line_no SMALLINT NOT NULL, "
    "customer_num INTEGER, "
    "PRIMARY KEY (order_num, line_no), FOREIGN KEY (customer_num) REFERENCES customer "
    "(customer_num))",
    "CREATE TABLE items (item_num INTEGER, order_num INTEGER NOT NULL, line_no SMALLINT NOT NULL, "
    "FOREIGN KEY (order_num, line_no) REFERENCES orders (order_num, line_no) ON DELETE CASCADE)",
    "CREATE UNIQUE INDEX ix_fname ON customer (fname)",
    "CREATE UNIQUE INDEX ix_lname ON customer (lname)",
    "CREATE INDEX ix_desc ON items (item_num DESC, order_num)",
    "CREATE CLUSTER INDEX ix_cl ON items (line_no)",
    "CREATE TABLE loose (a INTEGER, b FLOAT)",
    "CREATE VIEW custorders AS SELECT c.customer_num, c.lname, o.order_num FROM customer c, orders "
    "o "
    "WHERE c.customer_num = o.customer_num",
    "CREATE SYNONYM cust FOR customer",
    "CREATE SYNONYM cust2 FOR cust",
    "CREATE PROCEDURE proc_doc(n INTEGER) RETURNING INTEGER; RETURN n + 1; END PROCEDURE DOCUMENT "
    "'Adds one'",
    "CREATE PROCEDURE proc_ref(t REFERENCES TEXT, n LIKE customer.lname) DELETE FROM loose WHERE 1 "
    "= 0; "
    "END PROCEDURE",
};

class CatalogTest : public EsqlTest {
protected:
  void fixture(const char *name = "stores", bool ansi = false, bool logging = true) {
    use(name, logging, ansi);
    for (const char *sql : CatalogScript) run(sql);
    if (ansi) esql::commit_work();
  }
};

#endif
