#pragma once

#include <QFont>
#include <QString>

namespace ZarnTextLines {

// The text broken into at most `lines` lines of the width (inside a word only where the word is
// wider than the line), the last one cut with "…" when more follows; the lines joined with "\n".
QString lines(const QString& text, const QFont& font, int width, int lines);

} // namespace ZarnTextLines
