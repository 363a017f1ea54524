#pragma once
// Collects the lines the program logs while it lives, from any thread, with their category; the
// handler that was installed before is put back when it goes (and still gets every line).
#include <QList>
#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>
#include <string>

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
    // The texts of that category's lines.
    QStringList linesOf(const QString& category) const
    {
        QStringList texts;
        for (const Line& line : lines()) {
            if (line.category == category)
                texts << line.text;
        }
        return texts;
    }
    // The lines of that category, joined one a line (for a readable failure message).
    QString of(const QString& category) const { return linesOf(category).join(QLatin1Char('\n')); }
    // Whether a line of that category holds all those words.
    bool has(const QString& category, const QStringList& words) const
    {
        for (const Line& line : lines()) {
            if (line.category != category)
                continue;
            bool all = true;
            for (const QString& word : words)
                all = all && line.text.contains(word);
            if (all)
                return true;
        }
        return false;
    }
    // Every line with its category, for a failure's explanation.
    std::string dump() const
    {
        QString all;
        for (const Line& line : lines())
            all += line.category + QStringLiteral(": ") + line.text + QLatin1Char('\n');
        return all.toStdString();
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
