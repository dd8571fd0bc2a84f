/*
 * Converts between a delta and an editable QTextDocument and edits the latter. Building gathers a
 * line until its break arrives, since only the break tells how the line looks. Each character and
 * block format then carries its source attributes as JSON text in a custom property, next to the
 * visible formatting made from them. Edits read those attributes, change them and make the
 * formatting anew from the look stored on the document, so that look must be set first. On the way
 * back the stored text is used where there is one, and attributes are derived from the visible
 * format where there is none.
 */
#include "core/templates/rich_template_codec.h"

#include <QFont>
#include <QHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

namespace {

// On-screen pixels per point at print scale.
constexpr double sheetScale = 1.33;
// Bounds the indent read from attributes and the one set by shiftIndent; a stored larger value is
// shown as 8.
constexpr int maxIndent = 8;
// For characters without a colour of their own outside headings.
const QColor bodyColor(0x17, 0x21, 0x2B);
// The attributes that belong to a line and not to its characters. They may still stand on
// characters, when one operation holds both text and its break.
const char* const lineKeys[] = {"header", "list", "align", "indent"};

// Names of dynamic properties on the document; storeLook writes them and lookOf reads them, so
// both must use the same ones.
const char* const lookFont = "zarnRichFont";
const char* const lookShownFont = "zarnRichShownFont";
const char* const lookSize = "zarnRichSize";
const char* const lookHeading = "zarnRichHeadingColor";

// The font on screen may differ from the template's own; an empty shownFont means they are the
// same.
QString shownFamily(const RichTemplateLook& look)
{
    return look.shownFont.isEmpty() ? look.font : look.shownFont;
}

// These texts are stored in formats and compared as strings to merge runs and find cached formats,
// so the same members in another order count as different.
QString compact(const ordered_json& value)
{
    return ZarnJson::writeString(value);
}

// Missing, broken or non-object content gives an empty object, so callers need no error path.
ordered_json objectOf(const QVariant& property)
{
    if (!property.isValid())
        return ordered_json::object();
    std::optional<ordered_json> parsed = ZarnJson::tryParse(property.toString().toUtf8());
    return parsed && parsed->is_object() ? *parsed : ordered_json::object();
}

// Whole numbers stay integers in the delta (12, not 12.0).
ordered_json numberJson(double value)
{
    const double whole = std::round(value);
    // The second bound keeps the cast well inside the integer range.
    if (std::abs(value - whole) < 1e-9 && std::abs(whole) < 1e9)
        return ordered_json(qint64(whole));
    return ordered_json(value);
}

// At a base of 10, levels 1 to 3 give 16, 13 and 11.2 points. Deeper levels keep the base size and
// stand out only by weight and colour.
double headingFactor(int header)
{
    switch (header) {
    case 1:
        return 1.6;
    case 2:
        return 1.3;
    case 3:
        return 1.12;
    default:
        return 1.0;
    }
}

// The one place where character attributes become visible formatting. The result depends only on
// the three arguments, which is what lets build cache it.
QTextCharFormat charLook(const ordered_json& attributes, int header, const RichTemplateLook& look)
{
    const RichSpan style = RichTemplate::spanStyle(attributes, look.size);
    QTextCharFormat format;
    QStringList families;
    if (style.font)
        families << *style.font;
    // The shown family and two common fonts follow the character's own font, as fallbacks when
    // that one is not installed.
    families << shownFamily(look) << QStringLiteral("Segoe UI") << QStringLiteral("Arial");
    format.setFontFamilies(families);
    // An own size wins over the heading's: at a base of 10, level 2 text shows at 13 points, but
    // with size 9 it stays at 9.
    format.setFontPointSize(style.size.value_or(look.size * headingFactor(header)));
    format.setFontWeight(style.bold || header > 0 ? QFont::Bold : QFont::Normal);
    format.setFontItalic(style.italic);
    format.setFontUnderline(style.underline);
    format.setFontStrikeOut(style.strike);
    format.setForeground(style.color ? QColor::fromRgba(*style.color) : header > 0 ? look.headingColor : bodyColor);
    // Shown, though the editor offers no control for them.
    const auto link = attributes.find("link");
    if (link != attributes.end() && link->is_string()) {
        format.setAnchor(true);
        format.setAnchorHref(ZarnJson::toQString(link->get<std::string>()));
        // Only shown; the stored attributes get no "underline", so none is written back.
        format.setFontUnderline(true);
    }
    const auto background = attributes.find("background");
    if (background != attributes.end()) {
        // Wrapped as "color" so that backgrounds follow the same parsing rules as text colours.
        const RichSpan shade = RichTemplate::spanStyle(ordered_json{{"color", *background}}, look.size);
        if (shade.color)
            format.setBackground(QColor::fromRgba(*shade.color));
    }
    // This property, not the formatting above, is what inlineAttributes reads. Formatting set on
    // characters without updating it is therefore lost on the way back to a delta.
    format.setProperty(RichTemplateCodec::inlineProperty, compact(attributes));
    return format;
}

// The characters' format in the document's look, keeping what else the old format carried.
QTextCharFormat restyled(const QTextCharFormat& old, const ordered_json& attributes, int header,
                         const RichTemplateLook& look)
{
    QTextCharFormat format = charLook(attributes, header, look);
    // Without these two, an embedded object would turn into a bare replacement character and
    // unknown keys of the operation would vanish. Other properties of the old format are dropped.
    for (const int key : {int(RichTemplateCodec::embedProperty), int(RichTemplateCodec::extrasProperty)}) {
        if (old.hasProperty(key))
            format.setProperty(key, old.property(key));
    }
    return format;
}

QString colorText(const QBrush& brush)
{
    // Gives "#rrggbb"; an alpha value is not kept.
    return brush.color().name(QColor::HexRgb);
}

// What a format without our attributes looks like as attributes: pasted rich text.
ordered_json derivedInline(const QTextCharFormat& format, int header)
{
    ordered_json a = ordered_json::object();
    // A heading's weight and size come from its level.
    if (header <= 0 && format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::DemiBold)
        a["bold"] = true;
    if (format.fontItalic())
        a["italic"] = true;
    // A link's underline and colour are left out, because they count as the look of the link
    // itself.
    const bool anchor = format.isAnchor() && !format.anchorHref().isEmpty();
    if (!anchor && format.fontUnderline())
        a["underline"] = true;
    if (format.fontStrikeOut())
        a["strike"] = true;
    if (!anchor && format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        a["color"] = ZarnJson::toStd(colorText(format.foreground()));
    // Points are preferred; pixels are converted at 0.75, so 16 pixels give 12 points.
    if (header <= 0) {
        if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
            a["size"] = numberJson(format.fontPointSize());
        else if (format.hasProperty(QTextFormat::FontPixelSize) && format.intProperty(QTextFormat::FontPixelSize) > 0)
            a["size"] = numberJson(format.intProperty(QTextFormat::FontPixelSize) * 0.75);
    }
    // Only the first family is taken; the rest are fallbacks.
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        a["font"] = ZarnJson::toStd(families.first());
    if (anchor)
        a["link"] = ZarnJson::toStd(format.anchorHref());
    if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
        a["background"] = ZarnJson::toStd(colorText(format.background()));
    return a;
}

int visibleHeader(const QTextBlock& block)
{
    return std::max(0, block.blockFormat().headingLevel());
}

// Letters and Roman numerals also count as ordered, so a delta does not tell them from plain
// numbers.
QString listKind(const QTextListFormat& format)
{
    switch (format.style()) {
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman:
        return QStringLiteral("ordered");
    default:
        return QStringLiteral("bullet");
    }
}

QString alignName(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (alignment & Qt::AlignJustify)
        return QStringLiteral("justify");
    if (alignment & (Qt::AlignRight | Qt::AlignTrailing))
        return QStringLiteral("right");
    // Also the answer when no horizontal flag is set.
    return QStringLiteral("left");
}

// What a line's attributes show: the level, the list kind ("ordered", "bullet" or none), the
// alignment and the indent.
struct LineShown {
    int header = 0;
    // Empty for a line outside any list.
    QString list;
    QString align;
    // Counted from 0 in lists too, although Qt's list formats start at 1.
    int indent = 0;
};

// Brings free attribute values down to what can be shown: an unknown list kind becomes "bullet",
// an unknown alignment "left", a negative header 0 and an indent of 12 becomes 8. The attributes
// themselves stay as written.
LineShown shownOf(const ordered_json& attributes)
{
    const RichLine line = RichTemplate::lineStyle(attributes);
    LineShown shown;
    shown.header = std::max(0, line.header);
    shown.list = line.list.isEmpty() ? QString() : line.list == u"ordered" ? line.list : QStringLiteral("bullet");
    shown.align = (line.align == u"center" || line.align == u"right" || line.align == u"justify")
                      ? line.align
                      : QStringLiteral("left");
    shown.indent = std::clamp(line.indent, 0, maxIndent);
    return shown;
}

// The counterpart that reads the visible state of a block, so that lineAttributes can compare the
// two.
LineShown shownOf(const QTextBlock& block)
{
    LineShown shown;
    const QTextBlockFormat format = block.blockFormat();
    shown.header = visibleHeader(block);
    shown.align = alignName(format.alignment());
    if (const QTextList* list = block.textList()) {
        shown.list = listKind(list->format());
        // The list carries the indent of its items, one higher than the attribute: a list indent
        // of 3 means 2.
        shown.indent = std::max(0, list->format().indent() - 1);
    } else {
        shown.indent = std::max(0, format.indent());
    }
    return shown;
}

// A property that was never stored leaves the default of RichTemplateLook in place.
RichTemplateLook lookOf(const QTextDocument& document)
{
    RichTemplateLook look;
    const QVariant font = document.property(lookFont);
    if (font.isValid())
        look.font = font.toString();
    const QVariant size = document.property(lookSize);
    if (size.isValid())
        look.size = size.toDouble();
    // Needs no check: a missing property reads as an empty string, which shownFamily takes as no
    // separate font.
    look.shownFont = document.property(lookShownFont).toString();
    const QVariant heading = document.property(lookHeading);
    if (heading.isValid())
        look.headingColor = heading.value<QColor>();
    return look;
}

// Keeps the look with the document, so that later edits can restyle text without being handed it
// again.
void storeLook(QTextDocument& document, const RichTemplateLook& look)
{
    document.setProperty(lookFont, look.font);
    document.setProperty(lookSize, look.size);
    document.setProperty(lookHeading, look.headingColor);
    document.setProperty(lookShownFont, look.shownFont);
    QFont font(shownFamily(look));
    font.setFamilies({shownFamily(look), QStringLiteral("Segoe UI"), QStringLiteral("Arial")});
    font.setPointSizeF(look.size);
    // Set from the shown family, so text without a format of its own has the same font as the
    // rest.
    document.setDefaultFont(font);
    document.setIndentWidth(14 * sheetScale);
}

// Starts from the format handed in, so properties it does not set, such as the extras of a line,
// survive a restyle.
QTextBlockFormat blockLook(QTextBlockFormat format, const ordered_json& attributes, const RichTemplateLook& look)
{
    const LineShown shown = shownOf(attributes);
    format.setHeadingLevel(shown.header);
    if (shown.align == u"center")
        format.setAlignment(Qt::AlignHCenter);
    else if (shown.align == u"right")
        format.setAlignment(Qt::AlignRight);
    else if (shown.align == u"justify")
        format.setAlignment(Qt::AlignJustify);
    else
        format.setAlignment(Qt::AlignLeft);
    const bool heading = shown.header > 0;
    format.setLineHeight(heading ? 120 : 135, QTextBlockFormat::ProportionalHeight);
    double top = 0;
    double bottom = 0;
    // At a base of 10, a level 1 heading gets 0.6 * 10 * 1.6 * 1.33, about 12.8, above it.
    if (heading)
        top = 0.6 * look.size * headingFactor(shown.header) * sheetScale;
    if (!shown.list.isEmpty()) {
        top += 2 * sheetScale;
        bottom = 1.5 * sheetScale;
    }
    format.setTopMargin(top);
    format.setBottomMargin(bottom);
    // A list item gets its indent from the list format; setting it here as well would indent it
    // twice.
    format.setIndent(shown.list.isEmpty() ? shown.indent : 0);
    // The attributes as given, not the reduced values shown, so that an unknown kind or a large
    // indent survives.
    format.setProperty(RichTemplateCodec::lineProperty, compact(attributes));
    return format;
}

// Accepts a null list, which never fits.
bool listFits(const QTextList* list, const LineShown& shown)
{
    return list && listKind(list->format()) == shown.list && list->format().indent() == shown.indent + 1;
}

// Puts the block into the list its attributes ask for (joining the one of the line before when
// it is of the same kind and indent), or out of any list.
void placeInList(const QTextBlock& block, const LineShown& shown)
{
    QTextList* current = block.textList();
    if (shown.list.isEmpty()) {
        if (current)
            current->remove(block);
        return;
    }
    // Lines join through the block directly before, so a plain line between two lists keeps them
    // apart.
    QTextList* before = block.previous().isValid() ? block.previous().textList() : nullptr;
    if (listFits(before, shown)) {
        if (current == before)
            return;
        if (current)
            current->remove(block);
        before->add(block);
        return;
    }
    // The first item of a fitting list stays, and the items after it keep their list. A later item
    // that no longer follows a fitting line goes on to a new list, so its numbering starts again.
    if (listFits(current, shown) && current->itemNumber(block) == 0)
        return;
    if (current)
        current->remove(block);
    QTextListFormat format;
    format.setStyle(shown.list == u"ordered" ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
    // One higher than the attribute, to match listFits and shownOf.
    format.setIndent(shown.indent + 1);
    QTextCursor(block).createList(format);
}

// Shows the block's line attributes and its characters in the look.
void applyLine(const QTextBlock& block, const ordered_json& attributes, const RichTemplateLook& look)
{
    QTextCursor cursor(block);
    cursor.setBlockFormat(blockLook(block.blockFormat(), attributes, look));
    const QTextBlock shown = cursor.block();
    // Comes after the block format, since joining or leaving a list changes the block again.
    placeInList(shown, shownOf(attributes));
    if (shownOf(attributes).list.isEmpty()) {
        // Leaving a list resets the indent.
        QTextBlockFormat format = shown.blockFormat();
        format.setIndent(shownOf(attributes).indent);
        cursor.setBlockFormat(format);
    }
    // The new level, used for all characters below, so their size, weight and colour follow when a
    // line becomes a heading or stops being one.
    const int header = shownOf(attributes).header;
    // Collected before anything is changed, because setting a character format can split or merge
    // the fragments being walked.
    QList<std::pair<std::pair<int, int>, QTextCharFormat>> segments;
    for (auto it = shown.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat old = fragment.charFormat();
        const ordered_json inlineAttributes = RichTemplateCodec::inlineAttributes(old, header);
        segments.append({{fragment.position(), fragment.position() + fragment.length()},
                         restyled(old, inlineAttributes, header, look)});
    }
    for (const auto& [range, format] : segments) {
        QTextCursor segment(cursor.document());
        segment.setPosition(range.first);
        segment.setPosition(range.second, QTextCursor::KeepAnchor);
        segment.setCharFormat(format);
    }
    // The block's own character format is restyled too; it is what an empty line shows, having no
    // fragments.
    const QTextCharFormat blockChar = QTextCursor(shown).blockCharFormat();
    QTextCursor(shown).setBlockCharFormat(
        restyled(blockChar, RichTemplateCodec::inlineAttributes(blockChar, header), header, look));
}

// An operation's insert (none for an operation without one), its attributes and its other keys.
struct OpParts {
    // Points into the operation given to partsOf, which must outlive this struct.
    const ordered_json* insert;
    ordered_json attributes;
    // Compact JSON of the keys other than "insert" and "attributes"; empty when there are none.
    QString extras;
};

// Separates the keys understood here from the rest, which travel along as text and are put back by
// deltaBetween.
std::optional<OpParts> partsOf(const ordered_json& op)
{
    if (!op.is_object())
        return std::nullopt;
    const auto insert = op.find("insert");
    if (insert == op.end() || insert->is_null())
        return std::nullopt;
    OpParts parts{&*insert, ordered_json::object(), QString()};
    ordered_json extras = ordered_json::object();
    for (auto it = op.begin(); it != op.end(); ++it) {
        if (it.key() == "attributes") {
            // Attributes of another type are dropped, and the operation counts as unformatted.
            if (it->is_object())
                parts.attributes = *it;
        } else if (it.key() != "insert") {
            extras[it.key()] = it.value();
        }
    }
    if (!extras.empty())
        parts.extras = compact(extras);
    return parts;
}

// One line of the delta waiting for its line break, which says how its characters look.
struct PendingSegment {
    // Empty for an embedded object.
    QString text;
    ordered_json attributes;
    // The attributes' compact text, made once per operation.
    QString attributesText;
    QString extras;
    // The object's compact JSON; a non-empty value marks the segment as embedded and decides how
    // closeLine inserts it.
    QString embed;
};

std::unique_ptr<QTextDocument> build(const RichTemplate& rich, const RichTemplateLook& look)
{
    auto document = std::make_unique<QTextDocument>();
    // Undo is off while building, so the first undo cannot take the loaded text away.
    document->setUndoRedoEnabled(false);
    storeLook(*document, look);
    QTextCursor cursor(document.get());
    cursor.beginEditBlock();
    QList<PendingSegment> line;
    // A new document already holds one empty block. The first line fills it, and only later ones
    // insert a block.
    bool pendingBlock = false;
    // Keyed by attribute text and heading level; the look is the same throughout one build, so it
    // is no part of the key.
    QHash<std::pair<QString, int>, QTextCharFormat> formats;
    const auto formatFor = [&](const ordered_json& attributes, const QString& attributesText, int header) {
        const std::pair<QString, int> key(attributesText, header);
        auto it = formats.find(key);
        if (it == formats.end())
            it = formats.insert(key, charLook(attributes, header, look));
        return *it;
    };
    // Writes the gathered segments as one block. They had to wait because the heading level, which
    // sets their size and weight, comes with the break.
    const auto closeLine = [&](const ordered_json& lineAttributes, const QString& extras) {
        const LineShown shown = shownOf(lineAttributes);
        const int header = shown.header;
        // The line's formats go in with its block, in one step, joining the list of the line
        // before where it continues it.
        QTextBlockFormat blockFormat = blockLook(QTextBlockFormat(), lineAttributes, look);
        if (!extras.isEmpty())
            blockFormat.setProperty(RichTemplateCodec::extrasProperty, extras);
        const QTextCharFormat blockChar = formatFor(ordered_json::object(), QStringLiteral("{}"), header);
        if (pendingBlock) {
            // The object index makes the new block a member of that list from the start, so
            // placeInList finds it in place and has nothing to do.
            if (QTextList* before = cursor.block().textList(); !shown.list.isEmpty() && listFits(before, shown))
                blockFormat.setObjectIndex(before->objectIndex());
            cursor.insertBlock(blockFormat, blockChar);
        } else {
            cursor.setBlockFormat(blockFormat);
            cursor.setBlockCharFormat(blockChar);
        }
        pendingBlock = true;
        for (const PendingSegment& segment : line) {
            // A copy, so the extras and embed set below do not reach the cached format.
            QTextCharFormat format = formatFor(segment.attributes, segment.attributesText, header);
            if (!segment.extras.isEmpty())
                format.setProperty(RichTemplateCodec::extrasProperty, segment.extras);
            if (!segment.embed.isEmpty()) {
                format.setProperty(RichTemplateCodec::embedProperty, segment.embed);
                // An embedded object takes one character position; its content lives only in the
                // format property.
                cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
            } else {
                cursor.insertText(segment.text, format);
            }
        }
        line.clear();
        placeInList(cursor.block(), shown);
    };
    // Example: "A\nB" with header 1 queues A and closes it as a heading, while B waits for the
    // next break and takes its level from there.
    for (const ordered_json& op : rich.delta()) {
        const std::optional<OpParts> parts = partsOf(op);
        if (!parts)
            continue;
        const ordered_json* insert = parts->insert;
        const ordered_json& attributes = parts->attributes;
        const QString attributesText = compact(attributes);
        const QString& extrasText = parts->extras;
        if (!insert->is_string()) {
            line.append({QString(), attributes, attributesText, extrasText, compact(*insert)});
            continue;
        }
        const QStringList segments = ZarnJson::toQString(insert->get<std::string>()).split(u'\n');
        for (qsizetype i = 0; i < segments.size(); ++i) {
            if (!segments[i].isEmpty())
                line.append({segments[i], attributes, attributesText, extrasText, QString()});
            if (i + 1 < segments.size())
                closeLine(attributes, extrasText);
        }
    }
    // Text without a final break still gets its block, and an empty delta still formats the first
    // one. A delta ending in a break adds no empty block, since the document's end stands for that
    // break.
    if (!line.isEmpty() || !pendingBlock)
        closeLine(ordered_json::object(), QString());
    cursor.endEditBlock();
    document->setUndoRedoEnabled(true);
    // Loading is not an edit, so the document starts out unmodified.
    document->setModified(false);
    return document;
}

// A run of the delta on its way out: text (with line breaks) or one embedded object.
struct OutRun {
    std::string text;
    QString attributes;
    QString extras;
    // When set, the text stays empty and the run is never merged with its neighbours.
    std::optional<ordered_json> embed;
};

// The selection's fragments, cut to it, with their block.
struct SelectedSegment {
    int start;
    // Exclusive, as a position in the document.
    int end;
    QTextCharFormat format;
    QTextBlock block;
};

// Returns copies, so callers may reformat the document while going through them. A selection from
// 3 to 8 cuts a fragment from 5 to 12 down to 5 to 8, and a block that only starts at the end of
// the selection is left out.
QList<SelectedSegment> selectedSegments(const QTextCursor& cursor)
{
    QList<SelectedSegment> segments;
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const QTextDocument* document = cursor.document();
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int a = std::max(start, fragment.position());
            const int b = std::min(end, fragment.position() + fragment.length());
            if (a < b)
                segments.append({a, b, fragment.charFormat(), block});
        }
    }
    return segments;
}

// The shared path of the character edits: read the attributes, let the callback change them, then
// rebuild the format. Fragments are handled one by one, so each keeps the attributes the change
// does not touch.
void reformat(QTextCursor& cursor, const std::function<void(ordered_json&)>& change)
{
    QTextDocument* document = cursor.document();
    const RichTemplateLook look = lookOf(*document);
    // Without a selection the change applies to the cursor's own format, and so to the text
    // inserted next through it.
    if (!cursor.hasSelection()) {
        const int header = visibleHeader(cursor.block());
        const QTextCharFormat old = cursor.charFormat();
        ordered_json attributes = RichTemplateCodec::inlineAttributes(old, header);
        change(attributes);
        QTextCharFormat format = restyled(old, attributes, header, look);
        // Otherwise text typed right after an embedded object would carry its property and be
        // written out as that object again.
        format.clearProperty(RichTemplateCodec::embedProperty);
        cursor.setCharFormat(format);
        return;
    }
    const QList<SelectedSegment> segments = selectedSegments(cursor);
    // One edit block, so a single undo takes back the change to every fragment.
    cursor.beginEditBlock();
    for (const SelectedSegment& segment : segments) {
        const int header = visibleHeader(segment.block);
        ordered_json attributes = RichTemplateCodec::inlineAttributes(segment.format, header);
        change(attributes);
        QTextCursor part(document);
        part.setPosition(segment.start);
        part.setPosition(segment.end, QTextCursor::KeepAnchor);
        part.setCharFormat(restyled(segment.format, attributes, header, look));
    }
    cursor.endEditBlock();
}

// The same pattern for whole lines. Without a selection it changes the cursor's line; with one,
// each line it touches, including a last one it only reaches the start of.
void relines(QTextCursor& cursor, const std::function<void(ordered_json&)>& change)
{
    QTextDocument* document = cursor.document();
    const RichTemplateLook look = lookOf(*document);
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    cursor.beginEditBlock();
    const int first = document->findBlock(start).blockNumber();
    const int last = document->findBlock(end).blockNumber();
    for (int number = first; number <= last; ++number) {
        // Fetched anew by number on each round, since applyLine changes blocks and lists but not
        // the number of lines.
        const QTextBlock block = document->findBlockByNumber(number);
        ordered_json attributes = RichTemplateCodec::lineAttributes(block);
        change(attributes);
        applyLine(block, attributes, look);
    }
    cursor.endEditBlock();
}

// Null means removal, so a default value leaves no key behind in the delta.
void setOrErase(ordered_json& attributes, const std::string& key, const ordered_json& value)
{
    if (value.is_null())
        attributes.erase(key);
    else
        attributes[key] = value;
}

// The operations of the characters from `from` to `to`, line breaks included where they lie
// inside.
std::vector<ordered_json> deltaBetween(const QTextDocument& document, int from, int to)
{
    // Gathered as flat runs first and turned into JSON afterwards, so neighbours can be merged by
    // comparing two strings.
    std::vector<OutRun> runs;
    // Many runs share the same attribute or embed text; each distinct text is parsed once.
    QHash<QString, ordered_json> parsed;
    // Joins text to the run before when attributes and extras are the same. An unformatted "A" and
    // its plain break thus become one "A\n".
    const auto append = [&runs](std::string text, const QString& attributes, const QString& extras) {
        if (!runs.empty() && !runs.back().embed && runs.back().attributes == attributes &&
            runs.back().extras == extras) {
            runs.back().text += text;
            return;
        }
        runs.push_back({std::move(text), attributes, extras, std::nullopt});
    };
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
        const ordered_json line = RichTemplateCodec::lineAttributes(block);
        const int header = visibleHeader(block);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int a = std::max(from, fragment.position());
            const int b = std::min(to, fragment.position() + fragment.length());
            if (a >= b)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            QString attributesText = format.stringProperty(RichTemplateCodec::inlineProperty);
            // Our own attributes stand as written, unless they name a line attribute, which stays
            // on characters only while their line still has it.
            const bool own = format.hasProperty(RichTemplateCodec::inlineProperty);
            static const QString quotedLineKeys[] = {QStringLiteral("\"header\""), QStringLiteral("\"list\""),
                                                     QStringLiteral("\"align\""), QStringLiteral("\"indent\"")};
            // A plain text search that may also hit a value, such as a font called "list". That
            // only leads to the slower path below, which leaves such attributes as they are.
            const bool namesLineKey = std::any_of(std::begin(quotedLineKeys), std::end(quotedLineKeys),
                                                  [&](const QString& key) { return attributesText.contains(key); });
            if (!own || namesLineKey) {
                ordered_json attributes = RichTemplateCodec::inlineAttributes(format, header);
                for (const char* key : lineKeys) {
                    const auto found = attributes.find(key);
                    if (found != attributes.end()) {
                        const auto onLine = line.find(key);
                        // In an operation "A\n" with header 1, the A carries the header too. While
                        // the line keeps level 1, both stay equal and merge back into one
                        // operation; once the line goes to level 2, the old header is taken off
                        // the A.
                        if (onLine == line.end() || *onLine != *found)
                            attributes.erase(key);
                    }
                }
                attributesText = compact(attributes);
            }
            const QString extras = format.stringProperty(RichTemplateCodec::extrasProperty);
            if (format.hasProperty(RichTemplateCodec::embedProperty)) {
                const QString embedText = format.stringProperty(RichTemplateCodec::embedProperty);
                auto known = parsed.find(embedText);
                if (known == parsed.end())
                    known = parsed.insert(embedText, ZarnJson::tryParse(embedText.toUtf8()).value_or(ordered_json()));
                // Equal objects side by side can share one fragment, so each character gives an
                // operation of its own.
                for (int i = a; i < b; ++i)
                    runs.push_back({std::string(), attributesText, extras, *known});
                continue;
            }
            QString text = fragment.text().mid(a - fragment.position(), b - a);
            text.replace(QChar::ParagraphSeparator, u'\n');
            append(ZarnJson::toStd(text), attributesText, extras);
        }
        // The length of a block includes its break: a block at 10 with length 6 has its break at
        // 15. A range ending at 15 leaves it out, one ending at 16 takes it in.
        const int lineBreak = block.position() + block.length() - 1;
        if (lineBreak >= from && lineBreak < to)
            append("\n", compact(line), block.blockFormat().stringProperty(RichTemplateCodec::extrasProperty));
    }
    std::vector<ordered_json> delta;
    delta.reserve(runs.size());
    for (OutRun& run : runs) {
        ordered_json op = ordered_json::object();
        if (run.embed)
            op["insert"] = *run.embed;
        else
            op["insert"] = std::move(run.text);
        auto known = parsed.find(run.attributes);
        if (known == parsed.end())
            known = parsed.insert(run.attributes, objectOf(run.attributes));
        // An empty object is left out, so unformatted text has no "attributes" key.
        if (!known->empty())
            op["attributes"] = *known;
        if (!run.extras.isEmpty()) {
            const ordered_json extras = objectOf(run.extras);
            // Added last, so the unknown keys follow the known ones.
            for (auto it = extras.begin(); it != extras.end(); ++it)
                op[it.key()] = it.value();
        }
        delta.push_back(std::move(op));
    }
    return delta;
}

} // namespace

