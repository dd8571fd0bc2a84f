/*
 * Turns a stored delta of insert operations into styled lines, plain text or a changed template.
 * Parsing drops operations without an insert and makes sure that the last one ends in a line
 * break. Attributes go through small readers that treat a wrong type as absent, so spanStyle and
 * lineStyle accept whatever a file holds. A line break carries the attributes of the line it ends,
 * so lines() gathers spans until it meets one. Changes such as render build a new list of
 * operations and hand it to a new object with the same font and size.
 */
#include "core/templates/rich_template.h"

#include "core/templates/template_store.h"

#include <algorithm>
#include <cmath>

namespace {

// A missing insert comes back as a shared null, so callers can test its type at once. Otherwise
// the reference points into the operation and lives only as long as it does.
const ordered_json& insertOf(const ordered_json& op)
{
    static const ordered_json none;
    if (!op.is_object())
        return none;
    const auto it = op.find("insert");
    return it == op.end() ? none : *it;
}

// Anything but an object counts as no attributes. The empty object is static, so the reference
// stays valid even when the argument is a temporary.
const ordered_json& attributesOf(const ordered_json& op)
{
    static const ordered_json none = ordered_json::object();
    if (!op.is_object())
        return none;
    const auto it = op.find("attributes");
    return it != op.end() && it->is_object() ? *it : none;
}

// A JSON null counts as absent, like a missing key.
const ordered_json* attribute(const ordered_json& attributes, const char* key)
{
    const auto it = attributes.find(key);
    return it == attributes.end() || it->is_null() ? nullptr : &*it;
}

// Only a JSON true switches a style on; 1 or "true" leaves it off.
bool flag(const ordered_json& attributes, const char* key)
{
    const ordered_json* v = attribute(attributes, key);
    return v && v->is_boolean() && v->get<bool>();
}

// Six digits become opaque, so "#FF0000" gives 0xFFFF0000; eight are taken as alpha, red, green,
// blue, so "80FF0000" gives 0x80FF0000. Other lengths, such as "#F00", give no colour.
std::optional<QRgb> colorOf(const ordered_json& attributes)
{
    const ordered_json* v = attribute(attributes, "color");
    if (!v)
        return std::nullopt;
    QString text = ZarnJson::textForm(*v).trimmed();
    const qsizetype hash = text.indexOf(u'#');
    if (hash >= 0)
        text.remove(hash, 1);
    if (text.size() != 6 && text.size() != 8)
        return std::nullopt;
    for (QChar c : text) {
        if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f'))
            return std::nullopt;
    }
    const uint value = text.toUInt(nullptr, 16);
    return text.size() == 6 ? (0xFF000000u | value) : value;
}

// Names scale with the base: at 10 points "small" is 8, "large" 13 and "huge" 17. No result means
// that the caller picks the size.
std::optional<double> sizeOf(const ordered_json& attributes, double base)
{
    const ordered_json* v = attribute(attributes, "size");
    if (!v)
        return std::nullopt;
    if (v->is_number()) {
        const double n = v->get<double>();
        return n > 0 ? std::optional(n) : std::nullopt;
    }
    const QString text = ZarnJson::textForm(*v);
    if (text == u"0" || text == u"Clear")
        return std::nullopt;
    if (text == u"small")
        return 0.8 * base;
    if (text == u"large")
        return 1.3 * base;
    if (text == u"huge")
        return 1.7 * base;
    bool ok = false;
    const double n = text.trimmed().toDouble(&ok);
    // Unreadable text gives the base as an explicit size, not none. The difference shows in a
    // heading, where an explicit size wins over the enlarged one.
    if (!ok || !std::isfinite(n))
        return base;
    return n > 0 ? std::optional(n) : std::nullopt;
}

// "Clear" is the word for no own font; an empty string still counts as a font.
std::optional<QString> fontOf(const ordered_json& attributes)
{
    const ordered_json* v = attribute(attributes, "font");
    if (!v || !v->is_string())
        return std::nullopt;
    const QString font = ZarnJson::toQString(v->get<std::string>());
    return font == u"Clear" ? std::nullopt : std::optional(font);
}

int wholeNumber(const ordered_json& attributes, const char* key)
{
    const ordered_json* v = attribute(attributes, key);
    if (!v || !v->is_number())
        return 0;
    const double n = v->get<double>();
    // Clamped before the cast, because a double outside the range of int has no defined
    // conversion. The fraction is cut towards zero: 2.9 gives 2 and -2.9 gives -2.
    return std::isfinite(n) ? int(std::trunc(std::clamp(n, -1e9, 1e9))) : 0;
}

} // namespace

