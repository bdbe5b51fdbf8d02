-- Brings an existing smart_production up to what this version of Tessmark uses. Safe to run
-- again; programs that read or write print_template see no difference. Run as a user allowed to
-- alter the table and create triggers (see README.md beside this file).
SET NAMES utf8mb4;

-- apply_to: TEXT holds 65,535 bytes (about 4,500 batch items); MEDIUMTEXT holds 16 MiB.
ALTER TABLE smart_production.print_template MODIFY apply_to MEDIUMTEXT NULL;

-- Template history: the state of a row before each update and each delete, whoever made it.
-- The columns are wider than print_template's, so a copy of any row a peer may have stored fits
-- whole (a cut value would fail the statement that changed the template).
CREATE TABLE IF NOT EXISTS smart_production.print_template_history (
  pth_id      BIGINT NOT NULL AUTO_INCREMENT,
  pth_time    DATETIME(6) NOT NULL COMMENT 'UTC',
  pth_action  VARCHAR(16) NOT NULL COMMENT 'update, restore or delete',
  pth_who     VARCHAR(255) NOT NULL COMMENT 'user@host from Tessmark, else the database user',
  pth_db_user VARCHAR(255) NOT NULL COMMENT 'USER() of the session that made the change',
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

-- Tessmark names its operating-system user and host in @tessmark_who when it opens a session,
-- and marks a restore with @tessmark_change = 'restore'; any other client is named by USER()
-- (not CURRENT_USER(), which in a trigger is the trigger's definer).
DELIMITER //

DROP TRIGGER IF EXISTS smart_production.print_template_history_update//
CREATE TRIGGER smart_production.print_template_history_update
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
CREATE TRIGGER smart_production.print_template_history_delete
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

DELIMITER ;
