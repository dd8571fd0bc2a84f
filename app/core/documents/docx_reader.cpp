/*
 * Turns the main XML part of a DOCX archive into a flat list of paragraph and table blocks in
 * document order. The entry points unzip that part and hand its text to the block scan, which
 * finds the outermost paragraphs and tables, measures them by tag balance and passes the slices to
 * the block builders. No tree is built: the steps run forward tag scanners over views of the same
 * text, compare names without their prefix and seek past what they have handled. The views own
 * nothing, so the text must outlive the scan, while the finished blocks hold their own strings.
 */
#include "core/documents/docx_reader.h"

#include "core/security/safe_zip.h"
#include "core/util/zarn_error.h"

#include <utility>

namespace {

// One tag of the document part: its local name (without prefix), its attribute text and where
// it stands.
struct DocxTag {
    enum class Kind { open, close, empty };
    Kind kind = Kind::open;
    // Both views point into the scanned text and are valid only as long as it is.
    QStringView local;
    QStringView attributes;
    // Offsets count from the start of the text given to the scanner, so they may only slice that
    // same text.
    qsizetype begin = 0; // at "<"
    qsizetype end = 0;   // after ">"
};

// Walks the tags of an XML text from left to right; comments, declarations and CDATA sections
// are stepped over, quoted attribute values may hold ">".
class DocxTagScanner {
public:
    explicit DocxTagScanner(QStringView text, qsizetype from = 0) : m_text(text), m_at(from) {}

    void seek(qsizetype at) { m_at = at; }

    // Gives the next tag and moves behind it; at the end it parks at the text's size, so further
    // calls give nothing until a seek.
    std::optional<DocxTag> next()
    {
        const qsizetype size = m_text.size();
        while (m_at < size) {
            const qsizetype lt = m_text.indexOf(u'<', m_at);
            if (lt < 0)
                break;
            const QStringView rest = m_text.sliced(lt);
            if (rest.startsWith(u"<!--")) {
                skipPast(lt + 4, u"-->");
                continue;
            }
            // Comments and CDATA may hold ">" themselves, so both are tested before the general
            // "<!" case, which stops at the first ">".
            if (rest.startsWith(u"<![CDATA[")) {
                skipPast(lt + 9, u"]]>");
                continue;
            }
            if (rest.startsWith(u"<?") || rest.startsWith(u"<!")) {
                skipPast(lt + 2, u">");
                continue;
            }
            qsizetype i = lt + 1;
            const bool closing = i < size && m_text[i] == u'/';
            if (closing)
                ++i;
            const qsizetype nameStart = i;
            while (i < size && !m_text[i].isSpace() && m_text[i] != u'>' && m_text[i] != u'/' && m_text[i] != u'<')
                ++i;
            if (i == nameStart) {
                m_at = lt + 1; // a lone "<" is no tag
                continue;
            }
            const QStringView name = m_text.sliced(nameStart, i - nameStart);
            const qsizetype attributesStart = i;
            QChar quote;
            // A null quote means outside a value; only there does ">" end the tag, so an attribute
            // like a="x>y" stays whole.
            for (; i < size; ++i) {
                const QChar c = m_text[i];
                if (!quote.isNull()) {
                    if (c == quote)
                        quote = QChar();
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'>') {
                    break;
                }
            }
            if (i >= size)
                break; // a tag cut off at the end
            // For "<w:tab/>" the name ends at 6 and ">" stands at 7; the "/" at 6 makes the tag
            // empty and is cut from the attributes, and the end is 8.
            const bool selfClosing = !closing && i > attributesStart && m_text[i - 1] == u'/';
            DocxTag tag;
            tag.kind = closing ? DocxTag::Kind::close : selfClosing ? DocxTag::Kind::empty : DocxTag::Kind::open;
            // Without a prefix lastIndexOf gives -1, so the slice starts at 0 and keeps the whole
            // name.
            tag.local = name.sliced(name.lastIndexOf(u':') + 1);
            tag.attributes = m_text.sliced(attributesStart, (selfClosing ? i - 1 : i) - attributesStart);
            tag.begin = lt;
            tag.end = i + 1;
            m_at = tag.end;
            return tag;
        }
        m_at = size;
        return std::nullopt;
    }

private:
    void skipPast(qsizetype from, QStringView marker)
    {
        const qsizetype found = m_text.indexOf(marker, from);
        // A marker that never comes ends the scan instead of reading the rest as tags.
        m_at = found < 0 ? m_text.size() : found + marker.size();
    }

