-- The console's data store. The program opens this file and never creates it; the install
-- makes a fresh one in the run folder when none is there.

-- Announcement scripts. The title identifies a script, so the store refuses a second row with
-- the same title.
CREATE TABLE 文稿数据 (
    标题 TEXT NOT NULL UNIQUE,
    正文 TEXT
);

-- Background music. `id` is the library's order and is written by the program: it is an
-- ordinary integer with no unique index, since a move holds two rows at the same id for a moment.
-- The audio bytes stand last so that reading the other columns never walks the stored audio.
CREATE TABLE 背景音乐 (
    id INTEGER,
    音乐名称 TEXT,
    文件后缀 TEXT,
    音轨长度 TEXT,
    背景音乐 BLOB
);
