#pragma once

#include "support/pdf_tools.h"
#include "support/test_env.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRect>

// A QR payment page read back as a scanner would: rendered at 254 dpi (ten pixels to the
// millimetre) and decoded by zbarimg.
namespace QrPageScan {

inline QString written(const QByteArray& bytes, const QString& name = QStringLiteral("doc.pdf"))
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("pdf")) + u'/' + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// The page (from 1) at 254 dpi.
inline QImage rendered(const QString& pdf, int page = 1)
{
    const QString stem = ZarnTestEnv::freshDir(QStringLiteral("render")) + QStringLiteral("/page");
    ZarnPdfTools::run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"),
                                                   QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                   QString::number(page), QStringLiteral("-singlefile"), pdf, stem});
    return QImage(stem + QStringLiteral(".png"));
}

// The bounding box of the dark pixels in the payment part's left column below its title, where
// the 46 mm of modules lie.
inline QRect modules(const QImage& image)
{
    const QRect window(640, 2040, 520, 500);
    QRect dark;
    for (int y = window.top(); y <= window.bottom(); ++y)
        for (int x = window.left(); x <= window.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                dark |= QRect(x, y, 1, 1);
    return dark;
}

// What zbarimg reads from the page. Its QR decoder is known to miss Swiss QR codes with the cross
// on top; the cross's 7 mm are whitened first and the error correction brings back the modules
// below it.
inline ZarnPdfTools::Run scan(QImage image)
{
    const QRect code = modules(image);
    QPainter painter(&image);
    painter.fillRect(QRect(code.center() - QPoint(40, 40), QSize(80, 80)), Qt::white);
    painter.end();
    const QString png = ZarnTestEnv::freshDir(QStringLiteral("scan")) + QStringLiteral("/code.png");
    image.save(png);
    ZarnPdfTools::Run run = ZarnPdfTools::run(
        QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), png});
    // zbarimg ends its output with a line end of its own.
    if (run.out.endsWith(u'\n'))
        run.out.chop(1);
    return run;
}

} // namespace QrPageScan
