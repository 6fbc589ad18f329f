-- Prints each value of the database, in any table and column, that names the folder given
-- as live (a value holding it followed by "/", or ending in it), after its table and column:
--   psql "host=localhost dbname=vexra_test user=vexra" -v live=/srv/vexra/site/ -f check-copy.sql
\set ON_ERROR_STOP on
\set QUIET on
\if :{?live}
\else
\set live ''
\endif
SELECT rtrim(:'live', '/') = '' AS no_folder \gset
\if :no_folder
DO $$ BEGIN RAISE EXCEPTION 'no folder given: psql ... -v live=FOLDER -f check-copy.sql'; END $$;
\endif
\pset tuples_only on
\pset format unaligned
SELECT format('SELECT %L || v FROM (SELECT %I::text AS v FROM %I.%I) AS t WHERE strpos(v || ''/'', %L) > 0',
              c.table_name || '.' || c.column_name || ': ', c.column_name, c.table_schema, c.table_name,
              rtrim(:'live', '/') || '/')
FROM information_schema.columns AS c
JOIN information_schema.tables AS t ON t.table_schema = c.table_schema AND t.table_name = c.table_name
WHERE t.table_type = 'BASE TABLE' AND c.table_schema NOT IN ('pg_catalog', 'information_schema')
ORDER BY c.table_name, c.ordinal_position \gexec
