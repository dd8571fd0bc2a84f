#pragma once

#include "support/pdf_tools.h"
#include "support/test_env.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

namespace ZarnXmlLint {

// xmllint's verdict on a document (UTF-8): exit code and messages; exit code -1 when xmllint is missing.
inline ZarnPdfTools::Run run(const QByteArray& utf8, const QStringList& options = {})
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("xml")) + QStringLiteral("/export.xml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(utf8) < 0)
        return {};
    file.close();
    return ZarnPdfTools::run(QStringLiteral("xmllint"), QStringList{QStringLiteral("--noout")} << options << path);
}

} // namespace ZarnXmlLint
