-- Brings an existing smart_production up to what this version of Tessmark uses. Safe to run
-- again; programs that read or write print_template see no difference. Run as a user allowed to
-- alter the table, create users and create triggers for another definer (see README.md beside
-- this file). Then give each account that runs Tessmark its rights with
-- smart_production_grants.sql.
SET NAMES utf8mb4;

-- apply_to: TEXT holds 65,535 bytes (about 4,500 batch items); MEDIUMTEXT holds 16 MiB.
ALTER TABLE smart_production.print_template MODIFY apply_to MEDIUMTEXT NULL;

-- Template history: the state of a row before each update and each delete, whoever made it.
-- The columns are wider than print_template's, so a copy of any row a peer may have stored fits
-- whole (a cut value would fail the statement that changed the template).
CREATE TABLE IF NOT EXISTS smart_production.print_template_history (
  pth_id      BIGINT NOT NULL AUTO_INCREMENT,
  pth_time    DATETIME(6) NOT NULL COMMENT 'UTC',
  pth_action  VARCHAR(16) NOT NULL COMMENT 'update, restore, delete or restored',
  pth_who     VARCHAR(255) NOT NULL COMMENT 'user@host Tessmark claims (unchecked), else USER()',
  pth_db_user VARCHAR(255) NOT NULL COMMENT 'USER() of the session: the server vouches for it',
  pt_id       BIGINT NOT NULL,
  pt_group    TEXT NULL,
  pt_name     TEXT NULL,
  pt_type     TEXT NULL,
  pt_ext      TEXT NULL,
  pt_content  LONGBLOB NULL,
  apply_to    LONGTEXT NULL,
  is_visible  INT NULL,
  is_fixed    INT NULL,
  PRIMARY KEY (pth_id),
  KEY k_pth_template (pt_id, pth_id),
  KEY k_pth_action (pth_action, pth_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- A template restored from the deleted ones gets a new id; its 'restored' row names the deleted
-- version it came from, so its history goes on into the old template's. Added by a prepared
-- statement because MySQL has no ADD COLUMN IF NOT EXISTS.
SET @add_column = IF(EXISTS(SELECT 1 FROM information_schema.COLUMNS
                            WHERE TABLE_SCHEMA = 'smart_production'
                              AND TABLE_NAME = 'print_template_history'
                              AND COLUMN_NAME = 'pth_restored_from'),
                     'DO 0',
                     'ALTER TABLE smart_production.print_template_history
                        ADD COLUMN pth_restored_from BIGINT NULL
                          COMMENT ''restored: pth_id of the deleted version it came from'',
                        ADD KEY k_pth_restored_from (pth_restored_from)');
PREPARE add_column FROM @add_column;
EXECUTE add_column;
DEALLOCATE PREPARE add_column;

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

-- The history is written by the triggers alone, with the rights of this account: the accounts
-- programs log in with may read the history, never change it (smart_production_grants.sql).
-- Nobody logs in as it (locked, no password); it exists so the triggers have a definer that is
-- not a person and does not go when an administrator leaves.
CREATE USER IF NOT EXISTS 'tessmark_history'@'localhost' ACCOUNT LOCK;
ALTER USER 'tessmark_history'@'localhost' ACCOUNT LOCK;
GRANT SELECT, INSERT ON smart_production.print_template_history TO 'tessmark_history'@'localhost';
-- A trigger runs only while its definer holds TRIGGER on the table it belongs to, and reads the
-- row's OLD and NEW values with the definer's SELECT.
GRANT SELECT, TRIGGER ON smart_production.print_template TO 'tessmark_history'@'localhost';

-- Who made a change: USER() is the account the server let in, so pth_db_user is the one field
-- worth trusting (it names a person when every person has an account of their own). Tessmark
-- also sends the operating-system user and host in @tessmark_who; any session can set that
-- variable, so pth_who is only what the program claims. Any other client is named by USER()
-- there too (not CURRENT_USER(), which in a trigger is the definer). @tessmark_change = 'restore'
-- marks a restore of an older version.
DELIMITER //

DROP TRIGGER IF EXISTS smart_production.print_template_history_update//
CREATE DEFINER = 'tessmark_history'@'localhost'
TRIGGER smart_production.print_template_history_update
AFTER UPDATE ON smart_production.print_template FOR EACH ROW
BEGIN
  -- An UPDATE that stores what the row already holds changes nothing and leaves no version.
  -- Texts compare as bytes: the columns' collation takes "Name" and "name " for "name".
  IF NOT (OLD.pt_id <=> NEW.pt_id
          AND CAST(OLD.pt_group AS BINARY) <=> CAST(NEW.pt_group AS BINARY)
          AND CAST(OLD.pt_name AS BINARY) <=> CAST(NEW.pt_name AS BINARY)
          AND CAST(OLD.pt_type AS BINARY) <=> CAST(NEW.pt_type AS BINARY)
          AND CAST(OLD.pt_ext AS BINARY) <=> CAST(NEW.pt_ext AS BINARY)
          AND CAST(OLD.pt_content AS BINARY) <=> CAST(NEW.pt_content AS BINARY)
          AND CAST(OLD.apply_to AS BINARY) <=> CAST(NEW.apply_to AS BINARY)
          AND OLD.is_visible <=> NEW.is_visible
          AND OLD.is_fixed <=> NEW.is_fixed) THEN
    INSERT INTO smart_production.print_template_history
      (pth_time, pth_action, pth_who, pth_db_user, pt_id, pt_group, pt_name, pt_type, pt_ext,
       pt_content, apply_to, is_visible, is_fixed)
    VALUES
      (UTC_TIMESTAMP(6), IF(@tessmark_change = 'restore', 'restore', 'update'),
       LEFT(COALESCE(NULLIF(@tessmark_who, ''), USER()), 255), LEFT(USER(), 255),
       OLD.pt_id, OLD.pt_group, OLD.pt_name, OLD.pt_type, OLD.pt_ext,
       OLD.pt_content, OLD.apply_to, OLD.is_visible, OLD.is_fixed);
  END IF;
END//

DROP TRIGGER IF EXISTS smart_production.print_template_history_delete//
CREATE DEFINER = 'tessmark_history'@'localhost'
TRIGGER smart_production.print_template_history_delete
AFTER DELETE ON smart_production.print_template FOR EACH ROW
BEGIN
  INSERT INTO smart_production.print_template_history
    (pth_time, pth_action, pth_who, pth_db_user, pt_id, pt_group, pt_name, pt_type, pt_ext,
     pt_content, apply_to, is_visible, is_fixed)
  VALUES
    (UTC_TIMESTAMP(6), 'delete',
     LEFT(COALESCE(NULLIF(@tessmark_who, ''), USER()), 255), LEFT(USER(), 255),
     OLD.pt_id, OLD.pt_group, OLD.pt_name, OLD.pt_type, OLD.pt_ext,
     OLD.pt_content, OLD.apply_to, OLD.is_visible, OLD.is_fixed);
END//

-- A template stored as a restore of a deleted version (@tessmark_restore_of = that version's
-- pth_id) is linked to it, but only when its layout is that version's byte for byte: a session
-- cannot graft another template's past onto a new one of its own making.
DROP TRIGGER IF EXISTS smart_production.print_template_history_insert//
CREATE DEFINER = 'tessmark_history'@'localhost'
TRIGGER smart_production.print_template_history_insert
AFTER INSERT ON smart_production.print_template FOR EACH ROW
BEGIN
  IF @tessmark_restore_of IS NOT NULL THEN
    INSERT INTO smart_production.print_template_history
      (pth_time, pth_action, pth_who, pth_db_user, pt_id, pt_group, pt_name, pt_type, pt_ext,
       pt_content, apply_to, is_visible, is_fixed, pth_restored_from)
    SELECT UTC_TIMESTAMP(6), 'restored',
           LEFT(COALESCE(NULLIF(@tessmark_who, ''), USER()), 255), LEFT(USER(), 255),
           NEW.pt_id, NEW.pt_group, NEW.pt_name, NEW.pt_type, NEW.pt_ext,
           NULL, NEW.apply_to, NEW.is_visible, NEW.is_fixed, d.pth_id
    FROM smart_production.print_template_history d
    WHERE d.pth_id = @tessmark_restore_of AND d.pth_action = 'delete'
      AND CAST(d.pt_content AS BINARY) <=> CAST(NEW.pt_content AS BINARY);
  END IF;
END//

DELIMITER ;
