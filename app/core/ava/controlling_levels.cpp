/*
 * Decides which cost system a project uses and how deep a cost position's code sits in it.
 * systemForClassification picks the system, displayLevel applies that system's rule to the code,
 * and isHeading takes the same system with the resulting level.
 */
#include "core/ava/controlling_levels.h"

namespace ControllingLevels {

QString label(const QString& system)
{
    if (system == oenorm)
        return QStringLiteral("ÖNORM");
    if (system == din)
        return QStringLiteral("DIN 276");
    return system;
}

QString systemForClassification(const QString& code)
{
    const QString upper = code.toUpper();
    if (upper == u"OENORM_B1801" || upper == u"OENORM")
        return oenorm;
    if (upper == u"DIN_276" || upper == u"DIN")
        return din;
    if (upper == u"BKP" || upper == u"EBKP")
        return bkp;
    return zarnova;
}

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

int displayLevel(const QString& system, const QString& rawCode, std::optional<qint64> masterLevel)
{
    const QString code = rawCode.trimmed();
    if (system == zarnova)
        return masterLevel ? int(*masterLevel) : 1;
    if (system == oenorm) {
        // In this system "4" gives 1, "4A" gives 2, and "4A.01", an empty code or one of another
        // shape gives 3.
        if (code.size() == 1 && isAsciiDigit(code[0]))
            return 1;
        if (code.size() == 2 && isAsciiDigit(code[0]) && isAsciiLetter(code[1]))
            return 2;
        return 3;
    }
    if (system == din) {
        bool ok = false;
        const qlonglong value = code.toLongLong(&ok);
        if (!ok)
            return 3;
        // Remainders taken as non-negative: -300 is a multiple of 100 as 300 is.
        if (((value % 100) + 100) % 100 == 0)
            return 1;
        // Tested after the hundreds, since 300 is a multiple of 10 too: 300 gives 1, 330 gives 2,
        // 331 gives 3.
        if (((value % 10) + 10) % 10 == 0)
            return 2;
        return 3;
    }
    if (system == bkp) {
        // The point is looked for before the length, otherwise "2.1" would count as a
        // three-character code of level 3.
        if (code.contains(u'.'))
            return 4;
        if (code.size() <= 1)
            return 1;
        if (code.size() == 2)
            return 2;
        return 3;
    }
    // A system outside the four known ones puts its codes at the top level.
    return 1;
}

bool isHeading(const QString& system, int level)
{
    return level <= (system == bkp ? 3 : 2);
}

} // namespace ControllingLevels
