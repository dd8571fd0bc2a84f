#pragma once

#include "support/test_env.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

namespace UpdateTestUtil {

// Runs the event loop until `ready` or the time is up.
template <class F> bool waitFor(F ready, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!ready() && timer.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return ready();
}

inline QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Points the temporary folder at a test folder while alive.
class TempFolder {
public:
    TempFolder()
        : m_had(qEnvironmentVariableIsSet("TMPDIR")), m_old(qgetenv("TMPDIR")), m_path(ZarnTestEnv::freshDir("tmp"))
    {
        qputenv("TMPDIR", m_path.toUtf8());
    }
    ~TempFolder()
    {
        if (m_had)
            qputenv("TMPDIR", m_old);
        else
            qunsetenv("TMPDIR");
    }
    const QString& path() const { return m_path; }

private:
    bool m_had;
    QByteArray m_old;
    QString m_path;
};

} // namespace UpdateTestUtil
