-- The template table and the counters. The template history (a table and its triggers) comes from
-- smart_production_upgrade.sql, which the sandbox runs after this file.
CREATE DATABASE IF NOT EXISTS smart_production CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE TABLE IF NOT EXISTS smart_production.print_template (
  pt_id      INT NOT NULL AUTO_INCREMENT,
  pt_group   VARCHAR(100) NOT NULL DEFAULT '',
  pt_name    VARCHAR(200) NOT NULL,
  pt_type    VARCHAR(20) NOT NULL DEFAULT '',
  pt_ext     VARCHAR(20) NOT NULL DEFAULT '',
  pt_content LONGBLOB NULL,
  apply_to   MEDIUMTEXT NULL,
  is_visible TINYINT(1) NOT NULL DEFAULT 0,
  is_fixed   TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (pt_id),
  UNIQUE KEY uk_pt_name (pt_name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Counters that never repeat (carton numbers and the like): the next number of each counter, or
-- of each counter and batch item. Numbers are taken by raising pc_next inside the transaction
-- that records the job, so a committed number is never issued again. Names and batch items
-- compare by their characters, letter case included ("k1" is another counter than "K1").
CREATE TABLE IF NOT EXISTS smart_production.print_counter (
  pc_name  VARCHAR(100) COLLATE utf8mb4_bin NOT NULL,
  pc_scope VARCHAR(100) COLLATE utf8mb4_bin NOT NULL DEFAULT ''
           COMMENT 'empty, or the batch item (batch@twist) of a per-batch counter',
  pc_next  BIGINT NOT NULL DEFAULT 1 COMMENT 'the next number to issue',
  PRIMARY KEY (pc_name, pc_scope)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
