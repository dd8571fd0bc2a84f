#pragma once

#include "core/security/safe_zip.h"
#include "support/xml_lint.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

// Issue exchange archives in tests: their entries, and the check against the standard body's
// schemas, which lie beside the checkout as data.
namespace ZarnBcfArchive {

// The schemas' folder; empty when it is not there.
inline QString formats()
{
    const QString path =
        QDir::cleanPath(QStringLiteral(ZARN_FIXTURES_DIR) + QStringLiteral("/../../../shared/formats/bcf-2.1"));
    return QFile::exists(path + QStringLiteral("/markup.xsd")) ? path : QString();
}

struct Unpacked {
    QStringList names;
    QHash<QString, QByteArray> bytes;
};

inline Unpacked unpack(const QByteArray& archive)
{
    Unpacked out;
    SafeZipArchive zip = SafeZip::decode(archive);
    for (const SafeZipArchive::Entry& entry : zip.entries()) {
        out.names.append(entry.name);
        out.bytes.insert(entry.name, zip.read(entry));
    }
    return out;
}

// Each XML entry against the schema its name calls for; the messages of those that fail.
inline QStringList schemaFailures(const QByteArray& archive)
{
    const Unpacked files = unpack(archive);
    QStringList failures;
    for (const QString& name : files.names) {
        QString schema;
        if (name == u"bcf.version")
            schema = QStringLiteral("version.xsd");
        else if (name == u"project.bcfp")
            schema = QStringLiteral("project.xsd");
        else if (name.endsWith(u"/markup.bcf"))
            schema = QStringLiteral("markup.xsd");
        else if (name.endsWith(u".bcfv"))
            schema = QStringLiteral("visinfo.xsd");
        if (schema.isEmpty())
            continue;
        const ZarnPdfTools::Run run =
            ZarnXmlLint::run(files.bytes.value(name), {QStringLiteral("--schema"), formats() + u'/' + schema});
        if (run.exitCode != 0)
            failures.append(name + QStringLiteral(": ") + run.err);
    }
    return failures;
}

} // namespace ZarnBcfArchive
