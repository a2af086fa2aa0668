-- A Chrome History database in the browser's version 70 layout, with a
-- redirected download, segments, search terms and the tables that name visits.
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT, url LONGVARCHAR, title LONGVARCHAR, visit_count INTEGER DEFAULT 0 NOT NULL, typed_count INTEGER DEFAULT 0 NOT NULL, last_visit_time INTEGER NOT NULL, hidden INTEGER DEFAULT 0 NOT NULL);
CREATE TABLE visits(id INTEGER PRIMARY KEY AUTOINCREMENT, url INTEGER NOT NULL, visit_time INTEGER NOT NULL, from_visit INTEGER, external_referrer_url TEXT, transition INTEGER DEFAULT 0 NOT NULL, segment_id INTEGER, visit_duration INTEGER DEFAULT 0 NOT NULL, incremented_omnibox_typed_score BOOLEAN DEFAULT FALSE NOT NULL, opener_visit INTEGER, originator_cache_guid TEXT, originator_visit_id INTEGER, originator_from_visit INTEGER, originator_opener_visit INTEGER, is_known_to_sync BOOLEAN DEFAULT FALSE NOT NULL, consider_for_ntp_most_visited BOOLEAN DEFAULT FALSE NOT NULL, visited_link_id INTEGER DEFAULT 0 NOT NULL, app_id TEXT);
CREATE TABLE visit_source(id INTEGER PRIMARY KEY, source INTEGER NOT NULL);
CREATE TABLE keyword_search_terms (keyword_id INTEGER NOT NULL, url_id INTEGER NOT NULL, term LONGVARCHAR NOT NULL, normalized_term LONGVARCHAR NOT NULL);
CREATE TABLE downloads (id INTEGER PRIMARY KEY, guid VARCHAR NOT NULL, current_path LONGVARCHAR NOT NULL, target_path LONGVARCHAR NOT NULL, start_time INTEGER NOT NULL, received_bytes INTEGER NOT NULL, total_bytes INTEGER NOT NULL, state INTEGER NOT NULL, danger_type INTEGER NOT NULL, interrupt_reason INTEGER NOT NULL, hash BLOB NOT NULL, end_time INTEGER NOT NULL, opened INTEGER NOT NULL, last_access_time INTEGER NOT NULL, transient INTEGER NOT NULL, referrer VARCHAR NOT NULL, site_url VARCHAR NOT NULL, embedder_download_data VARCHAR NOT NULL, tab_url VARCHAR NOT NULL, tab_referrer_url VARCHAR NOT NULL, http_method VARCHAR NOT NULL, by_ext_id VARCHAR NOT NULL, by_ext_name VARCHAR NOT NULL, by_web_app_id VARCHAR NOT NULL, etag VARCHAR NOT NULL, last_modified VARCHAR NOT NULL, mime_type VARCHAR(255) NOT NULL, original_mime_type VARCHAR(255) NOT NULL);
CREATE TABLE downloads_url_chains (id INTEGER NOT NULL, chain_index INTEGER NOT NULL, url LONGVARCHAR NOT NULL, PRIMARY KEY (id, chain_index));
CREATE TABLE downloads_slices (download_id INTEGER NOT NULL, offset INTEGER NOT NULL, received_bytes INTEGER NOT NULL, finished INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (download_id, offset));
CREATE TABLE downloads_reroute_info (download_id INTEGER NOT NULL, reroute_info_serialized VARCHAR NOT NULL, PRIMARY KEY (download_id));
CREATE TABLE segments (id INTEGER PRIMARY KEY, name VARCHAR, url_id INTEGER NON NULL);
CREATE TABLE segment_usage (id INTEGER PRIMARY KEY, segment_id INTEGER NOT NULL, time_slot INTEGER NOT NULL, visit_count INTEGER DEFAULT 0 NOT NULL);
CREATE TABLE typed_url_sync_metadata (storage_key INTEGER PRIMARY KEY NOT NULL, value BLOB);
CREATE TABLE content_annotations (visit_id INTEGER PRIMARY KEY, visibility_score NUMERIC, floc_protected_score NUMERIC, categories VARCHAR, page_topics_model_version INTEGER, annotation_flags INTEGER NOT NULL, entities VARCHAR, related_searches VARCHAR, search_normalized_url VARCHAR, search_terms LONGVARCHAR, alternative_title VARCHAR, page_language VARCHAR, password_state INTEGER DEFAULT 0 NOT NULL, has_url_keyed_image BOOLEAN NOT NULL);
CREATE TABLE context_annotations (visit_id INTEGER PRIMARY KEY, context_annotation_flags INTEGER NOT NULL, duration_since_last_visit INTEGER, page_end_reason INTEGER, total_foreground_duration INTEGER, browser_type INTEGER DEFAULT 0 NOT NULL, window_id INTEGER DEFAULT -1 NOT NULL, tab_id INTEGER DEFAULT -1 NOT NULL, task_id INTEGER DEFAULT -1 NOT NULL, root_task_id INTEGER DEFAULT -1 NOT NULL, parent_task_id INTEGER DEFAULT -1 NOT NULL, response_code INTEGER DEFAULT 0 NOT NULL);
CREATE TABLE clusters (cluster_id INTEGER PRIMARY KEY AUTOINCREMENT, should_show_on_prominent_ui_surfaces BOOLEAN NOT NULL, label VARCHAR NOT NULL, raw_label VARCHAR NOT NULL, triggerability_calculated BOOLEAN NOT NULL, originator_cache_guid TEXT NOT NULL, originator_cluster_id INTEGER NOT NULL);
CREATE TABLE clusters_and_visits (cluster_id INTEGER NOT NULL, visit_id INTEGER NOT NULL, score NUMERIC DEFAULT 0 NOT NULL, engagement_score NUMERIC DEFAULT 0 NOT NULL, url_for_deduping LONGVARCHAR NOT NULL, normalized_url LONGVARCHAR NOT NULL, url_for_display LONGVARCHAR NOT NULL, interaction_state INTEGER DEFAULT 0 NOT NULL, PRIMARY KEY (cluster_id, visit_id)) WITHOUT ROWID;
CREATE TABLE cluster_keywords (cluster_id INTEGER NOT NULL, keyword VARCHAR NOT NULL, type INTEGER NOT NULL, score NUMERIC NOT NULL, collections VARCHAR NOT NULL);
CREATE TABLE cluster_visit_duplicates (visit_id INTEGER NOT NULL, duplicate_visit_id INTEGER NOT NULL, PRIMARY KEY (visit_id, duplicate_visit_id)) WITHOUT ROWID;
CREATE TABLE visited_links (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, link_url_id INTEGER NOT NULL, top_level_url LONGVARCHAR NOT NULL, frame_url LONGVARCHAR NOT NULL, visit_count INTEGER DEFAULT 0 NOT NULL);
CREATE TABLE history_sync_metadata (storage_key VARCHAR PRIMARY KEY NOT NULL, value BLOB);
CREATE INDEX urls_url_index ON urls (url);
CREATE INDEX visits_url_index ON visits (url);
CREATE INDEX visits_from_index ON visits (from_visit);
CREATE INDEX visits_time_index ON visits (visit_time);
CREATE INDEX keyword_search_terms_index1 ON keyword_search_terms (keyword_id, normalized_term);
CREATE INDEX keyword_search_terms_index2 ON keyword_search_terms (url_id);
CREATE INDEX keyword_search_terms_index3 ON keyword_search_terms (term);
CREATE INDEX segments_name ON segments(name);
CREATE INDEX segments_url_id ON segments(url_id);
CREATE INDEX segment_usage_time_slot_segment_id ON segment_usage(time_slot, segment_id);
CREATE INDEX segments_usage_seg_id ON segment_usage(segment_id);
CREATE INDEX visited_links_index ON visited_links (link_url_id, top_level_url, frame_url);

