-- The Chrome cookie store in its version 20 layout, as the browser keeps it in Network\Cookies.
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
CREATE TABLE cookies(creation_utc INTEGER NOT NULL, host_key TEXT NOT NULL, top_frame_site_key TEXT NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL, encrypted_value BLOB NOT NULL, path TEXT NOT NULL, expires_utc INTEGER NOT NULL, is_secure INTEGER NOT NULL, is_httponly INTEGER NOT NULL, last_access_utc INTEGER NOT NULL, has_expires INTEGER NOT NULL, is_persistent INTEGER NOT NULL, priority INTEGER NOT NULL, samesite INTEGER NOT NULL, source_scheme INTEGER NOT NULL, source_port INTEGER NOT NULL, last_update_utc INTEGER NOT NULL, source_type INTEGER NOT NULL, has_cross_site_ancestor INTEGER NOT NULL);
CREATE UNIQUE INDEX cookies_unique_index ON cookies(host_key, top_frame_site_key, has_cross_site_ancestor, name, path, source_scheme, source_port);

INSERT INTO meta VALUES ('mmap_status', '-1'), ('version', '20'), ('last_compatible_version', '18');
INSERT INTO cookies VALUES
 (13360000000000100, '.news.test', '', 'session', '', x'763130aabb', '/', 13400000000000000, 1, 1, 13360000000000100, 1, 1, 1, 0, 2, 443, 13360000000000100, 0, 0),
 (13360000000000101, 'news.test', '', 'prefs', 'dark', x'', '/', 13400000000000000, 1, 0, 13360000000000101, 1, 1, 1, 1, 2, 443, 13360000000000101, 0, 0),
 (13360000000000102, '.shop.test', 'https://news.test', 'cart', '', x'763130ccdd', '/', 0, 1, 1, 13360000000000102, 0, 0, 1, -1, 2, 443, 13360000000000102, 0, 1);