std::unique_ptr<QTextDocument> RichTemplateCodec::document(const RichTemplate& rich, const QColor& headingColor)
{
    const RichTemplateLook look{rich.font(), rich.size(), headingColor};
    try {
        return build(rich, look);
    } catch (const std::exception&) {
        // The text survives without its formats.
        auto document = std::make_unique<QTextDocument>();
        // The look is needed here too, because later edits read it back from the document.
        storeLook(*document, look);
        QTextCursor(document.get()).insertText(rich.plainText());
        // Keeps undo from removing the text that was just loaded.
        document->clearUndoRedoStacks();
        return document;
    }
}

// Font and size come from the caller; those in the look stored on the document are not consulted.
RichTemplate RichTemplateCodec::toTemplate(const QTextDocument& document, const QString& font, double size)
{
    // The last line break is the document's own end, which no selection reaches.
    return RichTemplate(deltaBetween(document, 0, document.characterCount()), font, size);
}

// An empty selection gives no operations. The break of the last selected line is included only
// when the selection goes past it.
std::vector<ordered_json> RichTemplateCodec::deltaOf(const QTextCursor& selection)
{
    return deltaBetween(*selection.document(), selection.selectionStart(), selection.selectionEnd());
}

// Replaces the selection in one undo step. Text after the last break joins the line the cursor is
// in and takes that line's heading level.
void RichTemplateCodec::insertDelta(QTextCursor& cursor, const std::vector<ordered_json>& delta)
{
    QTextDocument* document = cursor.document();
    const RichTemplateLook look = lookOf(*document);
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    for (const ordered_json& op : delta) {
        const std::optional<OpParts> parts = partsOf(op);
        if (!parts)
            continue;
        const ordered_json* insert = parts->insert;
        // Made anew for each insert, because a break moves the cursor into another block, whose
        // level may differ.
        const auto format = [&] {
            QTextCharFormat shown = charLook(parts->attributes, visibleHeader(cursor.block()), look);
            if (!parts->extras.isEmpty())
                shown.setProperty(extrasProperty, parts->extras);
            return shown;
        };
        if (!insert->is_string()) {
            QTextCharFormat embed = format();
            embed.setProperty(embedProperty, compact(*insert));
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), embed);
            continue;
        }
        const QStringList segments = ZarnJson::toQString(insert->get<std::string>()).split(u'\n');
        for (qsizetype i = 0; i < segments.size(); ++i) {
            if (!segments[i].isEmpty())
                cursor.insertText(segments[i], format());
            if (i + 1 < segments.size()) {
                // The break's attributes belong to the line it ends.
                const int ended = cursor.block().position();
                cursor.insertBlock();
                // Styles the whole ended line, including text that stood there before the
                // insertion. The new block starts with a copy of the former line format, so the
                // rest of a split line keeps its look.
                applyLine(document->findBlock(ended), parts->attributes, look);
            }
        }
    }
    cursor.endEditBlock();
}

