-- The rights of one account that runs Tessmark (or tessmark-print): it reads and writes the
-- templates, reads their history and the ERP's batches, and nothing more. Above all it may not
-- write the history, drop or alter its triggers, or alter the tables: the history is written by
-- the triggers alone (smart_production_upgrade.sql, run first). Run once per account:
--
--   mariadb -u root -p --init-command="SET @account_user='tessmark', @account_host='%'" \
--       < db/smart_production_grants.sql
--
-- The account must exist (CREATE USER). Any rights it held on the whole smart_production
-- database or on the history table are taken back first; rights on other databases stay.
-- A new table the program uses gets its line in the list of grants below (and, when only the
-- triggers may write it, a line for 'tessmark_history'@'localhost' in the upgrade script).
SET NAMES utf8mb4;

SET @account = CONCAT(QUOTE(@account_user), '@', QUOTE(COALESCE(@account_host, '%')));
-- Without an account every statement below would fail on a NULL text: stop at once, naming
-- what is missing (SIGNAL cannot be prepared; a query of a column named so can).
SET @check = IF(COALESCE(@account_user, '') = '',
                'SELECT set_account_user_first FROM DUAL', 'DO 0');
PREPARE s FROM @check; EXECUTE s; DEALLOCATE PREPARE s;

-- Database-wide rights (such as an earlier GRANT ALL ON smart_production.*) go.
SET @s = IF(EXISTS(SELECT 1 FROM information_schema.SCHEMA_PRIVILEGES
                   WHERE GRANTEE = @account AND TABLE_SCHEMA = 'smart_production'),
            CONCAT('REVOKE ALL PRIVILEGES ON smart_production.* FROM ', @account), 'DO 0');
PREPARE s FROM @s; EXECUTE s; DEALLOCATE PREPARE s;
SET @s = IF(EXISTS(SELECT 1 FROM information_schema.TABLE_PRIVILEGES
                   WHERE GRANTEE = @account AND TABLE_SCHEMA = 'smart_production'
                     AND TABLE_NAME = 'print_template_history'),
            CONCAT('REVOKE ALL PRIVILEGES ON smart_production.print_template_history FROM ',
                   @account), 'DO 0');
PREPARE s FROM @s; EXECUTE s; DEALLOCATE PREPARE s;
SET @s = IF(EXISTS(SELECT 1 FROM information_schema.TABLE_PRIVILEGES
                   WHERE GRANTEE = @account AND TABLE_SCHEMA = 'smart_production'
                     AND TABLE_NAME = 'print_template'),
            CONCAT('REVOKE ALL PRIVILEGES ON smart_production.print_template FROM ', @account),
            'DO 0');
PREPARE s FROM @s; EXECUTE s; DEALLOCATE PREPARE s;

SET @s = IF(EXISTS(SELECT 1 FROM information_schema.TABLE_PRIVILEGES
                   WHERE GRANTEE = @account AND TABLE_SCHEMA = 'smart_production'
                     AND TABLE_NAME = 'print_counter'),
            CONCAT('REVOKE ALL PRIVILEGES ON smart_production.print_counter FROM ', @account),
            'DO 0');
PREPARE s FROM @s; EXECUTE s; DEALLOCATE PREPARE s;

SET @s = IF(EXISTS(SELECT 1 FROM information_schema.TABLE_PRIVILEGES
                   WHERE GRANTEE = @account AND TABLE_SCHEMA = 'smart_production'
                     AND TABLE_NAME = 'print_job'),
            CONCAT('REVOKE ALL PRIVILEGES ON smart_production.print_job FROM ', @account), 'DO 0');
PREPARE s FROM @s; EXECUTE s; DEALLOCATE PREPARE s;
SET @s = IF(EXISTS(SELECT 1 FROM information_schema.TABLE_PRIVILEGES
                   WHERE GRANTEE = @account AND TABLE_SCHEMA = 'smart_production'
                     AND TABLE_NAME = 'print_label'),
            CONCAT('REVOKE ALL PRIVILEGES ON smart_production.print_label FROM ', @account), 'DO 0');
PREPARE s FROM @s; EXECUTE s; DEALLOCATE PREPARE s;
SET @s = IF(EXISTS(SELECT 1 FROM information_schema.TABLE_PRIVILEGES
                   WHERE GRANTEE = @account AND TABLE_SCHEMA = 'smart_production'
                     AND TABLE_NAME = 'print_label_status'),
            CONCAT('REVOKE ALL PRIVILEGES ON smart_production.print_label_status FROM ', @account), 'DO 0');
PREPARE s FROM @s; EXECUTE s; DEALLOCATE PREPARE s;

-- The grants, one a line.
SET @s = CONCAT('GRANT SELECT, INSERT, UPDATE, DELETE ON smart_production.print_template TO ', @account);
PREPARE s FROM @s; EXECUTE s; DEALLOCATE PREPARE s;
SET @s = CONCAT('GRANT SELECT ON smart_production.print_template_history TO ', @account);
PREPARE s FROM @s; EXECUTE s; DEALLOCATE PREPARE s;
-- Counters are taken (INSERT .. ON DUPLICATE KEY UPDATE) and read, never deleted: a counter
-- that started again would issue its numbers twice.
SET @s = CONCAT('GRANT SELECT, INSERT, UPDATE ON smart_production.print_counter TO ', @account);
PREPARE s FROM @s; EXECUTE s; DEALLOCATE PREPARE s;
-- The print journal is added to, never changed: a status is a new row, not an update.
SET @s = CONCAT('GRANT SELECT, INSERT ON smart_production.print_job TO ', @account);
PREPARE s FROM @s; EXECUTE s; DEALLOCATE PREPARE s;
SET @s = CONCAT('GRANT SELECT, INSERT ON smart_production.print_label TO ', @account);
PREPARE s FROM @s; EXECUTE s; DEALLOCATE PREPARE s;
SET @s = CONCAT('GRANT SELECT, INSERT ON smart_production.print_label_status TO ', @account);
PREPARE s FROM @s; EXECUTE s; DEALLOCATE PREPARE s;
-- The ERP's database is read only; its own administrator may narrow this to newcrm.ct_technology.
SET @s = CONCAT('GRANT SELECT ON newcrm.* TO ', @account);
PREPARE s FROM @s; EXECUTE s; DEALLOCATE PREPARE s;

-- Server-wide rights reach every table whatever the lines above say: name them, so the
-- administrator sees what is left to take back.
SELECT CONCAT('WARNING: ', @account, ' still holds ', PRIVILEGE_TYPE,
              ' on every database; REVOKE it for the history to be safe') AS warning
FROM information_schema.USER_PRIVILEGES
WHERE GRANTEE = @account AND PRIVILEGE_TYPE <> 'USAGE';