// Takes the operations as they are; the closing line break is the work of fromPlain and tryParse.
RichTemplate::RichTemplate(std::vector<ordered_json> delta, QString font, double size)
    : m_delta(std::move(delta)), m_font(std::move(font)), m_size(size)
{
}

RichTemplate RichTemplate::fromPlain(const QString& text, const QString& font, double size)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (!t.endsWith(u'\n'))
        t += u'\n';
    return RichTemplate({ordered_json{{"insert", ZarnJson::toStd(t)}}}, font, size);
}

std::optional<RichTemplate> RichTemplate::tryParse(const QString& json)
{
    const std::optional<ordered_json> doc = ZarnJson::tryParse(json.toUtf8());
    if (!doc || !doc->is_object())
        return std::nullopt;
    const auto delta = doc->find("delta");
    if (delta == doc->end() || !delta->is_array())
        return std::nullopt;
    std::vector<ordered_json> ops;
    for (const ordered_json& op : *delta) {
        if (op.is_object() && !insertOf(op).is_null())
            ops.push_back(op);
    }
    if (ops.empty())
        return std::nullopt;
    // Points into ops, so it must not be used after the push_back below, which may move the
    // elements.
    const ordered_json& last = insertOf(ops.back());
    // The added break is an operation of its own without attributes, so the character attributes
    // of the last text do not become those of its line.
    if (!last.is_string() || !last.get_ref<const std::string&>().ends_with('\n'))
        ops.push_back(ordered_json{{"insert", "\n"}});

    double size = 10;
    const auto groesse = doc->find("groesse");
    // A missing or non-numeric size stays 10; a number is forced into range, so 72 becomes 40.
    if (groesse != doc->end() && groesse->is_number())
        size = std::clamp(groesse->get<double>(), 6.0, 40.0);
    const QString font = ZarnJson::readText(*doc, "schrift", QStringLiteral("Inter"));
    return RichTemplate(std::move(ops), font, size);
}

ordered_json RichTemplate::toJson() const
{
    ordered_json delta = ordered_json::array();
    for (const ordered_json& op : m_delta)
        delta.push_back(op);
    return ordered_json{{"format", "zarnova-vorlage-1"},
                        {"schrift", ZarnJson::toStd(m_font)},
                        {"groesse", m_size},
                        {"delta", std::move(delta)}};
}

QString RichTemplate::encode() const
{
    return ZarnJson::writeString(toJson(), ZarnJson::Style::indented);
}

QString RichTemplate::plainText() const
{
    std::string text;
    for (const ordered_json& op : m_delta) {
        const ordered_json& insert = insertOf(op);
        if (insert.is_string())
            text += insert.get_ref<const std::string&>();
    }
    // Only one break goes: "a\n\n" gives "a\n".
    if (text.ends_with('\n'))
        text.pop_back();
    return ZarnJson::toQString(text);
}

bool RichTemplate::isFormatted() const
{
    if (m_font != u"Inter" || m_size != 10)
        return true;
    for (const ordered_json& op : m_delta) {
        // Any entry counts, even one that changes nothing, such as "bold" set to false.
        if (!attributesOf(op).empty())
            return true;
    }
    return false;
}

QStringList RichTemplate::fonts() const
{
    QStringList fonts{m_font};
    // Going through lines() leaves out fonts set only on line breaks or embedded objects, since
    // neither makes a span.
    for (const RichLine& line : lines()) {
        for (const RichSpan& span : line.spans) {
            if (span.font && !fonts.contains(*span.font))
                fonts.append(*span.font);
        }
    }
    return fonts;
}

RichSpan RichTemplate::spanStyle(const ordered_json& attributes, double baseSize)
{
    // Called with a null value, attributesOf returns its static empty object, so the reference
    // does not dangle.
    const ordered_json& a = attributes.is_object() ? attributes : attributesOf(ordered_json());
    return RichSpan{.bold = flag(a, "bold"),
                    .italic = flag(a, "italic"),
                    .underline = flag(a, "underline"),
                    .strike = flag(a, "strike"),
                    .color = colorOf(a),
                    .size = sizeOf(a, baseSize),
                    .font = fontOf(a)};
}

// Numbers and names are passed on unchecked: a negative header or an unknown alignment reaches the
// caller, who has to bound it.
RichLine RichTemplate::lineStyle(const ordered_json& attributes)
{
    const ordered_json& a = attributes.is_object() ? attributes : attributesOf(ordered_json());
    return RichLine{.header = wholeNumber(a, "header"),
                    .list = ZarnJson::readText(a, "list"),
                    .align = ZarnJson::readText(a, "align", QStringLiteral("left")),
                    .indent = wholeNumber(a, "indent")};
}

