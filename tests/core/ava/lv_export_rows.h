#pragma once

#include "core/ava/lv_export.h"
#include "lv_rows.h"
#include "support/pdf_tools.h"
#include "support/test_env.h"
#include "support/xml_lint.h"

#include <QDir>
#include <QFile>

// Rows and header data for the LV export writers, and xmllint on what they wrote.
struct LvExportRowFields {
    const char* id;
    const char* type;
    int level;
    const char* number;
    const char* shortText = "";
    std::optional<double> quantity = std::nullopt;
    const char* unit = "";
    const char* kind = "normal";
    const char* longText = "";
};

inline ZarnRow lvExportRow(const LvExportRowFields& fields)
{
    ZarnRow row = lvRow({fields.id, fields.type, fields.level, fields.number});
    row.insert(QStringLiteral("short_text"), QString::fromUtf8(fields.shortText));
    row.insert(QStringLiteral("long_text"), QString::fromUtf8(fields.longText));
    if (QLatin1String(fields.type) == "position") {
        row.insert(QStringLiteral("quantity"), fields.quantity ? QVariant(*fields.quantity) : QVariant());
        row.insert(QStringLiteral("unit"), QString::fromUtf8(fields.unit));
        row.insert(QStringLiteral("position_kind"), QString::fromUtf8(fields.kind));
    }
    return row;
}

inline ZarnRows lvExportRows(std::initializer_list<LvExportRowFields> list)
{
    ZarnRows rows;
    for (const LvExportRowFields& fields : list)
        rows.append(lvExportRow(fields));
    return rows;
}

inline LvExportMeta lvExportMeta()
{
    return {QStringLiteral("P-24-017"),
            QStringLiteral("Wohnanlage Seestraße"),
            QStringLiteral("LV-03"),
            QStringLiteral("Baumeisterarbeiten"),
            QStringLiteral("EUR"),
            QString(),
            ZarnDateTime::local(2024, 3, 5, 9, 7, 2),
            QString()};
}

// xmllint's verdict on a document: exit code and messages; exit code -1 when xmllint is missing.
inline ZarnPdfTools::Run lvXmlLint(const QString& document, const QStringList& options = {})
{
    return ZarnXmlLint::run(document.toUtf8(), options);
}

// The official X83 schema lies beside the project's checkout, as data; nothing when it is absent.
inline QString lvGaebSchema()
{
    const QString path = QDir::cleanPath(QStringLiteral(ZARN_FIXTURES_DIR) +
                                         QStringLiteral("/../../../shared/formats/gaeb-3.3/2021-05_"
                                                        "Leistungsverzeichnis/GAEB_DA_XML_83_3.3_2021-05.xsd"));
    return QFile::exists(path) ? path : QString();
}
