#include "main.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZARNOVA"));
    QApplication::setApplicationVersion(QStringLiteral("22.2.0+220200"));
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return zarnAppMain(arguments);
}
