CREATE TABLE IF NOT EXISTS custom_playlists (
  uuid TEXT PRIMARY KEY NOT NULL,
  title TEXT NOT NULL,
  url TEXT,
  channel TEXT,
  channel_url TEXT,
  thumbnail_url TEXT,
  last_synced_at TEXT,
  created_at TEXT,
  updated_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_custom_playlists_url ON custom_playlists (url);

CREATE TABLE IF NOT EXISTS custom_playlist_items (
  uuid TEXT PRIMARY KEY NOT NULL,
  playlist_uuid TEXT NOT NULL,
  title TEXT NOT NULL,
  url TEXT,
  channel TEXT,
  channel_url TEXT,
  thumbnail_url TEXT,
  is_deleted_from_upstream INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at TEXT,
  updated_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_custom_playlist_items_playlist ON custom_playlist_items (playlist_uuid, sort_order);
