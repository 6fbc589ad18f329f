-- Writes, for the database file it is run on, the statements that print each value, in any
-- table and column, that names the folder given as @live (a value holding it followed by
-- "/", or ending in it), each after its file, table and column:
--   sqlite3 -cmd '.parameter set @live /srv/vexra/site/' KRVDB.MDB < check-copy-sqlite.sql | sqlite3 KRVDB.MDB
.bail on
.timeout 10000
.headers off
.mode list
SELECT '.timeout 10000';
SELECT '.print "No folder given: sqlite3 -cmd ''.parameter set @live FOLDER'' FILE < check-copy-sqlite.sql | sqlite3 FILE"'
       || char(10) || '.exit 1'
WHERE coalesce(rtrim(@live, '/'), '') = '';
SELECT 'SELECT ' || quote(substr(d.file, length(rtrim(d.file, replace(d.file, '/', ''))) + 1) || ' ' || m.name || '.'
                          || c.name || ': ')
       || ' || v FROM (SELECT CAST("' || replace(c.name, '"', '""') || '" AS TEXT) AS v FROM "'
       || replace(m.name, '"', '""') || '") WHERE instr(v || ''/'', ' || quote(rtrim(@live, '/') || '/') || ') > 0;'
FROM pragma_database_list AS d, sqlite_schema AS m, pragma_table_info(m.name) AS c
WHERE d.name = 'main' AND m.type = 'table' AND m.name NOT LIKE 'sqlite\_%' ESCAPE '\' AND coalesce(rtrim(@live, '/'), '') <> ''
ORDER BY m.name, c.cid;