RichTemplateLook RichTemplateCodec::look(const QTextDocument& document)
{
    return lookOf(document);
}

void RichTemplateCodec::setLook(QTextDocument& document, const RichTemplateLook& look)
{
    document.setUndoRedoEnabled(false);
    storeLook(document, look);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        applyLine(block, lineAttributes(block), look);
    document.setUndoRedoEnabled(true);
}

// The stored attributes win even when they are empty; only a format that never had them is read by
// its looks.
ordered_json RichTemplateCodec::inlineAttributes(const QTextCharFormat& format, int header)
{
    if (format.hasProperty(inlineProperty))
        return objectOf(format.property(inlineProperty));
    return derivedInline(format, header);
}

// Starts from the stored attributes and corrects only what no longer matches the block. A stored
// indent of 12 shows as 8, compares equal and stays 12; a header whose level has been removed from
// the block is erased.
ordered_json RichTemplateCodec::lineAttributes(const QTextBlock& block)
{
    const QTextBlockFormat format = block.blockFormat();
    ordered_json attributes = objectOf(format.property(lineProperty));
    const LineShown stored = shownOf(attributes);
    const LineShown shown = shownOf(block);
    // What the block shows wins; a stored value that shows the same is kept as written.
    if (stored.header != shown.header)
        setOrErase(attributes, "header", shown.header > 0 ? ordered_json(shown.header) : ordered_json());
    if (stored.list != shown.list)
        setOrErase(attributes, "list",
                   shown.list.isEmpty() ? ordered_json() : ordered_json(ZarnJson::toStd(shown.list)));
    if (stored.align != shown.align)
        setOrErase(attributes, "align",
                   shown.align == u"left" ? ordered_json() : ordered_json(ZarnJson::toStd(shown.align)));
    if (stored.indent != shown.indent)
        setOrErase(attributes, "indent", shown.indent > 0 ? ordered_json(shown.indent) : ordered_json());
    return attributes;
}

