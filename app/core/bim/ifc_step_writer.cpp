/*
 * Turns values into STEP text and collects numbered records until the whole file is asked for. The
 * free functions format single values, which a caller joins into the argument text that add()
 * stores as one line of m_data. add() returns the record's number, and ref() and refs() turn such
 * numbers into references for other records. bytes() only reads the collected data, so it can be
 * called again after further additions.
 */
#include "core/bim/ifc_step_writer.h"

#include <QStringList>
#include <array>
#include <charconv>

namespace IfcStepText {

QString real(double v)
{
    // Negative zero compares equal to 0 as well, so it gives "0." and not "-0.".
    if (v == 0)
        return QStringLiteral("0.");
    std::array<char, 64> buffer{};
    // The shortest digits that read back as the same double: 100000 comes out as "1e+05" and
    // leaves as "1.E+05".
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v).ptr;
    const QString shortest = QString::fromLatin1(buffer.data(), end - buffer.data());
    const qsizetype e = shortest.indexOf(QLatin1Char('e'));
    QString mantissa = e < 0 ? shortest : shortest.left(e);
    if (!mantissa.contains(QLatin1Char('.')))
        mantissa += QLatin1Char('.');
    return e < 0 ? mantissa : mantissa + QLatin1Char('E') + shortest.mid(e + 1);
}

QString text(const QString& value)
{
    QString out = QStringLiteral("'");
    for (qsizetype i = 0; i < value.size();) {
        const QChar c = value[i];
        if (c.unicode() < 0x80) {
            if (c == u'\'')
                out += QStringLiteral("''");
            else if (c == u'\\')
                out += QStringLiteral("\\\\");
            else
                out += c;
            ++i;
            continue;
        }
        // A run of neighbouring characters beyond ASCII shares one group: "ä" gives \X2\00E4\X0\.
        out += QStringLiteral("\\X2\\");
        while (i < value.size() && value[i].unicode() >= 0x80)
            out += QStringLiteral("%1").arg(value[i++].unicode(), 4, 16, QLatin1Char('0')).toUpper();
        out += QStringLiteral("\\X0\\");
    }
    return out + QStringLiteral("'");
}

QString ref(int id)
{
    return QStringLiteral("#%1").arg(id);
}

QString refs(const std::vector<int>& ids)
{
    QStringList parts;
    for (int id : ids)
        parts.append(ref(id));
    return QStringLiteral("(") + parts.join(QLatin1Char(',')) + QStringLiteral(")");
}

QString sequenceGuid(const QString& prefix, int n, quint64 offset, quint64 step)
{
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
    QString g = prefix;
    quint64 v = quint64(n) * 2654435761u + offset;
    // The prefix counts towards the 22 characters: one of 4 gets 18 more, one of 22 or more comes
    // back unchanged.
    for (int i = 0; g.size() < 22; ++i) {
        g += QLatin1Char(alphabet[v % 64]);
        v = v / 64 + quint64(n) * step + quint64(i);
    }
    return g;
}

} // namespace IfcStepText

int IfcStepWriter::add(const QString& type, const QString& args)
{
    const int id = m_next++;
    // Type and arguments go in with one arg() call, so a "%3" inside either is not taken for a
    // placeholder.
    m_data += QStringLiteral("#%1=%2(%3);\n").arg(id).arg(type, args).toUtf8();
    return id;
}

QByteArray IfcStepWriter::bytes(const QString& schema, const QString& fileName, const QString& timeStamp,
                                const QString& author) const
{
    using IfcStepText::text;
    return QStringLiteral("ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n"
                          "FILE_NAME(%1,%2,(%3),(%3),'Zarnova STEP 1','Zarnova','');\nFILE_SCHEMA(('%4'));\n"
                          "ENDSEC;\nDATA;\n")
               .arg(text(fileName), text(timeStamp), text(author), schema)
               .toUtf8() +
           m_data + "ENDSEC;\nEND-ISO-10303-21;\n";
}
