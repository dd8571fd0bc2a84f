#include "core/ava/xml_writing.h"

#include "core/util/zarn_error.h"

#include <cmath>

AvaXmlWriter::AvaXmlWriter() : m_writer(&m_buffer)
{
    m_writer.setAutoFormatting(true);
    m_writer.setAutoFormattingIndent(2);
    m_writer.writeStartDocument(QStringLiteral("1.0"));
}

void AvaXmlWriter::start(const QString& name)
{
    m_writer.writeStartElement(name);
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
    m_writer.writeEndElement();
}

void AvaXmlWriter::text(const QString& name, const QString& text)
{
    const QString cleaned = clean(text);
    if (cleaned.isEmpty())
        m_writer.writeEmptyElement(name);
    else
        m_writer.writeTextElement(name, cleaned);
}

void AvaXmlWriter::empty(const QString& name)
{
    m_writer.writeEmptyElement(name);
}

QByteArray AvaXmlWriter::finish()
{
    m_writer.writeEndDocument();
    if (m_writer.hasError())
        throw ZarnError(QStringLiteral("Die XML-Datei konnte nicht geschrieben werden."));
    QByteArray document = m_buffer;
    if (!document.endsWith('\n'))
        document += '\n';
    return document;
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
