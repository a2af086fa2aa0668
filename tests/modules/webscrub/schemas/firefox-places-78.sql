-- Firefox places.sqlite at user_version 78. Places 2 (bookmarked), 3 (keyworded)
-- and 7 (bookmarked and downloaded) are the user's; 4 and 6 are only downloads
-- (6 at the end of a redirect from 5); 8 was visited and downloaded.
PRAGMA user_version = 78;
CREATE TABLE moz_origins ( id INTEGER PRIMARY KEY, prefix TEXT NOT NULL, host TEXT NOT NULL, frecency INTEGER NOT NULL, recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0, UNIQUE (prefix, host) );
CREATE TABLE moz_places ( id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL, frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER , guid TEXT, foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER DEFAULT 0 NOT NULL , description TEXT, preview_image_url TEXT, site_name TEXT, origin_id INTEGER REFERENCES moz_origins(id), recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);
CREATE TABLE moz_historyvisits ( id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER, visit_date INTEGER, visit_type INTEGER, session INTEGER, source INTEGER DEFAULT 0 NOT NULL, triggeringPlaceId INTEGER);
CREATE TABLE moz_inputhistory ( place_id INTEGER NOT NULL, input LONGVARCHAR NOT NULL, use_count INTEGER, PRIMARY KEY (place_id, input));
CREATE TABLE moz_bookmarks ( id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, parent INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, dateAdded INTEGER, lastModified INTEGER, guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0, syncChangeCounter INTEGER NOT NULL DEFAULT 1);
CREATE TABLE moz_bookmarks_deleted ( guid TEXT PRIMARY KEY, dateRemoved INTEGER NOT NULL DEFAULT 0);
CREATE TABLE moz_keywords ( id INTEGER PRIMARY KEY AUTOINCREMENT, keyword TEXT UNIQUE, place_id INTEGER, post_data TEXT);
CREATE TABLE moz_anno_attributes ( id INTEGER PRIMARY KEY, name VARCHAR(32) UNIQUE NOT NULL);
CREATE TABLE moz_annos ( id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL, anno_attribute_id INTEGER, content LONGVARCHAR, flags INTEGER DEFAULT 0, expiration INTEGER DEFAULT 0, type INTEGER DEFAULT 0, dateAdded INTEGER DEFAULT 0, lastModified INTEGER DEFAULT 0);
CREATE TABLE moz_items_annos ( id INTEGER PRIMARY KEY, item_id INTEGER NOT NULL, anno_attribute_id INTEGER, content LONGVARCHAR, flags INTEGER DEFAULT 0, expiration INTEGER DEFAULT 0, type INTEGER DEFAULT 0, dateAdded INTEGER DEFAULT 0, lastModified INTEGER DEFAULT 0);
CREATE TABLE moz_meta (key TEXT PRIMARY KEY, value NOT NULL) WITHOUT ROWID;
CREATE TABLE moz_places_metadata ( id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL, referrer_place_id INTEGER, created_at INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NOT NULL DEFAULT 0, total_view_time INTEGER NOT NULL DEFAULT 0, typing_time INTEGER NOT NULL DEFAULT 0, key_presses INTEGER NOT NULL DEFAULT 0, scrolling_time INTEGER NOT NULL DEFAULT 0, scrolling_distance INTEGER NOT NULL DEFAULT 0, document_type INTEGER NOT NULL DEFAULT 0, search_query_id INTEGER, FOREIGN KEY (place_id) REFERENCES moz_places(id) ON DELETE CASCADE, FOREIGN KEY (referrer_place_id) REFERENCES moz_places(id) ON DELETE CASCADE, FOREIGN KEY (search_query_id) REFERENCES moz_places_metadata_search_queries(id) ON DELETE CASCADE CHECK(place_id != referrer_place_id) );
CREATE TABLE moz_places_metadata_search_queries ( id INTEGER PRIMARY KEY, terms TEXT NOT NULL UNIQUE );
CREATE TABLE moz_previews_tombstones ( hash TEXT PRIMARY KEY ) WITHOUT ROWID;
CREATE TABLE moz_places_extra ( place_id INTEGER PRIMARY KEY NOT NULL, sync_json TEXT, FOREIGN KEY (place_id) REFERENCES moz_places(id) ON DELETE CASCADE );
CREATE TABLE moz_historyvisits_extra ( visit_id INTEGER PRIMARY KEY NOT NULL, sync_json TEXT, FOREIGN KEY (visit_id) REFERENCES moz_historyvisits(id) ON DELETE CASCADE );
CREATE INDEX moz_places_url_hashindex ON moz_places (url_hash);
CREATE INDEX moz_places_hostindex ON moz_places (rev_host);
CREATE INDEX moz_places_visitcount ON moz_places (visit_count);
CREATE INDEX moz_places_frecencyindex ON moz_places (frecency);
CREATE INDEX moz_places_lastvisitdateindex ON moz_places (last_visit_date);
CREATE UNIQUE INDEX moz_places_guid_uniqueindex ON moz_places (guid);
CREATE INDEX moz_places_originidindex ON moz_places (origin_id);
CREATE INDEX moz_historyvisits_placedateindex ON moz_historyvisits (place_id, visit_date);
CREATE INDEX moz_historyvisits_fromindex ON moz_historyvisits (from_visit);
CREATE INDEX moz_historyvisits_dateindex ON moz_historyvisits (visit_date);
CREATE INDEX moz_bookmarks_itemindex ON moz_bookmarks (fk, type);
CREATE INDEX moz_bookmarks_parentindex ON moz_bookmarks (parent, position);
CREATE INDEX moz_bookmarks_itemlastmodifiedindex ON moz_bookmarks (fk, lastModified);
CREATE INDEX moz_bookmarks_dateaddedindex ON moz_bookmarks (dateAdded);
CREATE UNIQUE INDEX moz_bookmarks_guid_uniqueindex ON moz_bookmarks (guid);
CREATE UNIQUE INDEX moz_keywords_placepostdata_uniqueindex ON moz_keywords (place_id, post_data);
CREATE UNIQUE INDEX moz_annos_placeattributeindex ON moz_annos (place_id, anno_attribute_id);
CREATE UNIQUE INDEX moz_items_annos_itemattributeindex ON moz_items_annos (item_id, anno_attribute_id);
CREATE UNIQUE INDEX moz_places_metadata_placecreated_uniqueindex ON moz_places_metadata (place_id, created_at);
CREATE INDEX moz_places_metadata_referrerindex ON moz_places_metadata (referrer_place_id);

