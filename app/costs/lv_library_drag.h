#pragma once

#include "core/ava/lv_structure.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QMimeData>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// What dragging library rows carries: the library, the label under the pointer and a builder of
// the rows' drafts, run the first time the drop asks for them and kept.
class ZARN_APP_EXPORT LvLibraryDrag {
public:
    LvLibraryDrag(QString libraryId, QString label, std::function<QList<LvDraft>()> builder);

    const QString& libraryId() const { return m_libraryId; }
    const QString& label() const { return m_label; }
    // Built at most once.
    const QList<LvDraft>& drafts() const;
    bool built() const { return m_drafts.has_value(); }

private:
    QString m_libraryId;
    QString m_label;
    std::function<QList<LvDraft>()> m_builder;
    mutable std::optional<QList<LvDraft>> m_drafts;
};

// The drag's data inside the process: a MIME type of its own and the payload; nothing leaves the
// process, so other programs see no format they could take.
class ZARN_APP_EXPORT LvLibraryMime : public QMimeData {
    Q_OBJECT
public:
    static QString mimeType();

    explicit LvLibraryMime(std::shared_ptr<LvLibraryDrag> payload);
    const std::shared_ptr<LvLibraryDrag>& payload() const { return m_payload; }
    // The payload of a drag's data when it is a library drag of this process.
    static std::shared_ptr<LvLibraryDrag> payloadOf(const QMimeData* data);

private:
    std::shared_ptr<LvLibraryDrag> m_payload;
};
