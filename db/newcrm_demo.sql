-- Demo ERP data: realistic batch numbers covering every twist case the batch query knows.
-- Batch numbers look like the mill's: year, line letter, sequence and a count suffix.
-- Filled into an empty table only: it never deletes or adds to an ERP's real batches.
INSERT INTO newcrm.ct_technology (batch_num, parameters_json, is_use, type)
WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < 300)
SELECT CONCAT('2', 3 + n % 3, CHAR(65 + n % 6), LPAD(n * 7 % 1000, 3, '0'), '-',
              ELT(1 + n % 4, '40S', '32S', '60S', '21S')) AS batch_num,
       CASE n % 10
         WHEN 0 THEN '{"p302":"1","p294":"1","p300":"2"}'
         WHEN 1 THEN '{"p294":"1"}'
         WHEN 2 THEN '{"p294":"2"}'
         WHEN 3 THEN '{"p300":"1"}'
         WHEN 4 THEN '{"p300":"2"}'
         WHEN 5 THEN '{"p294":"1","p300":"2"}'
         WHEN 6 THEN '{"p294":"3","p310":"1"}'
         WHEN 7 THEN NULL
         WHEN 8 THEN '{"p294":"2","p302":"0","twist_tpm":"820"}'
         ELSE '{"p302":"1"}'
       END AS parameters_json,
       IF(n % 17 = 0, 0, 1) AS is_use,
       IF(n % 13 = 0, 2, 1) AS type
FROM seq
WHERE NOT EXISTS (SELECT 1 FROM newcrm.ct_technology);
