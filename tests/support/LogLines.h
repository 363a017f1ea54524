#pragma once
// Collects the lines the program logs while it lives, from any thread, with their category; the
// handler that was installed before is put back when it goes (and still gets every line).
#include <QList>
#include <QString>
#include <QtGlobal>

#include <mutex>

class LogLines {
public:
    struct Line {
        QString category;
        QString text;
    };

    LogLines()
    {
        std::lock_guard<std::mutex> lock(mutex());
        current() = this;
        previous_ = qInstallMessageHandler(&LogLines::handle);
    }
    ~LogLines()
    {
        qInstallMessageHandler(previous_);
        std::lock_guard<std::mutex> lock(mutex());
        current() = nullptr;
    }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    QList<Line> lines() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return lines_;
    }
    // The lines of that category, joined one a line (for a readable failure message).
    QString of(const char* category) const
    {
        QStringList texts;
        for (const Line& line : lines()) {
            if (line.category == QLatin1String(category))
                texts << line.text;
        }
        return texts.join(QLatin1Char('\n'));
    }
    // Whether a line of that category holds all those words.
    bool has(const char* category, const QStringList& words) const
    {
        for (const Line& line : lines()) {
            if (line.category != QLatin1String(category))
                continue;
            bool all = true;
            for (const QString& word : words)
                all = all && line.text.contains(word);
            if (all)
                return true;
        }
        return false;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines_.clear();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static LogLines*& current()
    {
        static LogLines* c = nullptr;
        return c;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        QtMessageHandler forward = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex());
            if (LogLines* self = current()) {
                self->lines_.append({QString::fromUtf8(context.category ? context.category : ""), text});
                forward = self->previous_;
            }
        }
        if (forward)
            forward(type, context, text);
    }

    QtMessageHandler previous_ = nullptr;
    QList<Line> lines_;
};