    QStringView m_text;
    qsizetype m_at;
};

// Where the element opened by `open` ends, balanced over elements of the same local name: the
// start of its closing tag and the position after it. An element left open runs to the end.
std::pair<qsizetype, qsizetype> docxElementEnd(QStringView text, const DocxTag& open)
{
    // Starts behind the opening tag, which is why the depth begins at 1. With a table in a table
    // it goes 1, 2, 1, 0, and the outer closing tag is the one returned. Empty tags open nothing
    // and leave the depth alone.
    DocxTagScanner scanner(text, open.end);
    int depth = 1;
    while (const std::optional<DocxTag> tag = scanner.next()) {
        if (tag->local != open.local)
            continue;
        if (tag->kind == DocxTag::Kind::open)
            ++depth;
        else if (tag->kind == DocxTag::Kind::close && --depth == 0)
            return {tag->begin, tag->end};
    }
    return {text.size(), text.size()};
}

// The value of the attribute of that local name (any prefix), the first one found.
std::optional<QString> docxAttribute(QStringView attributes, QStringView local)
{
    qsizetype i = 0;
    const qsizetype size = attributes.size();
    while (i < size) {
        while (i < size && (attributes[i].isSpace() || attributes[i] == u'/'))
            ++i;
        const qsizetype nameStart = i;
        while (i < size && attributes[i] != u'=' && !attributes[i].isSpace())
            ++i;
        const QStringView name = attributes.sliced(nameStart, i - nameStart);
        while (i < size && attributes[i].isSpace())
            ++i;
        // A name without "=" or a value without quotes ends the search, even if the wanted
        // attribute would follow.
        if (i >= size || attributes[i] != u'=')
            return std::nullopt;
        ++i;
        while (i < size && attributes[i].isSpace())
            ++i;
        if (i >= size || (attributes[i] != u'"' && attributes[i] != u'\''))
            return std::nullopt;
        const QChar quote = attributes[i++];
        const qsizetype valueStart = i;
        while (i < size && attributes[i] != quote)
            ++i;
        const QStringView value = attributes.sliced(valueStart, i - valueStart);
        ++i;
        // Compared only after the value was read, so that a miss leaves the position behind the
        // closing quote, ready for the next name.
        if (name.sliced(name.lastIndexOf(u':') + 1) == local)
            return DocxReader::xmlDecode(value.toString());
    }
    return std::nullopt;
}

// Word writes its style ids without umlauts ("berschrift1"); names keep them ("Überschrift1").
bool docxHeadingStyle(const QString& style)
{
    // Expects lower case: "Überschrift1" comes in as "überschrift1" and matches just as
    // "berschrift1" does.
    return style.contains(QLatin1String("heading")) || style.contains(QLatin1String("berschrift"));
}

// Needs the whole element with its own p tags, since the depth count below relies on them. A
// paragraph with nothing but white space gives no block.
std::optional<DocxBlock> docxParagraph(QStringView paragraph)
{
    DocxBlock block;
    QString text = DocxReader::docxText(paragraph).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    block.text = std::move(text);
    // Only the paragraph's own properties, not those of a text box's paragraphs inside it.
    std::optional<QString> style;
    int depth = 0;
    DocxTagScanner scanner(paragraph);
    while (const std::optional<DocxTag> tag = scanner.next()) {
        if (tag->local == u"p") {
            if (tag->kind == DocxTag::Kind::open)
                ++depth;
            else if (tag->kind == DocxTag::Kind::close)
                --depth;
            continue;
        }
        // Depth 1 is this paragraph itself; a paragraph in a text box is at 2 or deeper, so its
        // style and numbering are not taken for this one's.
        if (depth != 1 || tag->kind == DocxTag::Kind::close)
            continue;
        if (tag->local == u"pStyle" && !style)
            style = docxAttribute(tag->attributes, u"val");
        else if (tag->local == u"numPr")
            block.listItem = true;
    }
    block.heading = style && docxHeadingStyle(style->toLower());
    return block;
}

// A cell's paragraphs, each on a line of its own; a table inside the cell adds its paragraphs.
QString docxCellText(QStringView cell)
{
    QStringList lines;
    DocxTagScanner scanner(cell);
    while (const std::optional<DocxTag> tag = scanner.next()) {
        if (tag->local != u"p" || tag->kind != DocxTag::Kind::open)
            continue;
        const qsizetype end = docxElementEnd(cell, *tag).second;
        const QString line = DocxReader::docxText(cell.sliced(tag->begin, end - tag->begin)).trimmed();
        if (!line.isEmpty())
            lines.append(line);
        // Jumps behind the paragraph, so one nested in it is not added again as a line of its own.
        scanner.seek(end);
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

// The elements of one local name directly met in `text` (nested ones of the same name stay
// inside theirs), each as its content; a self-closing one gives an empty content.
template <class Each> void docxEachElement(QStringView text, QStringView local, Each each)
{
    DocxTagScanner scanner(text);
    while (const std::optional<DocxTag> tag = scanner.next()) {
        if (tag->local != local || tag->kind == DocxTag::Kind::close)
            continue;
        if (tag->kind == DocxTag::Kind::empty) {
            // An empty cell still counts: its text becomes "" and the cells after it keep their
            // column.
            each(QStringView());
            continue;
        }
        const auto [contentEnd, end] = docxElementEnd(text, *tag);
        each(text.sliced(tag->end, contentEnd - tag->end));
        scanner.seek(end);
    }
}

// Takes the content between the table's tags. Rows without cells are dropped, and a table left
// without rows gives no block.
std::optional<DocxBlock> docxTable(QStringView table)
{
    QList<QStringList> rows;
    docxEachElement(table, u"tr", [&](QStringView row) {
        QStringList cells;
        // The rows and cells of an inner table lie within the outer cell's slice, so they add none
        // to this table.
        docxEachElement(row, u"tc", [&](QStringView cell) { cells.append(docxCellText(cell)); });
        if (!cells.isEmpty())
            rows.append(std::move(cells));
    });
    if (rows.isEmpty())
        return std::nullopt;
    DocxBlock block;
    block.rows = std::move(rows);
    return block;
}

} // namespace

QString DocxReader::xmlDecode(QString text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

QString DocxReader::docxText(QStringView xml)
{
    QString out;
    // Tab stops of the paragraph's properties are no tabs of its text; the fallback copy of a
    // text box would repeat its text.
    int tabStops = 0;
    int fallback = 0;
    DocxTagScanner scanner(xml);
    while (const std::optional<DocxTag> tag = scanner.next()) {
        const bool open = tag->kind == DocxTag::Kind::open;
        const bool close = tag->kind == DocxTag::Kind::close;
        if (tag->local == u"tabs") {
            // Counted as a depth, since the closing tag has to undo the opening one; a
            // self-closing element holds nothing and adds 0.
            tabStops += open ? 1 : close ? -1 : 0;
            continue;
        }
        if (tag->local == u"Fallback") {
            fallback += open ? 1 : close ? -1 : 0;
            continue;
        }
        // Has to come after the two counters: skipping closing tags earlier would leave them
        // raised and suppress the text that follows. It also makes a break written as an opening
        // and a closing tag count once.
        if (fallback > 0 || close)
            continue;
        if (tag->local == u"t") {
            if (!open)
                continue;
            const auto [contentEnd, end] = docxElementEnd(xml, *tag);
            out += xmlDecode(xml.sliced(tag->end, contentEnd - tag->end).toString());
            scanner.seek(end);
        } else if (tag->local == u"tab" && tabStops <= 0) {
            out += QLatin1Char('\t');
        } else if (tag->local == u"br") {
            out += QLatin1Char('\n');
        }
    }
    return out;
}

QList<DocxBlock> DocxReader::blocksOfDocument(QStringView xml)
{
    // Without a body element the whole text is scanned for blocks.
    QStringView body = xml;
    DocxTagScanner find(xml);
    while (const std::optional<DocxTag> tag = find.next()) {
        if (tag->local != u"body" || tag->kind == DocxTag::Kind::close)
            continue;
        if (tag->kind == DocxTag::Kind::empty) {
            body = QStringView();
        } else {
            const qsizetype contentEnd = docxElementEnd(xml, *tag).first;
            body = xml.sliced(tag->end, contentEnd - tag->end);
        }
        break;
    }

    QList<DocxBlock> blocks;
    DocxTagScanner scanner(body);
    while (const std::optional<DocxTag> tag = scanner.next()) {
        const bool table = tag->local == u"tbl";
        // Other elements are entered, not jumped over, so paragraphs and tables wrapped in them
        // are still found.
        if ((!table && tag->local != u"p") || tag->kind != DocxTag::Kind::open)
            continue;
        const auto [contentEnd, end] = docxElementEnd(body, *tag);
        // The table builder gets the content only, the paragraph builder the element with its
        // tags.
        const std::optional<DocxBlock> block = table ? docxTable(body.sliced(tag->end, contentEnd - tag->end))
                                                     : docxParagraph(body.sliced(tag->begin, end - tag->begin));
        if (block)
            blocks.append(*block);
        // Without this jump the paragraphs in a table's cells would come again as blocks of their
        // own.
        scanner.seek(end);
    }
    return blocks;
}

QList<DocxBlock> DocxReader::readDocxBlocks(const QByteArray& bytes)
{
    SafeZipArchive archive = SafeZip::decode(bytes);
    const SafeZipArchive::Entry* entry = archive.find(QStringLiteral("word/document.xml"));
    if (!entry)
        throw ZarnError(QStringLiteral("word/document.xml fehlt."));
    // The decoded string is a temporary that lives until the call has returned, long enough for
    // the views into it.
    return blocksOfDocument(QString::fromUtf8(archive.read(*entry)));
}

QList<DocxBlock> DocxReader::readDocxBlocksOfFile(const QString& file)
{
    SafeZipArchive archive = SafeZip::readArchiveFile(file);
    const SafeZipArchive::Entry* entry = archive.find(QStringLiteral("word/document.xml"));
    if (!entry)
        throw ZarnError(QStringLiteral("word/document.xml fehlt."));
    return blocksOfDocument(QString::fromUtf8(archive.read(*entry)));
}
