/*
 * Builds words with their bounding boxes from a page's characters, and lower-cases page text
 * without shifting any index. Words are split by spaces, unusable boxes and jumps in position;
 * both functions work on UTF-16 units, so positions in text, boxes and lowered text correspond.
 */
#include "core/plans/plan_text_word.h"

#include <algorithm>
#include <cmath>
#include <optional>

QList<PlanTextWord> PlanTextWord::fromChars(const QString& text, const QList<PlanPageBox>& boxes)
{
    QList<PlanTextWord> words;
    QString buffer;
    PlanPageBox bounds;
    std::optional<PlanPageBox> last;
    const auto endWord = [&] {
        if (!buffer.isEmpty())
            words.append({buffer, bounds.left, bounds.top, bounds.right, bounds.bottom});
        buffer.clear();
        // Without this reset the next character would be measured against the word just closed.
        last.reset();
    };
    const qsizetype n = std::min(text.size(), boxes.size());
    for (qsizetype i = 0; i < n; ++i) {
        const PlanPageBox& box = boxes[i];
        if (text[i].isSpace() || box.isEmpty()) {
            endWord();
            continue;
        }
        if (last) {
            const double h = std::max(last->height(), box.height());
            const double gap = box.left - last->right;
            // The taller of the two boxes sets the tolerance. At a height of 10, a vertical shift
            // above 6, a gap above 10 or a step back of more than 10 starts a new word.
            if (std::abs(box.centreY() - last->centreY()) > 0.6 * h || gap > h || gap < -h)
                endWord();
        }
        // The first box is taken whole; a union with the initial zero box would stretch the word
        // to the page corner.
        if (buffer.isEmpty()) {
            bounds = box;
        } else {
            bounds.left = std::min(bounds.left, box.left);
            bounds.top = std::min(bounds.top, box.top);
            bounds.right = std::max(bounds.right, box.right);
            bounds.bottom = std::max(bounds.bottom, box.bottom);
        }
        buffer.append(text[i]);
        last = box;
    }
    endWord();
    return words;
}

QString planTextLowered(const QString& text)
{
    // QString::toLower can change the length, as "İ" becomes two units. Here the size is fixed and
    // the loop writes every unit.
    QString lowered(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t low = QChar::toLower(QChar::surrogateToUcs4(c, text[i + 1]));
            // A pair whose lower case leaves the supplementary planes stays as it is.
            if (QChar::requiresSurrogates(low)) {
                lowered[i] = QChar::highSurrogate(low);
                lowered[i + 1] = QChar::lowSurrogate(low);
            } else {
                lowered[i] = c;
                lowered[i + 1] = text[i + 1];
            }
            ++i;
            continue;
        }
        lowered[i] = c.toLower();
    }
    return lowered;
}
