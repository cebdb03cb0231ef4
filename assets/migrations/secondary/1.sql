CREATE TABLE IF NOT EXISTS post_activities (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  site TEXT NOT NULL,
  post_id INTEGER NOT NULL,
  post_type TEXT,
  has_read INTEGER NOT NULL DEFAULT 1,
  created_at TEXT,
  updated_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_post_activities_post ON post_activities (site, post_id, post_type);

CREATE TABLE IF NOT EXISTS media_activities (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  album_id INTEGER NOT NULL,
  content_id INTEGER NOT NULL,
  site TEXT,
  post_id INTEGER,
  post_type TEXT,
  "current_time" INTEGER NOT NULL DEFAULT 0,
  is_completed INTEGER NOT NULL DEFAULT 0,
  custom_playlist_item_uuid TEXT,
  created_at TEXT,
  updated_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_media_activities_item ON media_activities (album_id, content_id);
CREATE INDEX IF NOT EXISTS idx_media_activities_updated ON media_activities (album_id, updated_at);

CREATE TABLE IF NOT EXISTS folders_v2 (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  color_hex TEXT,
  created_at INTEGER NOT NULL,
  folder_type TEXT NOT NULL DEFAULT 'multiple'
);

CREATE TABLE IF NOT EXISTS items_v2 (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  site TEXT NOT NULL,
  folder_id INTEGER NOT NULL,
  post_title TEXT,
  author_name TEXT,
  post_id INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_items_v2_folder ON items_v2 (folder_id, created_at);
