-- The console's alarm and language database (sys/TWdata.adt), SQLite.
-- The build makes a fresh file from this script; an installer can run it too:
--   sqlite3 -bail sys/TWdata.adt < TWdata.sql
-- Running it on an existing file adds what is missing and keeps every row.

begin transaction;

-- The alarm log. Happen_T holds local time as 'yyyy-MM-dd HH:mm:ss', so text
-- order is time order and range queries can use the index. Console names the
-- console that saved the row ([Console] Name); a file made before it had the
-- column gains it when a console connects.
create table if not exists msgInfo (
    Id             INTEGER PRIMARY KEY AUTOINCREMENT,
    MsgType        TEXT,
    Device         TEXT,
    MsgDescription TEXT,
    Happen_T       TEXT,
    Console        TEXT
);
create index if not exists idx_msgInfo_Happen_T on msgInfo (Happen_T);
create index if not exists idx_msgInfo_Device on msgInfo (Device);

-- The installed interface languages; file names are relative to the app home.
create table if not exists LangFileInfo (
    LangID      INTEGER PRIMARY KEY,
    LangName    TEXT,
    LangFile    TEXT,
    LangTxtFile TEXT
);
insert or ignore into LangFileInfo (LangID, LangName, LangFile, LangTxtFile) values
    (0, '中文', 'sys/LangCHN.MUL', 'sys/LangCHN.txt'),
    (1, 'English', 'sys/LangENG.MUL', 'sys/LangENG.txt');

commit;
