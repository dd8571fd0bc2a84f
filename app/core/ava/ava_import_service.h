#pragma once

#include "core/data/zarn_row.h"
#include "core/util/zarn_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

class XmlDoc;

// One imported LV node. The fields carry the names of the LV node row keys they fill, and the
// LV import hands them on under exactly these keys.
struct AvaImportNode {
    // "title", "subtitle" or "position".
    QString node_type;
    QString position_no;
    QString short_text;
    // May hold line feeds.
    QString long_text;
    std::optional<double> quantity;
    QString unit;
    std::optional<double> calculation_unit_price;
    // Headings from 0, positions from 1.
    int hierarchy_level = 0;
    // The stored code of the position kind; headings are always "normal".
    QString position_kind = QStringLiteral("normal");

    // The LV node row it fills: the nine keys (a missing number NULL) and the id.
    ZarnRow toRow(const QString& id) const;

    bool operator==(const AvaImportNode&) const = default;
};

// A finding that does not stop an import. Stored as a JSON object of exactly these three keys.
struct AvaImportDiagnostic {
    // "error", "warning" or "info".
    QString severity;
    // Upper case with underscores.
    QString code;
    QString message;

    bool operator==(const AvaImportDiagnostic&) const = default;
};

// The neutral result of reading one LV exchange file. A plain value: the library installer makes
// it on a worker and hands a copy back.
struct AvaImportResult {
    // The storable mask text suggested for the LV.
    std::optional<QString> maskSpec;
    // A second description line for the new LV; empty when there is none.
    QString details;
    QString standardProfileCode;
    QString formatCode;
    QString formatLabel;
    QString title;
    // Headings and positions in LV order; at least one position.
    QList<AvaImportNode> nodes;
    // Small print for the import dialog.
    std::optional<QString> note;
    QList<AvaImportDiagnostic> diagnostics;

    // "error" when any finding is an error, else "warning" when any is a warning, else "ok".
    QString validationStatus() const;
};

// The one error of the LV readers: its message is a complete German sentence, and its text form is
// that message alone.
class AvaImportException : public ZarnError {
public:
    using ZarnError::ZarnError;
};

// Reads an LV exchange file (ÖNORM A 2063, GAEB DA XML, other XML; SIA 451 and CRBX) from its bytes
// into one `AvaImportResult`. Stateless and a pure function of its inputs.
class AvaImportService {
public:
    // The bytes are the whole file; of the name only the last path segment counts.
    static AvaImportResult parse(const QByteArray& bytes, const QString& fileName);
    // SIA 451 text a caller already holds.
    static AvaImportResult parseSia451(const QString& fileName, const QString& text, const QString& formatLabel);
    // The bidder named in an ÖNORM A 2063 offer; "" when there is none or the text is no XML.
    static QString a2063Bidder(const QString& text);

    // The rules the readers share, open to tests.
    static QString _extension(const QString& fileName);
    static QString _decodeText(const QByteArray& bytes);
    // The document of a text or of the file's bytes (decoded as `_decodeText` does); throws when the
    // XML is not well-formed.
    static XmlDoc _xml(QStringView text);
    static XmlDoc _xml(QByteArrayView bytes);
    static QString _stem(const QString& fileName);
    static std::optional<QString> _titleFromDocument(const XmlDoc& doc);

    // Elements are node indices of the document; `XmlDoc::none` is no element.
    static int _directChild(const XmlDoc& doc, int element, QStringView name);
    static QString _directChildText(const XmlDoc& doc, int element, QStringView name);
    static std::optional<QString> _directText(const XmlDoc& doc, int element, QStringView name);
    static std::optional<QString> _textOfFirst(const XmlDoc& doc, int element, const QStringList& names);
    static QString _directChildRichText(const XmlDoc& doc, int element, QStringView name);
    static QString _clean(QStringView text);
    // A decimal number with a comma or a dot as its mark (with both, the last one is); white space
    // anywhere is dropped; none for anything else.
    static std::optional<double> _number(const std::optional<QString>& text);
    static std::optional<double> _numberOf(QStringView text);
    static QList<AvaImportDiagnostic> _validateNodes(const QList<AvaImportNode>& nodes, const QString& tag);

    // ÖNORM A 2063.
    static AvaImportResult _parseA2063(const QString& fileName, QByteArrayView bytes);
    static QList<AvaImportNode> _parseA2063Lb(const XmlDoc& doc);
    static AvaImportNode _a2063PositionNode(const XmlDoc& doc, const QString& basicText, const QString& positionNo,
                                            int properties);
    static QString _a2063SupplementText(const XmlDoc& doc, int properties);
    static std::optional<QString> _a2063Title(const XmlDoc& doc);
    static QString _a2063PositionNo(const XmlDoc& doc, int element);

    // GAEB DA XML and XML of no fixed structure.
    static AvaImportResult _parseGaeb(const QString& fileName, QByteArrayView bytes);
    static QList<AvaImportNode> _parseGenericAvaXml(const XmlDoc& doc, const QString& tag);
    static QString _value(const XmlDoc& doc, int element, const QStringList& aliases);
    static QString _directValue(const XmlDoc& doc, int element, const QStringList& aliases);
    // Compacts the list in place: it never grows, as each heading is written at most once.
    static QList<AvaImportNode> _pruneToPositionPaths(QList<AvaImportNode> nodes);

    // The XML payload of a CRBX container without SIA 451 text.
    static AvaImportResult _parseCrbx(const QString& fileName, const QByteArray& bytes);
};
