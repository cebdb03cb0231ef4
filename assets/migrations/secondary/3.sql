-- A post is in a folder once: keep the newest row of each post and folder,
-- drop the rows of folders that no longer exist, then let the store refuse a second row
DELETE FROM items_v2 WHERE id NOT IN (
  SELECT id FROM (
    SELECT id, ROW_NUMBER() OVER (PARTITION BY folder_id, site, post_id ORDER BY created_at DESC, id DESC) AS n
    FROM items_v2
  ) WHERE n = 1
);
DELETE FROM items_v2 WHERE folder_id NOT IN (SELECT id FROM folders_v2);
CREATE UNIQUE INDEX IF NOT EXISTS idx_items_v2_post ON items_v2 (folder_id, site, post_id)
