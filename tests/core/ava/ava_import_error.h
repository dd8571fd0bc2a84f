#pragma once

#include "core/ava/ava_import_service.h"

#include <QByteArray>
#include <QString>

// The message with which the LV import refuses the file, or "<no error>".
inline QString avaImportErrorOf(const QByteArray& bytes, const QString& fileName)
{
    try {
        AvaImportService::parse(bytes, fileName);
    } catch (const AvaImportException& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}
