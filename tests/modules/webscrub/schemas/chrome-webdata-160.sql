-- Chrome's Web Data in its version 160 layout: form entries to clear, search engines to keep.
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
CREATE TABLE autofill (name VARCHAR, value VARCHAR, value_lower VARCHAR, date_created INTEGER DEFAULT 0, date_last_used INTEGER DEFAULT 0, count INTEGER DEFAULT 1, PRIMARY KEY (name, value));
CREATE INDEX autofill_name ON autofill (name);
CREATE INDEX autofill_name_value_lower ON autofill (name, value_lower);
CREATE TABLE keywords (id INTEGER PRIMARY KEY, short_name VARCHAR NOT NULL, keyword VARCHAR NOT NULL, favicon_url VARCHAR NOT NULL, url VARCHAR NOT NULL, safe_for_autoreplace INTEGER, originating_url VARCHAR, date_created INTEGER DEFAULT 0, usage_count INTEGER DEFAULT 0, input_encodings VARCHAR, suggest_url VARCHAR, prepopulate_id INTEGER DEFAULT 0, created_by_policy INTEGER DEFAULT 0, last_modified INTEGER DEFAULT 0, sync_guid VARCHAR, alternate_urls VARCHAR, image_url VARCHAR, search_url_post_params VARCHAR, suggest_url_post_params VARCHAR, image_url_post_params VARCHAR, new_tab_url VARCHAR, last_visited INTEGER DEFAULT 0, created_from_play_api INTEGER DEFAULT 0, is_active INTEGER DEFAULT 0, starter_pack_id INTEGER DEFAULT 0, enforced_by_policy INTEGER DEFAULT 0, featured_by_policy INTEGER DEFAULT 0);
CREATE TABLE addresses (guid VARCHAR PRIMARY KEY, record_type INTEGER NOT NULL, use_count INTEGER NOT NULL DEFAULT 0, use_date INTEGER NOT NULL DEFAULT 0, date_modified INTEGER NOT NULL DEFAULT 0, language_code VARCHAR, label VARCHAR, initial_creator_id INTEGER DEFAULT 0, last_modifier_id INTEGER DEFAULT 0, use_date2 INTEGER NOT NULL DEFAULT 0, use_date3 INTEGER NOT NULL DEFAULT 0);

INSERT INTO meta VALUES ('mmap_status', '-1'), ('version', '160'), ('last_compatible_version', '137');
INSERT INTO autofill VALUES
 ('email', 'me@mail.test', 'me@mail.test', 1700000000, 1700000500, 4),
 ('email', 'work@mail.test', 'work@mail.test', 1700000100, 1700000100, 1),
 ('q', 'cheap trains', 'cheap trains', 1700000200, 1700000200, 2);
INSERT INTO keywords (id, short_name, keyword, favicon_url, url, safe_for_autoreplace, date_created, usage_count, prepopulate_id, sync_guid) VALUES
 (2, 'Search', 'search.test', 'https://search.test/favicon.ico', 'https://search.test/?q={searchTerms}', 1, 0, 0, 1, 'B1A2C3D4-0000-4000-8000-000000000002');
INSERT INTO addresses (guid, record_type, use_count, label) VALUES ('C0FFEE00-0000-4000-8000-000000000001', 0, 3, 'Home');
