// The Swiss readers of AvaImportService: SIA 451 text, also inside a CRBX container, and the XML
// payload of a CRBX container without SIA 451 text.
#include "core/ava/ava_import_service.h"
#include "core/ava/sia451.h"
#include "core/ava/xml_doc.h"
#include "core/security/safe_zip.h"
#include "core/util/zarn_text.h"

#include <algorithm>
#include <exception>

namespace {

// Both readers below use this as their acceptance test. A list of headings alone does not pass,
// which is how a result comes to hold at least one position.
bool siaHasPosition(const QList<AvaImportNode>& nodes)
{
    return std::any_of(nodes.begin(), nodes.end(), [](const AvaImportNode& n) { return n.node_type == u"position"; });
}

// Called for each entry of a chapter right after that chapter's heading is appended, so the level
// is fixed at 1. The position kind keeps its default "normal".
AvaImportNode siaPositionNode(const Sia451Entry& entry)
{
    AvaImportNode node;
    node.node_type = QStringLiteral("position");
    node.hierarchy_level = 1;
    node.position_no = Sia451::oz(entry.chapter, entry.position);
    node.short_text = entry.shortText;
    // An entry without short text gets one built from its number, so position_no has to be set
    // before this. With neither a unit nor a quantity kind it becomes "Text " plus the number;
    // with the unit "m2" it becomes "Position " plus the number.
    if (node.short_text.isEmpty())
        node.short_text = (entry.unit.isEmpty() && entry.quantityKind.isEmpty() ? QStringLiteral("Text ")
                                                                                : QStringLiteral("Position ")) +
                          node.position_no;
    // A long text that is set wins even when it is empty; the lines are joined only when the
    // optional holds nothing.
    node.long_text = entry.longText ? *entry.longText : Sia451::joinLines(entry.lines);
    // For the kind "W" the quantity stays unset, so the row carries NULL and not 0. Unit and price
    // are still taken over.
    if (entry.quantityKind != u"W")
        node.quantity = entry.quantity;
    node.unit = entry.unit;
    node.calculation_unit_price = entry.unitPrice;
    return node;
}

// "BKP …", "NPK 241/19 112/23" and "Von …", those that are not empty, joined with " · ".
QString siaDetails(const Sia451Document& doc)
{
    // Pieces are added only when they have content, so the join leaves no dangling separator. With
    // none at all the result is "", which stands for no details.
    QStringList pieces;
    if (const QString bkp = doc.bkpLabel(); !bkp.isEmpty())
        pieces.append(QStringLiteral("BKP ") + bkp);
    QStringList versions;
    // A chapter without a version is left out instead of ending in a bare slash: 113 without one
    // and 241 with version 19 give "NPK 241/19".
    for (const Sia451Chapter& chapter : doc.chapters)
        if (!chapter.version.isEmpty())
            versions.append(chapter.number + u'/' + chapter.version);
    if (!versions.isEmpty())
        pieces.append(QStringLiteral("NPK ") + versions.join(u' '));
    if (!doc.sender.isEmpty())
        pieces.append(QStringLiteral("Von ") + doc.sender);
    return pieces.join(QStringLiteral(" · "));
}

} // namespace

