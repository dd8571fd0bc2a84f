/*
 * Breaks a text into a limited number of lines with QTextLayout and returns them joined by line
 * breaks.
 */
#include "core/ui/zarn_text_lines.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

namespace ZarnTextLines {

QString lines(const QString& text, const QFont& font, int width, int lines)
{
    QTextLayout layout(text, font);
    // A word longer than the width breaks inside rather than running past it.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    const QFontMetrics metrics(font);
    for (int n = 0; n < lines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // On the last allowed line with text left over, everything from its start is elided, not
        // just the part that fits; otherwise there would be nothing to cut and no "…".
        // simplified() turns line breaks in the rest into spaces.
        if (n == lines - 1 && line.textStart() + line.textLength() < text.size()) {
            shown << metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        shown << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return shown.join(QLatin1Char('\n'));
}

} // namespace ZarnTextLines
