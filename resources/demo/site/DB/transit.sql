-- The transit tables of SyncServer, the exchange of documents between sites. The same script runs
-- on SQLite and on PostgreSQL; a statement ends with ";" at the end of its line.
-- TRANSIT: documents queued for other sites (PARTITION 'OUTBOX', FROMTO the target sites' names,
-- separated by commas), received from them ('INBOX', FROMTO the sender) and delivered
-- ('SENTITEMS'). The SQL packet of a document is Public/TRANSIT/<ID>.sql; FPATH names a file of
-- Public sent with it; TAGPRNAME, when set, the target's provider the packet is for.
-- TRANSITTASK: SQL run on the own site's server once per record of SRCPROVIDER (ST 1: active);
-- TAGPARAMS pairs Name=FieldName give ":Name" of TASKCMD the record's value.
-- TRANSITMSG: mail to send (TRANSMODE 1) once SHEDDATE has come; MST 1 when sent (at SDATE).

create table TRANSIT (
    ID varchar(38) primary key,
    PARTITION varchar(10) not null,
    POSTDATE timestamp not null,
    PRNAME varchar(120) not null,
    FROMTO varchar(250),
    LOGIN varchar(40),
    FPATH varchar(250),
    TAGPRNAME varchar(60)
);

create table TRANSITTASK (
    ID integer primary key,
    ST integer not null,
    SRCPROVIDER varchar(60) not null,
    TASKCMD varchar(4000) not null,
    TAGPARAMS varchar(250)
);

create table TRANSITMSG (
    ID integer primary key,
    TRANSMODE integer not null,
    MST integer not null,
    SHEDDATE timestamp not null,
    sendto varchar(250),
    subj varchar(250),
    mtext varchar(4000),
    SDATE timestamp
);
