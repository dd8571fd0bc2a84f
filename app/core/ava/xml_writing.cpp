#include "core/ava/xml_writing.h"

#include "core/util/zarn_error.h"

#include <algorithm>
#include <cmath>

// The writer's own formatting writes every level of indent on its own, and every text and tag goes
// through its escaping and encoding piece by piece, which together cost most of the time of a deep
// document. The same layout is written here: the writer keeps the nesting and escapes what needs
// it; indents and text elements with nothing to escape go straight into the buffer.
AvaXmlWriter::AvaXmlWriter() : m_device(&m_buffer), m_writer(&m_device)
{
    m_device.open(QIODevice::WriteOnly);
    m_writer.writeStartDocument(QStringLiteral("1.0"));
}

void AvaXmlWriter::newLine()
{
    if (!m_open.empty())
        m_open.back() = true;
    const size_t depth = m_open.size();
    while (size_t(m_indents.size()) <= depth)
        m_indents.append('\n' + QByteArray(2 * m_indents.size(), ' '));
    // An empty text closes a pending start tag, so the indent lands behind it.
    if (m_tagOpen)
        m_writer.writeCharacters(QString());
    m_tagOpen = false;
    m_device.write(m_indents[qsizetype(depth)]);
}

void AvaXmlWriter::start(const QString& name)
{
    newLine();
    m_writer.writeStartElement(name);
    m_open.push_back(false);
    m_tagOpen = true;
}

void AvaXmlWriter::defaultNamespace(const QString& uri)
{
    m_writer.writeDefaultNamespace(uri);
}

void AvaXmlWriter::attribute(const QString& name, const QString& value)
{
    m_writer.writeAttribute(name, clean(value));
}

void AvaXmlWriter::end()
{
    if (m_open.empty())
        return;
    const bool children = m_open.back();
    m_open.pop_back();
    if (children) {
        if (m_tagOpen)
            m_writer.writeCharacters(QString());
        m_device.write(m_indents[qsizetype(m_open.size())]);
    }
    m_writer.writeEndElement();
    m_tagOpen = false;
}

void AvaXmlWriter::text(const QString& name, const QString& text)
{
    newLine();
    const QString cleaned = clean(text);
    if (cleaned.isEmpty()) {
        m_writer.writeEmptyElement(name);
        m_tagOpen = true;
        return;
    }
    const bool plain = std::none_of(cleaned.begin(), cleaned.end(),
                                    [](QChar c) { return c == u'&' || c == u'<' || c == u'>' || c == u'"'; });
    if (!plain) {
        m_writer.writeTextElement(name, cleaned);
        return;
    }
    // Nothing to escape (the writer changes only these four in text): the whole element goes
    // straight into the buffer; newLine has closed any pending start tag.
    const QByteArray tag = name.toUtf8();
    const QByteArray content = cleaned.toUtf8();
    QByteArray element;
    element.reserve(2 * tag.size() + content.size() + 5);
    element.append('<').append(tag).append('>').append(content).append("</").append(tag).append('>');
    m_device.write(element);
}

void AvaXmlWriter::empty(const QString& name)
{
    newLine();
    m_writer.writeEmptyElement(name);
    m_tagOpen = true;
}

QByteArray AvaXmlWriter::finish()
{
    while (!m_open.empty())
        end();
    m_writer.writeEndDocument();
    if (!m_buffer.endsWith('\n'))
        m_device.write("\n");
    if (m_writer.hasError() || m_device.pos() != m_buffer.size())
        throw ZarnError(QStringLiteral("Die XML-Datei konnte nicht geschrieben werden."));
    m_device.close();
    return m_buffer;
}

QString AvaXmlWriter::clean(const QString& text)
{
    const auto allowed = [](char16_t c) {
        return c >= 0x20 ? c != 0xFFFE && c != 0xFFFF : c == 0x09 || c == 0x0A || c == 0x0D;
    };
    const qsizetype size = text.size();
    qsizetype i = 0;
    // Most texts are clean: copy only when something goes.
    while (i < size) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            i += 2;
            continue;
        }
        if (QChar::isSurrogate(c) || !allowed(c))
            break;
        ++i;
    }
    if (i == size)
        return text;
    QString cleaned = text.left(i);
    cleaned.reserve(size);
    while (i < size) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            cleaned += text[i];
            cleaned += text[i + 1];
            i += 2;
            continue;
        }
        if (!QChar::isSurrogate(c) && allowed(c))
            cleaned += text[i];
        ++i;
    }
    return cleaned;
}

QString AvaXmlWriter::decimal(double value, int decimals)
{
    double factor = 1.0;
    for (int i = 0; i < decimals; ++i)
        factor *= 10.0;
    const double nudge = value >= 0 ? 0.0000001 : -0.0000001;
    const qint64 scaled = qint64(std::llround(value * factor + nudge));
    const qint64 whole = (scaled < 0 ? -scaled : scaled) / qint64(factor);
    const qint64 part = (scaled < 0 ? -scaled : scaled) % qint64(factor);
    QString result = scaled < 0 ? QStringLiteral("-") : QString();
    result += QString::number(whole);
    if (decimals > 0)
        result += u'.' + QStringLiteral("%1").arg(part, decimals, 10, QLatin1Char('0'));
    return result;
}
