-- Firefox formhistory.sqlite at user_version 5, with the sources each entry was typed on.
PRAGMA user_version = 5;
CREATE TABLE moz_formhistory (id INTEGER PRIMARY KEY, fieldname TEXT NOT NULL, value TEXT NOT NULL, timesUsed INTEGER, firstUsed INTEGER, lastUsed INTEGER, guid TEXT);
CREATE TABLE moz_deleted_formhistory (id INTEGER PRIMARY KEY, timeDeleted INTEGER, guid TEXT);
CREATE TABLE moz_sources (id INTEGER PRIMARY KEY, source TEXT NOT NULL);
CREATE TABLE moz_history_to_sources (history_id INTEGER, source_id INTEGER, PRIMARY KEY (history_id, source_id), FOREIGN KEY (history_id) REFERENCES moz_formhistory(id) ON DELETE CASCADE, FOREIGN KEY (source_id) REFERENCES moz_sources(id) ON DELETE CASCADE) WITHOUT ROWID;
CREATE INDEX moz_formhistory_index ON moz_formhistory (fieldname);
CREATE INDEX moz_formhistory_lastused_index ON moz_formhistory (lastUsed);
CREATE INDEX moz_formhistory_guid_index ON moz_formhistory (guid);
INSERT INTO moz_formhistory VALUES
 (1, 'searchbar-history', 'weather', 3, 1700000001000000, 1700000009000000, 'fh1'),
 (2, 'searchbar-history', 'trains', 1, 1700000002000000, 1700000002000000, 'fh2'),
 (3, 'email', 'me@mail.test', 2, 1700000003000000, 1700000004000000, 'fh3');
INSERT INTO moz_sources VALUES (1, 'https://read.test'), (2, 'https://bookmarked.test');
INSERT INTO moz_history_to_sources VALUES (3, 1), (3, 2);