// Example: "Title" followed by a "\n" with header 1 gives one line of level 1. The first operation
// only adds a span; the second splits into two empty segments and closes the line.
QList<RichLine> RichTemplate::lines() const
{
    QList<RichLine> lines;
    QList<RichSpan> runs;
    for (const ordered_json& op : m_delta) {
        const ordered_json& insert = insertOf(op);
        if (!insert.is_string())
            continue;
        const ordered_json& attributes = attributesOf(op);
        const QStringList segments = ZarnJson::toQString(insert.get<std::string>()).split(u'\n');
        for (qsizetype i = 0; i < segments.size(); ++i) {
            if (!segments[i].isEmpty()) {
                RichSpan span = spanStyle(attributes, m_size);
                span.text = segments[i];
                runs.append(std::move(span));
            }
            // Splitting at n breaks gives n + 1 segments, so each segment but the last ends a
            // line.
            if (i + 1 < segments.size()) {
                RichLine line = lineStyle(attributes);
                line.spans = runs;
                lines.append(std::move(line));
                runs.clear();
            }
        }
    }
    // Text after the last break still becomes a line, with the default line style.
    if (!runs.isEmpty())
        lines.append(RichLine{.spans = runs});
    return lines;
}

// Works in three steps: joins the inserts, marks the characters to drop, then cuts each insert by
// its share of the marks. In "Hi. Due {date}. Bye." the placeholder starts at 8, the sentence runs
// from 4 to before 16, and "Hi. Bye." remains.
RichTemplate RichTemplate::withoutSentencesOf(const QString& name) const
{
    const QString placeholder = u'{' + name + u'}';
    // The text inserts as one text; any other operation stands there as a line break, so no
    // sentence runs over it.
    QString all;
    for (const ordered_json& op : m_delta) {
        const ordered_json& insert = insertOf(op);
        all += insert.is_string() ? ZarnJson::toQString(insert.get<std::string>()) : QStringLiteral("\n");
    }
    const auto isMark = [](QChar c) { return c == u'.' || c == u'!' || c == u'?'; };
    std::vector<bool> dropped(size_t(all.size()), false);
    for (qsizetype at = all.indexOf(placeholder); at >= 0; at = all.indexOf(placeholder, at + placeholder.size())) {
        qsizetype start = at;
        // Stops behind a line break, or behind a blank that follows an end mark.
        while (start > 0 && all[start - 1] != u'\n' &&
               !(all[start - 1].isSpace() && start > 1 && isMark(all[start - 2])))
            --start;
        qsizetype end = at + placeholder.size();
        while (end < all.size() && all[end] != u'\n') {
            // A mark counts only before a blank or at the end of the text, so the point in "1.50"
            // does not end a sentence.
            const bool last = isMark(all[end]) && (end + 1 == all.size() || all[end + 1].isSpace());
            ++end;
            if (last)
                break;
        }
        // Skips plain blanks only; a line break here has to stay, or two lines would merge.
        while (end < all.size() && all[end] == u' ')
            ++end;
        for (qsizetype k = start; k < end; ++k)
            dropped[size_t(k)] = true;
    }
    std::vector<ordered_json> delta;
    delta.reserve(m_delta.size());
    qsizetype offset = 0;
    for (const ordered_json& op : m_delta) {
        const ordered_json& insert = insertOf(op);
        if (!insert.is_string()) {
            delta.push_back(op);
            // Keeps step with the single line break that stood for this operation in the joined
            // text.
            ++offset;
            continue;
        }
        const QString text = ZarnJson::toQString(insert.get<std::string>());
        QString kept;
        kept.reserve(text.size());
        for (qsizetype k = 0; k < text.size(); ++k)
            if (!dropped[size_t(offset + k)])
                kept.append(text[k]);
        offset += text.size();
        // An insert with nothing left is dropped whole, so no empty operation remains.
        if (kept.isEmpty())
            continue;
        ordered_json cut = op;
        cut["insert"] = ZarnJson::str(kept);
        delta.push_back(std::move(cut));
    }
    return RichTemplate(std::move(delta), m_font, m_size);
}

RichTemplate RichTemplate::render(const QHash<QString, QString>& values) const
{
    std::vector<ordered_json> delta;
    delta.reserve(m_delta.size());
    for (const ordered_json& op : m_delta) {
        const ordered_json& insert = insertOf(op);
        if (!insert.is_string()) {
            delta.push_back(op);
            continue;
        }
        // Copied first, so attributes and other keys stay and the filled text takes the style of
        // its placeholder.
        ordered_json filled = op;
        filled["insert"] = ZarnJson::str(TemplateStore::render(ZarnJson::toQString(insert.get<std::string>()), values));
        delta.push_back(std::move(filled));
    }
    return RichTemplate(std::move(delta), m_font, m_size);
}
