#include "main.h"

#include "core/diagnostics/error_log.h"
#include "core/platform/allocator_thresholds.h"
#include "core/platform/display_probe.h"
#include "core/platform/local_time_zone.h"
#include "core/platform/web_view_environment.h"
#include "core/ui/zarn_icons.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStringDecoder>
#include <cstdio>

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

// Every argument after the program path as UTF-8 text; one that is not valid becomes "" in its place.
QStringList argumentsUtf8(int argc, char** argv)
{
    QStringList arguments;
#ifdef Q_OS_WIN
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    const QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i) {
        const QString& a = all.at(i);
        bool valid = true;
        for (qsizetype k = 0; k < a.size() && valid; ++k) {
            if (a.at(k).isHighSurrogate())
                valid = k + 1 < a.size() && a.at(++k).isLowSurrogate();
            else if (a.at(k).isLowSurrogate())
                valid = false;
        }
        arguments << (valid ? a : QString());
    }
#else
    for (int i = 1; i < argc; ++i) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(QByteArrayView(argv[i]));
        arguments << (decoder.hasError() ? QString() : text);
    }
#endif
    return arguments;
}

// The program icon in 16 to 256 pixels.
QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF1677D2));
        p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.2, size * 0.2);
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(qMax(9, int(size * 0.68)));
        font.setWeight(QFont::ExtraBold);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("Z"));
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

int main(int argc, char** argv)
{
    ZarnPlatform::pinLocalTimeZone();
    ZarnPlatform::pinAllocatorThresholds();
    // Qt ends the process when it cannot reach the display; say so in German and end with 1 instead.
    if (!ZarnPlatform::displayReachable()) {
        std::fputs("ZARNOVA: Kein Bildschirm gefunden, das Hauptfenster kann nicht geöffnet werden.\n", stderr);
        return 1;
    }
#ifndef Q_OS_WIN
    const QStringList arguments = argumentsUtf8(argc, argv); // before Qt takes its own options out of argv
#endif
    ZarnPlatform::prepareWebViewEnvironment();
    ZarnGuardedApplication application(argc, argv);
#ifdef Q_OS_WIN
    const QStringList arguments = argumentsUtf8(argc, argv);
#endif
    QApplication::setApplicationName(QStringLiteral("ZARNOVA"));
    QApplication::setApplicationVersion(QStringLiteral("22.2.0+220200"));
    QApplication::setWindowIcon(programIcon());
    // The icon font is added before any worker renders a PDF, so the first icon never waits
    // for a page render to end.
    ZarnIcons::available();
    return zarnAppMain(arguments);
}
