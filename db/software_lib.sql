CREATE DATABASE IF NOT EXISTS software_lib CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE TABLE IF NOT EXISTS software_lib.files (
  fid       INT NOT NULL AUTO_INCREMENT,
  fname     VARCHAR(255) NOT NULL,
  target_os VARCHAR(32) NOT NULL,
  fversion  VARCHAR(64) NOT NULL DEFAULT '',
  app_title VARCHAR(100) NOT NULL DEFAULT '',
  fnote     VARCHAR(255) NOT NULL DEFAULT '',
  PRIMARY KEY (fid),
  UNIQUE KEY uk_file (fname, target_os)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;
CREATE TABLE IF NOT EXISTS software_lib.file_data (
  fid     INT NOT NULL,
  part_no INT NOT NULL,
  fdata   LONGBLOB NOT NULL,
  PRIMARY KEY (fid, part_no)
) ENGINE=InnoDB;
