#pragma once

#include <QList>
#include <QString>

// A box on a page in PDF points with y downwards from the page's top-left corner, or in the
// turned frame of a reading direction. The zero box stands for a character without a usable box.
struct PlanPageBox {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    bool isEmpty() const { return left >= right || top >= bottom; }
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    double centreX() const { return (left + right) / 2; }
    double centreY() const { return (top + bottom) / 2; }
    bool operator==(const PlanPageBox&) const = default;
};

// One word of a page's text layer in the frame of one reading direction ("R", "U", "D", "L"),
// its box the union of its character boxes in that frame.
struct PlanTextWord {
    QString text;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    double height() const { return bottom - top; }
    double centreY() const { return (top + bottom) / 2; }
    PlanPageBox box() const { return {left, top, right, bottom}; }

    // The words of the text in text order; boxes[i] belongs to text[i], and only the first
    // min(text length, box count) characters count.
    static QList<PlanTextWord> fromChars(const QString& text, const QList<PlanPageBox>& boxes);
};

// Page text lower-cased unit for unit (the simple case mapping of each character), so that an
// index into the result is the same index into the text and its boxes. The one rule by which the
// plan readers and the plan text search compare page text.
QString planTextLowered(const QString& text);
