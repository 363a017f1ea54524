#pragma once
// Writing a file so that its final name only ever shows a whole file: the content goes to a
// temporary name in the same folder, is flushed to the disk and then renamed into place.
#include <QString>

// A fresh, empty file beside target (same folder, hidden name), created with the permissions a
// new file gets there; removed again when this goes unless it was published.
class TempBeside {
public:
    explicit TempBeside(const QString& target);
    ~TempBeside();
    TempBeside(const TempBeside&) = delete;
    TempBeside& operator=(const TempBeside&) = delete;

    bool isValid() const { return !path_.isEmpty(); }
    const QString& path() const { return path_; }
    // Flushes the file to the disk and renames it over the target. True on success.
    bool publish();

private:
    QString target_;
    QString path_;
};
