-- The template table, the counters and the print journal. The template history (a table and its
-- triggers) comes from smart_production_upgrade.sql, which the sandbox runs after this file.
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

-- The print journal: every label sent to a printer, with the template text it was made from and
-- every value it carried. Rows are only ever added: a label's status is its latest status row.
CREATE TABLE IF NOT EXISTS smart_production.print_job (
  pj_id               BIGINT NOT NULL AUTO_INCREMENT,
  pj_time             DATETIME(3) NOT NULL COMMENT 'UTC',
  pj_station          VARCHAR(255) NULL COMMENT 'host name of the printing computer',
  pj_os_user          VARCHAR(255) NULL COMMENT 'operating-system user (claimed by the client)',
  pj_db_user          VARCHAR(255) NULL COMMENT 'CURRENT_USER() taken by the server',
  pj_source           VARCHAR(16) NULL COMMENT 'command, service or viewer',
  pj_template_id      INT NULL,
  pj_template_name    VARCHAR(255) NULL,
  pj_template_md5     CHAR(32) NULL COMMENT 'MD5 of the template text printed',
  pj_template_version INT NULL COMMENT 'changes the template had seen: its history rows then',
  pj_batch            VARCHAR(100) NULL COMMENT 'batch item that chose the template',
  pj_profile          VARCHAR(255) NULL,
  pj_address          VARCHAR(255) NULL,
  pj_reprint_of       BIGINT NULL,
  pj_resume_of        BIGINT NULL,
  PRIMARY KEY (pj_id),
  KEY k_pj_time (pj_time),
  KEY k_pj_batch (pj_batch, pj_time),
  KEY k_pj_template (pj_template_id, pj_time),
  KEY k_pj_reprint_of (pj_reprint_of),
  -- A job is resumed once: what a resume leaves undone is resumed from the resume, so two
  -- resumes (also on two nodes of a cluster) can never print the same label.
  UNIQUE KEY uk_pj_resume_of (pj_resume_of)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS smart_production.print_label (
  pl_job              BIGINT NOT NULL,
  pl_index            INT NOT NULL COMMENT '0-based position in the job',
  pl_values           LONGTEXT NOT NULL COMMENT 'JSON object of every parameter value',
  pl_copies           INT NOT NULL DEFAULT 1,
  pl_carton           VARCHAR(100) NULL COMMENT 'its counter values, for searching',
  pl_reprint_of_job   BIGINT NULL,
  pl_reprint_of_label INT NULL,
  PRIMARY KEY (pl_job, pl_index),
  KEY k_pl_carton (pl_carton),
  KEY k_pl_reprint_of (pl_reprint_of_job, pl_reprint_of_label)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS smart_production.print_label_status (
  ps_id     BIGINT NOT NULL AUTO_INCREMENT,
  ps_job    BIGINT NOT NULL,
  ps_label  INT NOT NULL,
  ps_status ENUM('sent','confirmed','failed','void') NOT NULL,
  ps_time   DATETIME(3) NOT NULL COMMENT 'UTC',
  ps_detail VARCHAR(1000) NULL,
  PRIMARY KEY (ps_id),
  KEY k_ps_label (ps_job, ps_label),
  KEY k_ps_status (ps_status, ps_time)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
