/*
 * Holds the choices of one revision compare and derives the titles, headers and preview keys from
 * them. Callers enter through open(), whose size check the private constructor and the accessors
 * rely on. The newest revision stays one side throughout, while chooseEarlier() moves the other
 * and setMode() switches the layout. describe() gathers the results of these methods as JSON.
 */
#include "core/documents/document_compare.h"

// Needs at least two revisions, or the index would be negative. m_document is declared before
// m_earlier and so is filled first; the size must be read from the member because the parameter
// has been moved from. Three revisions give 3 - 2 = 1, the middle one.
DocumentRevisionCompare::DocumentRevisionCompare(ManagedDocument document)
    : m_document(std::move(document)), m_earlier(m_document.revisions.size() - 2)
{
}

std::optional<DocumentRevisionCompare> DocumentRevisionCompare::open(const ManagedDocument& document)
{
    if (document.revisions.size() < 2)
        return std::nullopt;
    return DocumentRevisionCompare(document);
}

QString DocumentRevisionCompare::title() const
{
    return QStringLiteral("Unterschiede vergleichen · ") + m_document.title;
}

QStringList DocumentRevisionCompare::choices() const
{
    QStringList list;
    // Stops before the newest. A position in this list equals the index in the revisions, so
    // chooseEarlier() can take it as it is.
    for (qsizetype i = 0; i + 1 < m_document.revisions.size(); ++i) {
        const DocumentRevision& revision = m_document.revisions.at(i);
        list << QStringLiteral("Version ") + QString::number(revision.version) + QStringLiteral(" · ") +
                    revision.fileName;
    }
    return list;
}

void DocumentRevisionCompare::chooseEarlier(int index)
{
    // With three revisions 0 and 1 are accepted; 2 would compare the newest with itself.
    if (index >= 0 && index + 1 < m_document.revisions.size())
        m_earlier = index;
}

QList<DocumentRevisionCompare::Header> DocumentRevisionCompare::headers() const
{
    if (m_mode == Mode::overlay)
        return {};
    return {{QStringLiteral("Version ") + QString::number(earlier().version), earlier().createdAt},
            {QStringLiteral("Aktuelle Version ") + QString::number(newest().version), newest().createdAt}};
}

QString DocumentRevisionCompare::badge() const
{
    return QStringLiteral("Version ") + QString::number(earlier().version) + QStringLiteral(" + Version ") +
           QString::number(newest().version) + QStringLiteral(" (50 %)");
}

QStringList DocumentRevisionCompare::previewKeys() const
{
    if (m_mode == Mode::overlay)
        return {QStringLiteral("overlay-old-") + earlier().id, QStringLiteral("overlay-new-") + newest().id};
    return {QStringLiteral("compare-") + earlier().id, QStringLiteral("compare-") + newest().id};
}

ordered_json DocumentRevisionCompare::describe() const
{
    ordered_json out = ordered_json::object();
    out["title"] = ZarnJson::str(title());
    out["mode"] = m_mode == Mode::overlay ? "overlay" : "side";
    // The locals `choices` and `headers` hide the methods of the same name, hence the calls
    // through this->.
    ordered_json choices = ordered_json::array();
    for (const QString& choice : this->choices())
        choices.push_back(ZarnJson::str(choice));
    out["choices"] = std::move(choices);
    out["chosen"] = earlierIndex();
    ordered_json headers = ordered_json::array();
    for (const Header& header : this->headers())
        headers.push_back({{"title", ZarnJson::str(header.title)}, {"subtitle", ZarnJson::str(header.subtitle)}});
    out["headers"] = std::move(headers);
    // The key is present in both modes and null when side by side.
    out["badge"] = m_mode == Mode::overlay ? ZarnJson::str(badge()) : ordered_json(nullptr);
    ordered_json keys = ordered_json::array();
    for (const QString& key : previewKeys())
        keys.push_back(ZarnJson::str(key));
    out["previewKeys"] = std::move(keys);
    return out;
}