AvaImportResult AvaImportService::parseSia451(const QString& fileName, const QString& text, const QString& formatLabel)
{
    // Tested before parsing, so that foreign text ends with this message and not with the later
    // one about missing positions.
    if (!Sia451::looksLike(text))
        throw AvaImportException(QStringLiteral("Die Datei ist keine gültige SIA-451-Datei."));
    const Sia451Document doc = Sia451::parse(text);
    QList<AvaImportNode> nodes;
    for (const Sia451Chapter& chapter : doc.chapters) {
        // A chapter yields its heading even when it has no entries, and the heading goes in first
        // to keep LV order. Two chapters with three and zero entries give five nodes.
        AvaImportNode heading;
        heading.node_type = QStringLiteral("title");
        heading.position_no = chapter.number;
        heading.short_text = chapter.title;
        nodes.append(heading);
        for (const Sia451Entry& entry : chapter.entries)
            nodes.append(siaPositionNode(entry));
    }
    // Headings may already have filled the list, so a test for an empty list would let a file
    // without positions through.
    if (!siaHasPosition(nodes))
        throw AvaImportException(QStringLiteral("In der SIA-451-Datei wurden keine Positionen gefunden."));
    AvaImportResult result;
    result.maskSpec = QStringLiteral("111PPPPPP/1");
    result.details = siaDetails(doc);
    result.standardProfileCode = QStringLiteral("CH_SIA");
    result.formatCode = QStringLiteral("SIA451");
    result.formatLabel = formatLabel;
    result.title = doc.title.isEmpty() ? _stem(fileName) : doc.title;
    if (doc.hasPrices())
        result.note = QStringLiteral("Die Datei enthält Einheitspreise (Angebot). Zum Vergleich mehrerer Bieter im LV "
                                     "„Angebot einlesen“ verwenden.");
    // The findings must be taken before the move below, which leaves the local list with no
    // content to rely on.
    result.diagnostics = _validateNodes(nodes, QStringLiteral("SIA451"));
    result.nodes = std::move(nodes);
    return result;
}

AvaImportResult AvaImportService::_parseCrbx(const QString& fileName, const QByteArray& bytes)
{
    // Declared outside the try because the loop below still reads from it; the optional lets it
    // exist before decoding has succeeded.
    std::optional<SafeZipArchive> archive;
    try {
        archive.emplace(SafeZip::decode(bytes));
    } catch (const std::exception&) {
        throw AvaImportException(QStringLiteral("Die CRBX-Datei konnte nicht als CRBX/ZIP-Container geöffnet werden."));
    }
    std::vector<SafeZipArchive::Entry> candidates;
    for (const SafeZipArchive::Entry& entry : archive->entries())
        if (!entry.isDirectory && ZarnText::lower(entry.name).endsWith(u".xml"))
            candidates.push_back(entry);
    if (candidates.empty())
        throw AvaImportException(QStringLiteral("Im CRBX-Container wurde keine XML-Nutzdatei gefunden."));
    // The first title found is kept, even from a document without positions. If the first XML file
    // has a title and only the third has positions, the result combines the title of the first
    // with the nodes of the third.
    std::optional<QString> title;
    QList<AvaImportNode> nodes;
    for (const SafeZipArchive::Entry& entry : candidates) {
        // A candidate that cannot be read, decoded or parsed is passed over.
        try {
            const QByteArray content = archive->read(entry);
            if (content.isEmpty())
                continue;
            const XmlDoc doc = _xml(QByteArrayView(content));
            if (!title)
                title = _titleFromDocument(doc);
            QList<AvaImportNode> found = _parseGenericAvaXml(doc, QStringLiteral("CRBX"));
            // The first document with a position ends the search, so later ones are neither read
            // nor merged. One with headings only leaves nodes empty.
            if (siaHasPosition(found)) {
                nodes = std::move(found);
                break;
            }
        } catch (const std::exception&) {
            continue;
        }
    }
    // Only a list with a position is ever moved into nodes, so testing for empty is enough here.
    // This also covers the case that no candidate could be read.
    if (nodes.isEmpty())
        throw AvaImportException(
            QStringLiteral("Die CRBX-Datei wurde geöffnet, aber es konnten keine LV-Positionen extrahiert werden."));
    AvaImportResult result;
    result.standardProfileCode = QStringLiteral("CH_SIA");
    result.formatCode = QStringLiteral("CRBX_IFA18");
    result.formatLabel = QStringLiteral("CRBX / IfA18");
    result.title = title.value_or(_stem(fileName));
    result.note = QStringLiteral("CRBX wird strukturell eingelesen. Eine offizielle CRB/IfA18-Zertifizierung und "
                                 "NPK-Datennutzungslizenz ist davon getrennt.");
    result.diagnostics = _validateNodes(nodes, QStringLiteral("CRBX"));
    result.nodes = std::move(nodes);
    return result;
}
