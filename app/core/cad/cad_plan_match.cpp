/*
 * Finds the PDF belonging to a drawing, or the drawing belonging to a PDF, by comparing file names
 * within one folder. pdfFor and cadFor differ only in the extensions they pass to _find, which
 * lists the folder and keeps the names that `same` accepts. That comparison reduces both names to
 * a plan number key and, where these do not agree, to a plan code key. Nothing is cached, so each
 * call reads the folder again.
 */
#include "core/cad/cad_plan_match.h"

#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Fills up to two digits and never cuts: "3" becomes "03", while "112" stays.
QString padded(const QString& digits)
{
    return digits.rightJustified(2, QLatin1Char('0'));
}

bool isDwg(const QString& path)
{
    return path.toLower().endsWith(QLatin1String(".dwg"));
}

} // namespace

const QRegularExpression& CadPlanMatch::_leadNumber()
{
    // The number must open the name. The last condition refuses longer digit runs, so "205-1234"
    // gives no match instead of "205-123".
    static const QRegularExpression re(QStringLiteral("^(\\d{3,6})[-.](\\d{1,3})(?![0-9])"));
    return re;
}

const QRegularExpression& CadPlanMatch::_number()
{
    // The letters must begin a word: "PLAN101-1" does not match as "LAN101-1". The one space
    // allowed after them is not captured, so "A 101-1" and "A101-01" get the same key.
    static const QRegularExpression re(
        QStringLiteral("(?<![A-Za-z0-9])([A-Z]{1,3}) ?(\\d{2,4})[-.](\\d{1,3})(?![0-9])"));
    return re;
}

const QRegularExpression& CadPlanMatch::_code()
{
    // Two parts, PLAN or MODEL, then four more parts. It is not anchored, so a code inside a
    // longer name is found too.
    static const QRegularExpression re(QStringLiteral("[A-Z0-9]+-[A-Z0-9]+-(?:PLAN|MODEL)(?:-[A-Z0-9+]+){4}"));
    return re;
}

QString CadPlanMatch::_name(const QString& path)
{
    return ZarnPath::fileName(path);
}

// A number at the start of the name wins over one with letters further on. "205.3 Plan.pdf" gives
// "205-03", and a name with neither gives an empty key.
QString CadPlanMatch::numberKey(const QString& name)
{
    const QString upper = name.toUpper();
    const QRegularExpressionMatch lead = _leadNumber().match(upper);
    if (lead.hasMatch())
        return lead.captured(1) + QLatin1Char('-') + padded(lead.captured(2));
    const QRegularExpressionMatch any = _number().match(upper);
    if (any.hasMatch())
        return any.captured(1) + any.captured(2) + QLatin1Char('-') + padded(any.captured(3));
    return {};
}

QString CadPlanMatch::codeKey(const QString& name)
{
    static const QRegularExpression extension(QStringLiteral("\\.(PDF|DWG|DXF)$"));
    QString upper = name.toUpper();
    upper.remove(extension);
    return _code().match(upper).captured(0);
}

bool CadPlanMatch::same(const QString& a, const QString& b)
{
    const QString number = numberKey(a);
    if (!number.isEmpty() && number == numberKey(b))
        return true;
    const QString code = codeKey(a);
    // The shortest text the pattern accepts, such as "A-B-PLAN-C-D-E-F", has 16 characters, so the
    // length test drops the empty key of names without a code.
    return code.size() >= 12 && code == codeKey(b);
}

std::optional<QString> CadPlanMatch::_find(const QString& path, const QStringList& extensions)
{
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    if (!folder.exists())
        return std::nullopt;
    // Listing an unreadable folder would just come back empty and look like "no match", so this
    // case is told apart by an error.
    if (!QFileInfo(folder.path()).isReadable())
        throw ZarnError(QStringLiteral("Der Ordner „%1“ kann nicht gelesen werden.").arg(folder.path()));
    const QString reference = _name(path);
    QStringList found;
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
        const QString own = entry.fileName();
        const QString lower = own.toLower();
        const bool wanted = std::any_of(extensions.begin(), extensions.end(),
                                        [&](const QString& extension) { return lower.endsWith(extension); });
        if (wanted && same(reference, own))
            found << entry.filePath();
    }
    if (found.isEmpty())
        return std::nullopt;
    // Listing order is not defined, so the sort makes the choice repeatable: DWG before the rest,
    // then the smallest path.
    std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
        const bool dwgA = isDwg(a);
        const bool dwgB = isDwg(b);
        if (dwgA != dwgB)
            return dwgA;
        return a < b;
    });
    return found.front();
}

std::optional<QString> CadPlanMatch::pdfFor(const QString& drawingPath)
{
    return _find(drawingPath, {QStringLiteral(".pdf")});
}

std::optional<QString> CadPlanMatch::cadFor(const QString& pdfPath)
{
    return _find(pdfPath, {QStringLiteral(".dwg"), QStringLiteral(".dxf")});
}