INSERT INTO moz_origins VALUES (1, 'https://', 'read.test', 100, 0, NULL, 0), (2, 'https://', 'bookmarked.test', 200, 0, NULL, 0), (3, 'https://', 'keyword.test', 10, 0, NULL, 0), (4, 'https://', 'dl.test', 5, 0, NULL, 0), (5, 'https://', 'cdn.dl.test', 5, 0, NULL, 0), (6, 'https://', 'mixed.test', 50, 0, NULL, 0);
INSERT INTO moz_places (id, url, title, rev_host, visit_count, hidden, typed, frecency, last_visit_date, guid, foreign_count, url_hash, origin_id) VALUES
 (1, 'https://read.test/article', 'An article', 'tset.daer.', 3, 0, 0, 100, 1700000003000000, 'place_read__', 0, 47356411089529, 1),
 (2, 'https://bookmarked.test/', 'Bookmarked', 'tset.dekramkoob.', 2, 0, 1, 200, 1700000005000000, 'place_bookm_', 1, 47356753091290, 2),
 (3, 'https://keyword.test/search?q=%s', 'Keyword search', 'tset.drowyek.', 0, 1, 0, 10, NULL, 'place_keywd_', 1, 47358139298823, 3),
 (4, 'https://dl.test/file.zip', 'file.zip', 'tset.ld.', 0, 0, 0, 5, 1700000010000000, 'place_dl1___', 0, 47357367470341, 4),
 (5, 'https://dl.test/go', NULL, 'tset.ld.', 0, 1, 0, 5, 1700000011000000, 'place_go____', 0, 47357367466611, 4),
 (6, 'https://cdn.dl.test/file2.zip', 'file2.zip', 'tset.ld.ndc.', 0, 0, 0, 5, 1700000011500000, 'place_dl2___', 0, 47359016066200, 5),
 (7, 'https://bookmarked.test/tool.exe', 'tool.exe', 'tset.dekramkoob.', 0, 0, 0, 20, 1700000012000000, 'place_tool__', 1, 47356753097212, 2),
 (8, 'https://mixed.test/paper.pdf', 'A paper', 'tset.dexim.', 1, 0, 0, 50, 1700000013000000, 'place_paper_', 0, 47358622911131, 6);
