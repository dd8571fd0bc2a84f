/*
 * Turns the small markdown subset of a help article into a flat list of blocks, and a block's text
 * into inline spans. The parser goes line by line: the first form that fits decides the block, and
 * plain lines gather into a paragraph until something closes it. Inline marks stay in the block
 * text as written, so the split into spans is a second step on that text. Picture paths are kept
 * as written too and get their resource path separately.
 */
#include "core/help/help_block.h"

#include <QRegularExpression>

QList<HelpBlock> HelpBlock::parse(const QString& markdown)
{
    static const QRegularExpression image(QStringLiteral("^!\\[([^\\]]*)\\]\\(([^)\\s]+)\\)$"));
    static const QRegularExpression headingMarks(QStringLiteral("^#+\\s*"));
    static const QRegularExpression ordered(QStringLiteral("^([0-9]+)\\.\\s+(.*)$"));

    QString text = markdown;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QList<HelpBlock> blocks;
    QStringList paragraph;
    // Has to run before another block is appended, or the gathered text would land behind the
    // block that follows it. With nothing gathered it adds no block, so several blank lines in a
    // row leave no trace.
    const auto closeParagraph = [&] {
        if (paragraph.isEmpty())
            return;
        blocks.append({QStringLiteral("p"), paragraph.join(QLatin1Char(' ')), {}});
        paragraph.clear();
    };

    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            closeParagraph();
            continue;
        }
        if (const QRegularExpressionMatch m = image.match(line); m.hasMatch()) {
            closeParagraph();
            blocks.append({QStringLiteral("img"), m.captured(1), m.captured(2)});
            continue;
        }
        if (line.startsWith(QLatin1String("### "))) {
            closeParagraph();
            blocks.append({QStringLiteral("h3"), line.mid(4).trimmed(), {}});
            continue;
        }
        // Both levels become "h2". A line with four or more marks starts with none of the three
        // prefixes and ends up as ordinary text.
        if (line.startsWith(QLatin1String("## ")) || line.startsWith(QLatin1String("# "))) {
            closeParagraph();
            blocks.append({QStringLiteral("h2"), QString(line).remove(headingMarks).trimmed(), {}});
            continue;
        }
        if (const QRegularExpressionMatch m = ordered.match(line); m.hasMatch()) {
            closeParagraph();
            blocks.append({QStringLiteral("ol"), m.captured(2), m.captured(1)});
            continue;
        }
        if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* "))) {
            closeParagraph();
            blocks.append({QStringLiteral("ul"), line.mid(2).trimmed(), {}});
            continue;
        }
        if (line.startsWith(QLatin1Char('>'))) {
            closeParagraph();
            QString rest = line.mid(1);
            if (!rest.isEmpty() && rest.at(0).isSpace())
                rest.remove(0, 1);
            // Quote lines join into one block as long as no other block lies between them. A blank
            // line adds no block, so "> a", a blank line and "> b" give the single quote "a b".
            if (!blocks.isEmpty() && blocks.last().kind == QLatin1String("quote"))
                blocks.last().text += QLatin1Char(' ') + rest;
            else
                blocks.append({QStringLiteral("quote"), rest, {}});
            continue;
        }
        if (!paragraph.isEmpty()) {
            paragraph.append(line);
            continue;
        }
        // The indent shows only in `raw`, because `line` is trimmed. "1. Open" followed by "   the
        // plan" gives one item "Open the plan". The list forms were tested before, so an indented
        // "- x" starts an item of its own.
        if (!blocks.isEmpty() &&
            (blocks.last().kind == QLatin1String("ol") || blocks.last().kind == QLatin1String("ul")) &&
            raw.startsWith(QLatin1String("  "))) {
            blocks.last().text += QLatin1Char(' ') + line;
            continue;
        }
        paragraph.append(line);
    }
    // The last paragraph may have no line after it that would close it.
    closeParagraph();
    return blocks;
}

QString HelpBlock::assetOf(const QString& path)
{
    return QStringLiteral("docs/handbuch/") + path;
}

QString HelpBlock::resourceOf(const QString& path)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')) ||
        scheme.match(path).hasMatch())
        return {};
    // Backslashes count as separators here, so "a\..\b" is refused like "a/../b". Whole parts are
    // compared: "a..b.png" passes.
    for (const QString& part : QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return {};
    return QStringLiteral(":/") + assetOf(path);
}

QList<HelpSpan> HelpSpan::split(const QString& text)
{
    // The three forms as alternatives: the first match wins, text in between is plain.
    static const QRegularExpression spans(
        QStringLiteral("\\*\\*(.+?)\\*\\*|`([^`]+)`|\\[([^\\]]+)\\]\\(([^)\\s]+)\\)"));
    QList<HelpSpan> result;
    qsizetype at = 0;
    // `at` is the end of the last match, so the gap before each match becomes plain text: "a **b**
    // c" gives plain "a ", bold "b" and, after the loop, plain " c".
    for (auto it = spans.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() > at)
            result.append({Kind::plain, text.mid(at, m.capturedStart() - at), {}});
        // A group that took no part in the match starts at -1, which tells the three alternatives
        // apart.
        if (m.capturedStart(1) >= 0)
            result.append({Kind::bold, m.captured(1), {}});
        else if (m.capturedStart(2) >= 0)
            result.append({Kind::code, m.captured(2), {}});
        else
            result.append({Kind::link, m.captured(3), m.captured(4)});
        at = m.capturedEnd();
    }
    if (at < text.size())
        result.append({Kind::plain, text.mid(at), {}});
    return result;
}