INSERT INTO meta VALUES ('mmap_status', '-1'), ('version', '70'), ('last_compatible_version', '16'), ('early_expiration_threshold', '13360000000000000');
INSERT INTO urls VALUES
 (1, 'https://news.test/', 'News', 3, 1, 13360000000000001, 0),
 (2, 'https://news.test/story', 'A story', 1, 0, 13360000000000002, 0),
 (3, 'https://search.test/?q=weather', 'weather - Search', 1, 0, 13360000000000003, 0),
 (4, 'https://search.test/?q=trains', 'trains - Search', 1, 0, 13360000000000004, 0),
 (5, 'https://shop.test/', NULL, 1, 1, 13360000000000005, 0);
INSERT INTO visits (id, url, visit_time, from_visit, transition, segment_id, visited_link_id) VALUES
 (1, 1, 13360000000000001, 0, 805306369, 1, 1),
 (2, 1, 13360000000000010, 0, 805306369, 1, 1),
 (3, 2, 13360000000000011, 2, 0, 0, 0),
 (4, 3, 13360000000000020, 0, 5, 0, 0),
 (5, 4, 13360000000000021, 4, 5, 0, 0),
 (6, 5, 13360000000000030, 0, 805306369, 2, 0),
 (7, 1, 13360000000000040, 0, 8, 1, 1);
