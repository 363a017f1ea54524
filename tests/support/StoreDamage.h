#pragma once
// Damage done to a data store file on purpose, as a failing disk or a crash would do it, and the
// means to find the page to damage. Pages are numbered from 1, as SQLite numbers them.
#include <QByteArray>
#include <QList>
#include <QString>

// The page that holds these bytes (first occurrence); 0 when no page does.
int pageHolding(const QString& dbPath, const QByteArray& bytes);
// The pages of a table or an index, of one kind: "leaf", "internal" or "overflow" (SQLite's own
// account of its pages).
QList<int> pagesOf(const QString& dbPath, const QString& name, const QString& kind);
// The store's page count.
int pageCountOf(const QString& dbPath);

enum class PageFill { Zeros, Random };
// Overwrites pages first to last (inclusive) with zeros or random bytes, each from its byte
// keepLeading on (a page whose beginning survived).
bool damagePages(const QString& dbPath, int first, int last, PageFill fill, int keepLeading = 0);
// Moves the store's change counter on, as every writer does: a program that has the store open
// then reads its pages from the file again rather than from its cache.
bool touchChangeCounter(const QString& dbPath);
// The whole file's bytes.
QByteArray fileBytesOf(const QString& path);
// Sets or clears a file's or folder's immutable flag (what keeps root from writing it); false when
// the file system does not let it be set.
bool setImmutable(const QString& path, bool on);
