/*
 * Carries dragged library rows to a drop inside this process: the MIME object holds a shared
 * payload, and the payload runs its builder when the drafts are first asked for.
 */
#include "costs/lv_library_drag.h"

LvLibraryDrag::LvLibraryDrag(QString libraryId, QString label, std::function<QList<LvDraft>()> builder)
    : m_libraryId(std::move(libraryId)), m_label(std::move(label)), m_builder(std::move(builder))
{
}

const QList<LvDraft>& LvLibraryDrag::drafts() const
{
    if (!m_drafts)
        m_drafts = m_builder ? m_builder() : QList<LvDraft>();
    return *m_drafts;
}

QString LvLibraryMime::mimeType()
{
    return QStringLiteral("application/x-zarnova-lv-library-rows");
}

LvLibraryMime::LvLibraryMime(std::shared_ptr<LvLibraryDrag> payload) : m_payload(std::move(payload))
{
    // The format is announced with no bytes: the rows stay in the payload.
    setData(mimeType(), QByteArray());
}

std::shared_ptr<LvLibraryDrag> LvLibraryMime::payloadOf(const QMimeData* data)
{
    const auto* mime = qobject_cast<const LvLibraryMime*>(data);
    // A drag of another kind fails the cast and gives null.
    return mime && mime->hasFormat(mimeType()) ? mime->payload() : nullptr;
}
