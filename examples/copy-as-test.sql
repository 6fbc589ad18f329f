UPDATE "EMAILSETTINGS-VEXRA" SET "EMAILPASSWORD" = 'TEST-SUBMISSIONS-PASSWORD' WHERE "MAILTYPE" = 'SUBMISSIONS';
UPDATE "EMAILSETTINGS-VEXRA" SET "EMAILPASSWORD" = 'TEST-TRACKING-PASSWORD' WHERE "MAILTYPE" = 'TRACKING';
UPDATE "EMAILSETTINGS-VEXRA" SET "EMAILPASSWORD" = 'TEST-INFORMATION-PASSWORD' WHERE "MAILTYPE" = 'INFORMATION';
UPDATE "GENERALSETTINGS-VEXRA" SET "REPORTERRORSTO" = '', "FORWARDRECEIPTSTO" = '', "NOTIFY" = '', "BADEMAILSTO" = '',
       "CONFIRMWEBSITEEMAIL" = 'website-test@northshire.example', "PROMPTENABLED" = 0,
       "TEMPDIR" = REPLACE("TEMPDIR", '/srv/vexra/', '/srv/vexra/test/'),
       "SUBSROOTDIR" = REPLACE("SUBSROOTDIR", '/srv/vexra/', '/srv/vexra/test/');
UPDATE "PROJECTBL" SET "PATH" = REPLACE("PATH", '/srv/vexra/', '/srv/vexra/test/');
UPDATE "TEMPLATES-VEXRA" SET "PATH" = REPLACE("PATH", '/srv/vexra/', '/srv/vexra/test/');
UPDATE "DVMAINDEFAULTS-VEXRA" SET "SEEDFILE" = REPLACE("SEEDFILE", '/srv/vexra/', '/srv/vexra/test/');
UPDATE "SERVERSETTINGS" SET "TRANSMITTALDOC" = REPLACE("TRANSMITTALDOC", '/srv/vexra/', '/srv/vexra/test/'),
       "CHANGEREQDOC" = REPLACE("CHANGEREQDOC", '/srv/vexra/', '/srv/vexra/test/'),
       "ISSUENOTEDOC" = REPLACE("ISSUENOTEDOC", '/srv/vexra/', '/srv/vexra/test/'),
       "REVNOTEDOC" = REPLACE("REVNOTEDOC", '/srv/vexra/', '/srv/vexra/test/'),
       "CHANGEREQUESTWORKPATH" = REPLACE("CHANGEREQUESTWORKPATH", '/srv/vexra/', '/srv/vexra/test/');
UPDATE "NEWMAIN" SET "FILEDESC" = REPLACE("FILEDESC", '/srv/vexra/', '/srv/vexra/test/'),
       "SEEDFILE" = REPLACE("SEEDFILE", '/srv/vexra/', '/srv/vexra/test/');
UPDATE "NEWMAIN-ARCH" SET "FILEDESC" = REPLACE("FILEDESC", '/srv/vexra/', '/srv/vexra/test/'),
       "SEEDFILE" = REPLACE("SEEDFILE", '/srv/vexra/', '/srv/vexra/test/');
UPDATE "NEWMAIN-SCAN" SET "FILEDESC" = REPLACE("FILEDESC", '/srv/vexra/', '/srv/vexra/test/'),
       "SEEDFILE" = REPLACE("SEEDFILE", '/srv/vexra/', '/srv/vexra/test/');
UPDATE "MAILTBL" SET "MESSAGE" = REPLACE("MESSAGE", '/srv/vexra/', '/srv/vexra/test/'),
       "ATTACHMENT" = REPLACE("ATTACHMENT", '/srv/vexra/', '/srv/vexra/test/');
UPDATE "ATTACHLOG-VEXRA" SET "ATTACHPATH" = REPLACE("ATTACHPATH", '/srv/vexra/', '/srv/vexra/test/');
UPDATE "ERRORLOG-VEXRA" SET "ERRORDESCRIPTION" = REPLACE("ERRORDESCRIPTION", '/srv/vexra/', '/srv/vexra/test/');
UPDATE "RECLOG-VEXRA" SET "SUBRECCOMMENT" = REPLACE("SUBRECCOMMENT", '/srv/vexra/', '/srv/vexra/test/');
UPDATE "RESULTSLOG-VEXRA" SET "RESULTCOMMENT" = REPLACE("RESULTCOMMENT", '/srv/vexra/', '/srv/vexra/test/');
UPDATE "SUBMISSIONLOG-VEXRA" SET "MAILFROM" = '', "MAILADDRESS" = '';
DELETE FROM "TASKDOC-VEXRA";
DELETE FROM "TASKLIST-VEXRA";
DELETE FROM "PAYREQUESTLOG-VEXRA";
UPDATE "COUNTERS-VEXRA" SET "MAILIDKEY" = NULL;
