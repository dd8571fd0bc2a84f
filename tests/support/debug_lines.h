#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <mutex>
#include <utility>

// Collects the debug output while alive, as the error log would record it; workers may write
// too. The handler before it comes back at its end.
class DebugLines {
public:
    DebugLines()
    {
        clear();
        m_previous = qInstallMessageHandler(&DebugLines::keep);
    }
    ~DebugLines() { qInstallMessageHandler(m_previous); }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;

    QStringList lines() const
    {
        const std::lock_guard guard(mutex());
        return store();
    }
    QString text() const { return lines().join(QLatin1Char('\n')); }
    // Whether a line contains the text.
    bool contains(const QString& text) const
    {
        for (const QString& line : lines())
            if (line.contains(text))
                return true;
        return false;
    }
    // The lines so far; afterwards none.
    QStringList take()
    {
        const std::lock_guard guard(mutex());
        return std::exchange(store(), {});
    }
    void clear() { take(); }

private:
    static void keep(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        const std::lock_guard guard(mutex());
        store() << text;
    }
    static std::mutex& mutex()
    {
        static std::mutex lock;
        return lock;
    }
    static QStringList& store()
    {
        static QStringList kept;
        return kept;
    }

    QtMessageHandler m_previous = nullptr;
};