// The attributes shared by all selected characters: bold red text next to bold text gives only
// bold. A selection without characters, such as a single line break, gives an empty object.
ordered_json RichTemplateCodec::commonInline(const QTextCursor& cursor)
{
    if (!cursor.hasSelection())
        return inlineAttributes(cursor.charFormat(), visibleHeader(cursor.block()));
    std::optional<ordered_json> common;
    for (const SelectedSegment& segment : selectedSegments(cursor)) {
        const ordered_json attributes = inlineAttributes(segment.format, visibleHeader(segment.block));
        if (!common) {
            common = attributes;
            continue;
        }
        for (auto it = common->begin(); it != common->end();) {
            const auto other = attributes.find(it.key());
            // Compared as JSON values, so the same key with another value drops out as well.
            if (other == attributes.end() || *other != it.value())
                it = common->erase(it);
            else
                ++it;
        }
    }
    return common.value_or(ordered_json::object());
}

void RichTemplateCodec::setInline(QTextCursor& cursor, const std::string& key, const ordered_json& value)
{
    reformat(cursor, [&](ordered_json& attributes) { setOrErase(attributes, key, value); });
}

// Line attributes on characters stay, so their operation can still match the line's own.
// Everything else goes, links and backgrounds included, while embedded objects and extras survive
// through restyled.
void RichTemplateCodec::clearInline(QTextCursor& cursor)
{
    reformat(cursor, [](ordered_json& attributes) {
        ordered_json kept = ordered_json::object();
        for (const char* key : lineKeys) {
            const auto found = attributes.find(key);
            if (found != attributes.end())
                kept[key] = *found;
        }
        attributes = std::move(kept);
    });
}

