-- The template table. Its history (a table and two triggers) comes from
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
