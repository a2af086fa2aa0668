-- The Chrome cookie store in its older version 9 layout, beside History in the profile.
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
CREATE TABLE cookies (creation_utc INTEGER NOT NULL UNIQUE PRIMARY KEY, host_key TEXT NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL, path TEXT NOT NULL, expires_utc INTEGER NOT NULL, secure INTEGER NOT NULL, httponly INTEGER NOT NULL, last_access_utc INTEGER NOT NULL, has_expires INTEGER NOT NULL DEFAULT 1, persistent INTEGER NOT NULL DEFAULT 1, priority INTEGER NOT NULL DEFAULT 1, encrypted_value BLOB DEFAULT '', firstpartyonly INTEGER NOT NULL DEFAULT 0);
CREATE INDEX domain ON cookies(host_key);

INSERT INTO meta VALUES ('version', '9'), ('last_compatible_version', '9');
INSERT INTO cookies VALUES
 (13050000000000100, '.old.test', 'id', '1', '/', 13100000000000000, 0, 1, 13050000000000100, 1, 1, 1, x'', 0),
 (13050000000000101, 'files.test', 'lang', 'en', '/', 0, 0, 0, 13050000000000101, 0, 0, 1, x'', 0);