void RichTemplateCodec::setLine(QTextCursor& cursor, const std::string& key, const ordered_json& value)
{
    relines(cursor, [&](ordered_json& attributes) { setOrErase(attributes, key, value); });
}

// Starts from the indent shown, not the one stored: a stored 12 moved by -1 gives 7. At 0 the key
// is removed, and at 8 a further step changes nothing.
void RichTemplateCodec::shiftIndent(QTextCursor& cursor, int by)
{
    relines(cursor, [by](ordered_json& attributes) {
        const int indent = std::clamp(shownOf(attributes).indent + by, 0, maxIndent);
        setOrErase(attributes, "indent", indent > 0 ? ordered_json(indent) : ordered_json());
    });
}

// Gives formats without stored attributes, such as those of pasted text, the attributes their
// looks suggest and restyles them in the document's look. Afterwards they carry the properties, so
// a second call finds nothing to do.
void RichTemplateCodec::adopt(QTextDocument& document)
{
    const RichTemplateLook look = lookOf(document);
    // Checked first, so that a document without foreign formats is not touched and no edit block
    // is opened.
    bool foreign = false;
    for (QTextBlock block = document.begin(); block.isValid() && !foreign; block = block.next()) {
        foreign = !block.blockFormat().hasProperty(lineProperty);
        for (auto it = block.begin(); !it.atEnd() && !foreign; ++it)
            foreign = !it.fragment().charFormat().hasProperty(inlineProperty);
    }
    if (!foreign)
        return;
    QTextCursor cursor(&document);
    // Joins the edit before, so one undo takes back both the insertion and its restyling.
    cursor.joinPreviousEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // One foreign fragment is enough to restyle the whole line; lines that are entirely our
        // own are skipped.
        bool own = block.blockFormat().hasProperty(lineProperty);
        for (auto it = block.begin(); !it.atEnd() && own; ++it)
            own = it.fragment().charFormat().hasProperty(inlineProperty);
        if (!own)
            applyLine(block, lineAttributes(block), look);
    }
    cursor.endEditBlock();
}
