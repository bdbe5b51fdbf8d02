CREATE DATABASE IF NOT EXISTS newcrm CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE TABLE IF NOT EXISTS newcrm.ct_technology (
  id              INT NOT NULL AUTO_INCREMENT,
  batch_num       VARCHAR(50) NULL,
  parameters_json LONGTEXT NULL,
  is_use          INT NOT NULL DEFAULT 1,
  type            INT NOT NULL DEFAULT 1,
  PRIMARY KEY (id),
  KEY ix_batch_num (batch_num)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
