#pragma once

#include "core/ui/app_export.h"

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>

class QPainter;
class QRectF;

// One font's texts shaped once and drawn again from their glyphs: shaping a text costs more than
// drawing it, and the rows of a scrolled or refiltered list show the same texts frame after frame.
// For painting on one thread (the UI thread's views each keep their own).
class ZARN_APP_EXPORT ZarnShapedText {
public:
    explicit ZarnShapedText(const QFont& font = QFont());

    const QFont& font() const { return m_font; }
    // A new font forgets what was shaped with the old one.
    void setFont(const QFont& font);

    // The text's advance on one line.
    double width(const QString& text);
    // The text on one line in the box, vertically centred and placed by the horizontal alignment;
    // cut with "…" to the box's width when `elide`, as QPainter::drawText with
    // Qt::TextSingleLine | Qt::AlignVCenter draws it.
    void draw(QPainter& painter, const QRectF& box, const QString& text, Qt::Alignment horizontal, bool elide = true);

private:
    struct Key {
        QString text;
        // The width cut to, in quarter pixels; -1 uncut.
        int width = -1;
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& key, size_t seed = 0) { return qHashMulti(seed, key.text, key.width); }
    };
    struct Shaped {
        QStaticText text;
        double width = 0;
    };

    const Shaped& shaped(const QString& text, double width);

    QFont m_font;
    double m_ascentDescent = 0;
    QHash<Key, Shaped> m_shaped;
};