INSERT INTO visit_source VALUES (6, 1);
INSERT INTO keyword_search_terms VALUES (2, 3, 'weather', 'weather'), (2, 4, 'Trains', 'trains');
INSERT INTO downloads VALUES
 (1, 'A0B1C2D3-0000-4000-8000-000000000001', 'C:\Users\me\Downloads\setup.exe', 'C:\Users\me\Downloads\setup.exe', 13360000000000050, 2048, 2048, 1, 0, 0, x'', 13360000000000051, 0, 0, 0, 'https://shop.test/', 'https://shop.test/', '', 'https://shop.test/', '', 'GET', '', '', '', '"e1"', '', 'application/octet-stream', 'application/octet-stream'),
 (2, 'A0B1C2D3-0000-4000-8000-000000000002', 'C:\Users\me\Downloads\report.pdf', 'C:\Users\me\Downloads\report.pdf', 13360000000000060, 100, 400, 2, 0, 40, x'', 13360000000000061, 0, 0, 0, 'https://news.test/story', 'https://news.test/', '', 'https://news.test/story', '', 'GET', '', '', '', '', '', 'application/pdf', 'application/pdf');
INSERT INTO downloads_url_chains VALUES
 (1, 0, 'https://shop.test/get?id=7'),
 (1, 1, 'https://cdn.shop.test/redirect/setup.exe'),
 (1, 2, 'https://mirror.shop.test/files/setup.exe'),
 (2, 0, 'https://news.test/report.pdf');
INSERT INTO downloads_slices VALUES (2, 0, 60, 0), (2, 200, 40, 0);
INSERT INTO downloads_reroute_info VALUES (1, 'serialized');
INSERT INTO segments VALUES (1, 'https://news.test/', 1), (2, 'https://shop.test/', 5);
INSERT INTO segment_usage VALUES (1, 1, 13359945600000000, 2), (2, 1, 13360032000000000, 1), (3, 2, 13360032000000000, 1);
INSERT INTO content_annotations (visit_id, annotation_flags, page_language, has_url_keyed_image) VALUES (3, 0, 'en', 0);
INSERT INTO context_annotations (visit_id, context_annotation_flags, total_foreground_duration) VALUES (3, 0, 5000), (6, 0, 2000);
INSERT INTO clusters VALUES (1, 1, 'news.test', 'news.test', 1, '', 0);
INSERT INTO clusters_and_visits VALUES (1, 1, 1, 1, 'https://news.test/', 'https://news.test/', 'news.test', 0), (1, 3, 0.5, 1, 'https://news.test/story', 'https://news.test/story', 'news.test/story', 0);
INSERT INTO cluster_keywords VALUES (1, 'news', 1, 1, '');
INSERT INTO cluster_visit_duplicates VALUES (1, 2);
INSERT INTO visited_links VALUES (1, 1, 'https://news.test/', 'https://news.test/', 3);
INSERT INTO typed_url_sync_metadata VALUES (1, x'0a01');
INSERT INTO history_sync_metadata VALUES ('model', x'0a02');
