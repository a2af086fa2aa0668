-- Firefox cookies.sqlite at user_version 14.
PRAGMA user_version = 14;
CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '', name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER, creationTime INTEGER, isSecure INTEGER, isHttpOnly INTEGER, inBrowserElement INTEGER DEFAULT 0, sameSite INTEGER DEFAULT 0, rawSameSite INTEGER DEFAULT 0, schemeMap INTEGER DEFAULT 0, isPartitionedAttributeSet INTEGER DEFAULT 0, CONSTRAINT moz_uniqueid UNIQUE (name, host, path, originAttributes));
INSERT INTO moz_cookies (id, originAttributes, name, value, host, path, expiry, lastAccessed, creationTime, isSecure, isHttpOnly, sameSite, rawSameSite, schemeMap) VALUES
 (1, '', 'sid', 'abc', '.read.test', '/', 1800000000, 1700000001000000, 1700000001000000, 1, 1, 0, 0, 2),
 (2, '', 'theme', 'dark', 'bookmarked.test', '/', 1800000000, 1700000004000000, 1700000004000000, 1, 0, 1, 1, 2),
 (3, '^partitionKey=%28https%2Cread.test%29', 'sid', 'xyz', '.ads.test', '/', 1800000000, 1700000002000000, 1700000002000000, 1, 1, 0, 0, 2);