INSERT INTO moz_historyvisits (id, from_visit, place_id, visit_date, visit_type, session, source, triggeringPlaceId) VALUES
 (1, 0, 1, 1700000001000000, 1, 0, 0, NULL),
 (2, 0, 1, 1700000002000000, 2, 0, 0, NULL),
 (3, 2, 1, 1700000003000000, 1, 0, 0, NULL),
 (4, 0, 2, 1700000004000000, 2, 0, 0, NULL),
 (5, 4, 2, 1700000005000000, 1, 0, 0, NULL),
 (6, 5, 4, 1700000010000000, 7, 0, 0, NULL),
 (7, 5, 5, 1700000011000000, 5, 0, 0, NULL),
 (8, 7, 6, 1700000011500000, 7, 0, 0, NULL),
 (9, 5, 7, 1700000012000000, 7, 0, 0, NULL),
 (10, 0, 8, 1700000012500000, 1, 0, 0, NULL),
 (11, 10, 8, 1700000013000000, 7, 0, 0, NULL);
INSERT INTO moz_historyvisits_extra VALUES (1, '{}'), (6, '{}');
INSERT INTO moz_places_extra VALUES (1, '{}'), (2, '{}');
INSERT INTO moz_inputhistory VALUES (1, 'art', 0.5), (2, 'book', 1.0), (8, 'pap', 0.2);
INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, keyword_id, folder_type, dateAdded, lastModified, guid, syncStatus, syncChangeCounter) VALUES
 (1, 2, NULL, 0, 0, '', NULL, NULL, 1690000000000000, 1690000000000000, 'root________', 1, 1),
 (2, 2, NULL, 1, 0, 'menu', NULL, NULL, 1690000000000000, 1690000000000000, 'menu________', 1, 1),
 (3, 2, NULL, 1, 1, 'toolbar', NULL, NULL, 1690000000000000, 1690000000000000, 'toolbar_____', 1, 1),
 (4, 2, NULL, 1, 2, 'tags', NULL, NULL, 1690000000000000, 1690000000000000, 'tags________', 1, 1),
 (5, 2, NULL, 1, 3, 'unfiled', NULL, NULL, 1690000000000000, 1690000000000000, 'unfiled_____', 1, 1),
 (6, 2, NULL, 1, 4, 'mobile', NULL, NULL, 1690000000000000, 1690000000000000, 'mobile______', 1, 1),
 (7, 1, 2, 3, 0, 'Bookmarked', NULL, NULL, 1695000000000000, 1695000000000000, 'bookmark_one', 1, 1),
 (8, 1, 7, 5, 0, 'Tool', NULL, NULL, 1700000012000000, 1700000012000000, 'bookmark_two', 1, 1);
INSERT INTO moz_keywords VALUES (1, 'kw', 3, NULL);
INSERT INTO moz_anno_attributes VALUES (1, 'downloads/destinationFileURI'), (2, 'downloads/metaData'), (3, 'Places/SmartBookmark');
INSERT INTO moz_annos (id, place_id, anno_attribute_id, content, flags, expiration, type, dateAdded, lastModified) VALUES
 (1, 4, 1, 'file:///C:/Users/me/Downloads/file.zip', 0, 4, 3, 1700000010000000, 1700000010000000),
 (2, 4, 2, '{"state":1,"endTime":1700000010500,"fileSize":1024}', 0, 4, 3, 1700000010000000, 1700000010000000),
 (3, 6, 1, 'file:///C:/Users/me/Downloads/file2.zip', 0, 4, 3, 1700000011500000, 1700000011500000),
 (4, 6, 2, '{"state":1,"endTime":1700000011600,"fileSize":2048}', 0, 4, 3, 1700000011500000, 1700000011500000),
 (5, 7, 1, 'file:///C:/Users/me/Downloads/tool.exe', 0, 4, 3, 1700000012000000, 1700000012000000),
 (6, 8, 1, 'file:///C:/Users/me/Downloads/paper.pdf', 0, 4, 3, 1700000013000000, 1700000013000000),
 (7, 2, 3, 'kept', 0, 4, 3, 1695000000000000, 1695000000000000);
INSERT INTO moz_places_metadata_search_queries VALUES (1, 'article');
INSERT INTO moz_places_metadata (id, place_id, referrer_place_id, created_at, updated_at, total_view_time, document_type, search_query_id) VALUES
 (1, 1, 2, 1700000003000000, 1700000003100000, 60000, 0, 1),
 (2, 2, 1, 1700000005000000, 1700000005100000, 1000, 0, NULL),
 (3, 2, NULL, 1700000006000000, 1700000006100000, 2000, 0, NULL);
INSERT INTO moz_meta VALUES ('origin_frecency_count', 6), ('sync/lastSync', '1700000000');
