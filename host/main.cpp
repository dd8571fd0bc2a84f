#include "main.h"

#include "core/diagnostics/error_log.h"

#include <QApplication>

namespace {

// Every event goes through the log's guard, so an exception escaping a handler is logged and the
// program keeps running.
class ZarnGuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        return ErrorLog::guardedNotify([&] { return QApplication::notify(receiver, event); });
    }
};

}  // namespace

int main(int argc, char** argv)
{
    ZarnGuardedApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZARNOVA"));
    QApplication::setApplicationVersion(QStringLiteral("22.2.0+220200"));
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return zarnAppMain(arguments);
}
