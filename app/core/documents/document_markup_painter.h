#pragma once

#include "core/documents/document_markup.h"

#include <QList>
#include <QPen>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <optional>

class QPainter;

// Draws document markups over an image preview or one PDF page: points are scaled to the area,
// stroke widths, pins and texts stay in screen units. Later markups lie on top; the draft last.
class DocumentMarkupPainter {
public:
    DocumentMarkupPainter(QList<DocumentMarkup> markups, std::optional<DocumentMarkup> draft,
                          std::optional<QString> selectedId, QSet<QString> completedRecordIds);

    void paint(QPainter& painter, const QSizeF& size) const;
    // Markups are values copied into every painter: any older one may show something else.
    bool shouldRepaint(const DocumentMarkupPainter&) const { return true; }

    // Scallop radius of a revision cloud: a seventh of the shorter side, held within 8 and 14.
    static double cloudRadius(const QRectF& rect);
    // The tinted box of a note: 7 per character, never narrower than 110.
    static double noteWidth(const QString& label);
    // A pin of a completed record is green; every other markup has its own colour.
    static quint32 pinColor(const DocumentMarkup& markup, const QSet<QString>& completedRecordIds);
    static bool isCompleted(const DocumentMarkup& markup, const QSet<QString>& completedRecordIds);
    // The icon font's symbol of a pin type.
    static QString pinGlyph(const QString& type);

private:
    void paintOne(QPainter& painter, const DocumentMarkup& markup, const QSizeF& size) const;
    void paintPin(QPainter& painter, const DocumentMarkup& markup, const QPointF& at) const;
    void paintText(QPainter& painter, const DocumentMarkup& markup, const QPointF& at) const;
    static void paintCloud(QPainter& painter, const QRectF& rect, const QPen& pen);

    QList<DocumentMarkup> m_markups;
    std::optional<DocumentMarkup> m_draft;
    std::optional<QString> m_selectedId;
    QSet<QString> m_completed;
};
