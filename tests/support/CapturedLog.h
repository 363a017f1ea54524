#pragma once
// The console's log lines, collected while a CapturedLog lives: category and text of each line,
// from any thread. Each line is passed on to the handler that was installed before, which is
// installed again when the CapturedLog goes.
#include <QList>
#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

class CapturedLog {
public:
    struct Line {
        QString category;
        QString text;
    };

    CapturedLog()
    {
        std::lock_guard<std::mutex> lock(mutex());
        current() = this;
        previous_ = qInstallMessageHandler(&CapturedLog::take);
    }
    ~CapturedLog()
    {
        std::lock_guard<std::mutex> lock(mutex());
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    QList<Line> lines() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return lines_;
    }
    // Whether a line of that category holds every one of those words.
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
    // Every line, for a failure's explanation.
    std::string dump() const
    {
        QString all;
        for (const Line& line : lines())
            all += line.category + QStringLiteral(": ") + line.text + QLatin1Char('\n');
        return all.toStdString();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static CapturedLog*& current()
    {
        static CapturedLog* log = nullptr;
        return log;
    }
    static void take(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        QtMessageHandler previous = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex());
            if (CapturedLog* log = current()) {
                log->lines_.append({QString::fromUtf8(context.category ? context.category : ""), text});
                previous = log->previous_;
            }
        }
        if (previous)
            previous(type, context, text);
    }

    QtMessageHandler previous_ = nullptr;
    QList<Line> lines_;
};
