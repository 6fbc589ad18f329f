-- The live folder and the test one. For documents or templates kept outside the live folder,
-- the file is run once more with that folder and its copy here.
\set live '/srv/vexra/'
\set test '/srv/vexra/test/'
-- Whole or not at all: the first error ends the file, and none of it is kept.
\set ON_ERROR_STOP on
BEGIN;
UPDATE "EMAILSETTINGS-VEXRA" SET "EMAILPASSWORD" = 'TEST-SUBMISSIONS-PASSWORD' WHERE "MAILTYPE" = 'SUBMISSIONS';
UPDATE "EMAILSETTINGS-VEXRA" SET "EMAILPASSWORD" = 'TEST-TRACKING-PASSWORD' WHERE "MAILTYPE" = 'TRACKING';
UPDATE "EMAILSETTINGS-VEXRA" SET "EMAILPASSWORD" = 'TEST-INFORMATION-PASSWORD' WHERE "MAILTYPE" = 'INFORMATION';
UPDATE "GENERALSETTINGS-VEXRA" SET "REPORTERRORSTO" = '', "FORWARDRECEIPTSTO" = '', "NOTIFY" = '', "BADEMAILSTO" = '',
       "CONFIRMWEBSITEEMAIL" = 'website-test@northshire.example', "PROMPTENABLED" = 0,
       "TEMPDIR" = REPLACE("TEMPDIR", :'live', :'test'),
       "SUBSROOTDIR" = REPLACE("SUBSROOTDIR", :'live', :'test');
UPDATE "PROJECTBL" SET "PATH" = REPLACE("PATH", :'live', :'test');
UPDATE "TEMPLATES-VEXRA" SET "PATH" = REPLACE("PATH", :'live', :'test');
UPDATE "DVMAINDEFAULTS-VEXRA" SET "SEEDFILE" = REPLACE("SEEDFILE", :'live', :'test');
UPDATE "SERVERSETTINGS" SET "TRANSMITTALDOC" = REPLACE("TRANSMITTALDOC", :'live', :'test'),
       "CHANGEREQDOC" = REPLACE("CHANGEREQDOC", :'live', :'test'),
       "ISSUENOTEDOC" = REPLACE("ISSUENOTEDOC", :'live', :'test'),
       "REVNOTEDOC" = REPLACE("REVNOTEDOC", :'live', :'test'),
       "CHANGEREQUESTWORKPATH" = REPLACE("CHANGEREQUESTWORKPATH", :'live', :'test');
UPDATE "NEWMAIN" SET "FILEDESC" = REPLACE("FILEDESC", :'live', :'test'),
       "SEEDFILE" = REPLACE("SEEDFILE", :'live', :'test');
UPDATE "NEWMAIN-ARCH" SET "FILEDESC" = REPLACE("FILEDESC", :'live', :'test'),
       "SEEDFILE" = REPLACE("SEEDFILE", :'live', :'test');
UPDATE "NEWMAIN-SCAN" SET "FILEDESC" = REPLACE("FILEDESC", :'live', :'test'),
       "SEEDFILE" = REPLACE("SEEDFILE", :'live', :'test');
UPDATE "MAILTBL" SET "MESSAGE" = REPLACE("MESSAGE", :'live', :'test'),
       "ATTACHMENT" = REPLACE("ATTACHMENT", :'live', :'test');
UPDATE "ATTACHLOG-VEXRA" SET "ATTACHPATH" = REPLACE("ATTACHPATH", :'live', :'test');
UPDATE "ERRORLOG-VEXRA" SET "ERRORDESCRIPTION" = REPLACE("ERRORDESCRIPTION", :'live', :'test');
UPDATE "RECLOG-VEXRA" SET "SUBRECCOMMENT" = REPLACE("SUBRECCOMMENT", :'live', :'test');
UPDATE "RESULTSLOG-VEXRA" SET "RESULTCOMMENT" = REPLACE("RESULTCOMMENT", :'live', :'test');
UPDATE "SUBMISSIONLOG-VEXRA" SET "MAILFROM" = '', "MAILADDRESS" = '';
DELETE FROM "TASKDOC-VEXRA";
DELETE FROM "TASKLIST-VEXRA";
DELETE FROM "PAYREQUESTLOG-VEXRA";
-- A database that never sent a receipt has no key to clear, nor a column for it.
DO $$
BEGIN
  IF EXISTS (SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema()
             AND table_name = 'COUNTERS-VEXRA' AND column_name = 'MAILIDKEY') THEN
    UPDATE "COUNTERS-VEXRA" SET "MAILIDKEY" = NULL;
  END IF;
END $$;
COMMIT;
