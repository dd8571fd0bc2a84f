#pragma once

#include "core/documents/document_records.h"
#include "core/format/zarn_json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The state of one revision compare while its dialog is open: the newest revision against an
// earlier one, side by side or overlaid. Widget-free; nothing is kept after closing.
class DocumentRevisionCompare {
public:
    enum class Mode { side, overlay };

    // None with fewer than two revisions; else the one before the newest, side by side.
    static std::optional<DocumentRevisionCompare> open(const ManagedDocument& document);

    const ManagedDocument& document() const { return m_document; }
    const DocumentRevision& newest() const { return m_document.revisions.last(); }
    const DocumentRevision& earlier() const { return m_document.revisions.at(m_earlier); }
    int earlierIndex() const { return int(m_earlier); }
    Mode mode() const { return m_mode; }

    // "Unterschiede vergleichen · <title>"
    QString title() const;
    // Every revision but the newest, in list order: "Version n · file name".
    QStringList choices() const;
    // Out of range is ignored.
    void chooseEarlier(int index);
    void setMode(Mode mode) { m_mode = mode; }

    struct Header {
        QString title;
        QString subtitle;
    };
    // Side by side: the earlier's and the newest's; none while overlaid.
    QList<Header> headers() const;
    // "Version a + Version b (50 %)"
    QString badge() const;
    // Of the earlier and the newest preview: "compare-<id>", or "overlay-old-<id>" and
    // "overlay-new-<id>".
    QStringList previewKeys() const;

    ordered_json describe() const;

private:
    explicit DocumentRevisionCompare(ManagedDocument document);

    ManagedDocument m_document;
    qsizetype m_earlier = 0;
    Mode m_mode = Mode::side;
};
