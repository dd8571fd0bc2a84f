#include "main.h"

#include "core/diagnostics/error_log.h"
#include "core/platform/data_folder.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int zarnAppMain(const QStringList& arguments)
{
    Q_UNUSED(arguments);
    ErrorLog::init(ZarnPlatform::dataDirectory());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("ZARNOVA"));
    auto* body = new QLabel(QStringLiteral("ZARNOVA"));
    body->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(body);
    window.setGeometry(10, 10, 1280, 720);
    window.show();
    return QApplication::exec();
}
