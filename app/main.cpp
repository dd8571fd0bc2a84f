#include "main.h"

#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/platform/data_folder.h"
#include "core/platform/titled_file_picker.h"
#include "core/util/zarn_error.h"
#include "root_app.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int zarnAppMain(const QStringList& arguments)
{
    TitledFilePicker::install();
    ErrorLog::init(ZarnPlatform::dataDirectory());

    // The open sequence (pending restore, backup, create or upgrade) runs before the first frame;
    // a failure is logged and the window still opens.
    ZarnDatabase::setProcessKind(ZarnProcessKind::main);
    try {
        ZarnDatabase::instance().database();
    } catch (const ZarnError& e) {
        ErrorLog::error(QStringLiteral("ZARNOVA database open failed: ") + e.message());
    } catch (const std::exception& e) {
        ErrorLog::error(QStringLiteral("ZARNOVA database open failed: ") + QString::fromUtf8(e.what()));
    }

    QStringList quoted;
    for (const QString& argument : arguments)
        quoted << QLatin1Char('"') + argument + QLatin1Char('"');
    qInfo().noquote() << QStringLiteral("ZARNOVA entry arguments (%1): %2")
                             .arg(arguments.size())
                             .arg(quoted.join(QLatin1Char(' ')));

    ZarnovaApp root;
    return root.run([](ZarnThemeController&) -> QWidget* {
        auto* body = new QLabel(QStringLiteral("ZARNOVA"));
        body->setAlignment(Qt::AlignCenter);
        return body;
    });
}
