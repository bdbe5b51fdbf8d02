-- Brings an existing smart_production.print_template up to smart_production.sql. Safe to run
-- again; programs that read or write the table see no difference.
-- apply_to: TEXT holds 65,535 bytes (about 4,500 batch items); MEDIUMTEXT holds 16 MiB.
ALTER TABLE smart_production.print_template MODIFY apply_to MEDIUMTEXT NULL;
