#pragma once

#include "core/plans/plan_text_word.h"

#include <QList>
#include <QString>

// Builds a page text with one box per character (page points, y downwards): words placed by
// their top-left corner, each character `advance` wide; a blank with the zero box between words.
class PlanTextBuilder {
public:
    PlanTextBuilder& word(const QString& text, double left, double top, double height = 8, double advance = 5)
    {
        if (!m_text.isEmpty()) {
            m_text += QLatin1Char(' ');
            m_boxes.append(PlanPageBox{});
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            m_text += text[i];
            m_boxes.append({left + double(i) * advance, top, left + double(i + 1) * advance, top + height});
        }
        return *this;
    }
    // Words one after another on a line, one character width apart.
    PlanTextBuilder& line(const QStringList& words, double left, double top, double height = 8, double advance = 5)
    {
        double x = left;
        for (const QString& text : words) {
            word(text, x, top, height, advance);
            x += double(text.size() + 1) * advance;
        }
        return *this;
    }

    const QString& text() const { return m_text; }
    const QList<PlanPageBox>& boxes() const { return m_boxes; }
    QList<PlanTextWord> words() const { return PlanTextWord::fromChars(m_text, m_boxes); }

private:
    QString m_text;
    QList<PlanPageBox> m_boxes;
};
