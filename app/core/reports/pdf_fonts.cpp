#include "core/reports/pdf_fonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRawFont>
#include <array>
#include <mutex>

#include "core/util/zarn_font_lock.h"

// Stands outside the unnamed namespace because Q_INIT_RESOURCE does not work inside one. The
// static local makes the registration run once, even with several threads calling.
static void initPdfFontResources()
{
    // The fonts live in the static core library; without this the linker may drop them.
    static const bool registered = [] {
        Q_INIT_RESOURCE(pdf_fonts);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

const QString interFolder = QStringLiteral(":/assets/fonts/pdf/");
// The embedded URW faces stand in for the standard Type 1 fonts: Qt cannot place a font it
// does not embed.
const QString urwFolder = QStringLiteral("/usr/share/fonts/opentype/urw-base35/");

struct WindowsFiles {
    QString family;
    std::array<QString, 4> files; // regular, bold, italic, bold italic
};

// Tahoma repeats its upright files because it has no italic ones. Inter and Helvetica have no row,
// so family() ends at the built-in set for Helvetica, and for Inter when assets are not allowed.
const QList<WindowsFiles>& windowsFiles()
{
    static const QList<WindowsFiles> table = {
        {QStringLiteral("Arial"), {"arial.ttf", "arialbd.ttf", "ariali.ttf", "arialbi.ttf"}},
        {QStringLiteral("Calibri"), {"calibri.ttf", "calibrib.ttf", "calibrii.ttf", "calibriz.ttf"}},
        {QStringLiteral("Segoe UI"), {"segoeui.ttf", "segoeuib.ttf", "segoeuii.ttf", "segoeuiz.ttf"}},
        {QStringLiteral("Verdana"), {"verdana.ttf", "verdanab.ttf", "verdanai.ttf", "verdanaz.ttf"}},
        {QStringLiteral("Tahoma"), {"tahoma.ttf", "tahomabd.ttf", "tahoma.ttf", "tahomabd.ttf"}},
        {QStringLiteral("Georgia"), {"georgia.ttf", "georgiab.ttf", "georgiai.ttf", "georgiaz.ttf"}},
        {QStringLiteral("Times New Roman"), {"times.ttf", "timesbd.ttf", "timesi.ttf", "timesbi.ttf"}},
        {QStringLiteral("Courier New"), {"cour.ttf", "courbd.ttf", "couri.ttf", "courbi.ttf"}},
    };
    return table;
}

// Off Windows the metric-compatible faces Debian ships stand in for the Windows files.
QString debianFace(const QString& fileName)
{
    static const QList<std::pair<QString, QString>> stems = {
        {QStringLiteral("arial"), QStringLiteral("liberation2/LiberationSans")},
        {QStringLiteral("times"), QStringLiteral("liberation2/LiberationSerif")},
        {QStringLiteral("cour"), QStringLiteral("liberation2/LiberationMono")},
        {QStringLiteral("calibri"), QStringLiteral("crosextra/Carlito")},
    };
    static const QList<std::pair<QString, QString>> styles = {
        {QStringLiteral("bi"), QStringLiteral("-BoldItalic")}, {QStringLiteral("z"), QStringLiteral("-BoldItalic")},
        {QStringLiteral("bd"), QStringLiteral("-Bold")},       {QStringLiteral("b"), QStringLiteral("-Bold")},
        {QStringLiteral("i"), QStringLiteral("-Italic")},      {QString(), QStringLiteral("-Regular")},
    };
    // "arialbd.ttf" gives the base "arialbd"; the stem "arial" leaves "bd", which picks
    // liberation2/LiberationSans-Bold.ttf. Files without a listed stem, such as verdana.ttf, give
    // an empty path, which fontFile treats as a missing face.
    const QString base = QFileInfo(fileName).completeBaseName().toLower();
    for (const auto& [stem, face] : stems) {
        if (!base.startsWith(stem))
            continue;
        const QString rest = base.mid(stem.size());
        for (const auto& [suffix, style] : styles) {
            if (rest == suffix)
                return QStringLiteral("/usr/share/fonts/truetype/") + face + style + QStringLiteral(".ttf");
        }
    }
    return {};
}

quint16 bigEndian16(const QByteArray& bytes, qsizetype at)
{
    // Past the end this returns 0 instead of reading. The uchar casts stop bytes from 0x80 up from
    // being sign-extended: 01 90 gives 0x0190, which is 400.
    return at + 2 <= bytes.size() ? quint16(uchar(bytes[at]) << 8 | uchar(bytes[at + 1])) : 0;
}

quint32 bigEndian32(const QByteArray& bytes, qsizetype at)
{
    return quint32(bigEndian16(bytes, at)) << 16 | bigEndian16(bytes, at + 2);
}

// Weight class and italic bit of the font's OS/2 table, which Qt's font matching goes by;
// none when the file has no such table.
std::optional<std::pair<int, bool>> declaredStyle(const QByteArray& bytes)
{
    const int tables = bigEndian16(bytes, 4);
    for (int i = 0; i < tables; ++i) {
        // The table directory starts at byte 12 with 16 bytes per record: the tag first, the
        // table's offset 8 bytes in. Record 2 thus lies at 44 and its offset at 52. A record past
        // the end gives a short tag that matches nothing.
        const qsizetype record = 12 + qsizetype(i) * 16;
        if (bytes.mid(record, 4) != "OS/2")
            continue;
        const qsizetype table = bigEndian32(bytes, record + 8);
        // The last field read is the two bytes at 62, so the table needs 64 bytes in the file.
        if (table + 64 > bytes.size())
            return std::nullopt;
        return std::pair<int, bool>(bigEndian16(bytes, table + 4), (bigEndian16(bytes, table + 62) & 1) != 0);
    }
    return std::nullopt;
}

std::optional<PdfFace> registerFace(const QByteArray& bytes, const QString& name, bool unicode)
{
    if (bytes.isEmpty())
        return std::nullopt;
    // Rejects bytes that form no usable font before they are registered, and supplies family,
    // weight and slant where the later sources give none.
    const QRawFont raw(bytes, 12);
    if (!raw.isValid())
        return std::nullopt;
    // The lock covers the registration call alone. The font is not removed afterwards, since
    // PdfFace keeps just the family name and font() finds the face through Qt's database.
    std::unique_lock fonts(ZarnFontLock::mutex());
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    fonts.unlock();
    if (id < 0)
        return std::nullopt;
    const QStringList registered = QFontDatabase::applicationFontFamilies(id);
    PdfFace face;
    face.name = name;
    face.family = registered.value(0, raw.familyName());
    const auto declared = declaredStyle(bytes);
    // font() asks Qt for this weight and slant, so they must be the values the database matches
    // by; otherwise another face of the family could be chosen.
    face.weight = declared ? declared->first : raw.weight();
    face.italic = declared ? declared->second : raw.style() != QFont::StyleNormal;
    face.unicode = unicode;
    return face;
}

std::optional<PdfFace> readFace(const QString& path, const QString& name, bool unicode)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return registerFace(file.readAll(), name, unicode);
}

// The URW file of a built-in face, registered once per process; the system's family of that
// name when the file is missing.
PdfFace standInFace(const QString& name, const QString& file, const QString& systemFamily, bool bold, bool italic)
{
    static QMutex mutex;
    static QHash<QString, PdfFace> registered;
    {
        const QMutexLocker lock(&mutex);
        const auto it = registered.constFind(name);
        if (it != registered.constEnd())
            return *it;
    }
    // A missing or unreadable file gives a face described by name alone. Either result is stored,
    // so a URW file installed later is not noticed while the process runs.
    PdfFace face = readFace(urwFolder + file, name, false)
                       .value_or(PdfFace{name, systemFamily, bold ? QFont::Bold : QFont::Normal, italic, false});
    const QMutexLocker lock(&mutex);
    registered.insert(name, face);
    return face;
}

struct CacheKey {
    QString family;
    bool assets = true;
    bool operator==(const CacheKey&) const = default;
};

// Hashes the same fields operator== compares; a field added to CacheKey belongs here too.
size_t qHash(const CacheKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.family, key.assets);
}

// Guards cache(), which takes no lock itself: hold this before calling it and for as long as an
// iterator into it is used.
QMutex cacheMutex;
QHash<CacheKey, PdfFontSet>& cache()
{
    static QHash<CacheKey, PdfFontSet> sets;
    return sets;
}

std::optional<PdfFontSet> interSet()
{
    initPdfFontResources();
    const auto regular =
        readFace(interFolder + QStringLiteral("Inter-Regular.ttf"), QStringLiteral("Inter-Regular"), true);
    const auto semiBold =
        readFace(interFolder + QStringLiteral("Inter-SemiBold.ttf"), QStringLiteral("Inter-SemiBold"), true);
    const auto bold = readFace(interFolder + QStringLiteral("Inter-Bold.ttf"), QStringLiteral("Inter-Bold"), true);
    // All three faces or none: with one missing, family() uses the built-in set and does not mix
    // fonts.
    if (!regular || !semiBold || !bold)
        return std::nullopt;
    // There is no italic Inter: the upright faces serve.
    return PdfFontSet{*regular, *bold, *regular, *bold, *semiBold, true};
}

} // namespace

QFont PdfFace::font(double size) const
{
    QFont result(family);
    // Qt's weight scale is the one the OS/2 weight class uses, 400 for normal and 700 for bold, so
    // the stored number carries over unchanged.
    result.setWeight(QFont::Weight(weight));
    result.setItalic(italic);
    result.setPointSizeF(size);
    result.setStyleStrategy(QFont::PreferNoShaping);
    result.setHintingPreference(QFont::PreferNoHinting);
    result.setKerning(true);
    return result;
}

const QList<std::pair<QString, QString>>& PdfFonts::keyTable()
{
    // A row added here shows up in families() and normalize() by itself, but needs a row in
    // windowsFiles() to load TrueType files; without one, builtIn() decides the faces.
    static const QList<std::pair<QString, QString>> table = {
        {QStringLiteral("inter"), QStringLiteral("Inter")},
        {QStringLiteral("arial"), QStringLiteral("Arial")},
        {QStringLiteral("calibri"), QStringLiteral("Calibri")},
        {QStringLiteral("segoe"), QStringLiteral("Segoe UI")},
        {QStringLiteral("verdana"), QStringLiteral("Verdana")},
        {QStringLiteral("tahoma"), QStringLiteral("Tahoma")},
        {QStringLiteral("georgia"), QStringLiteral("Georgia")},
        {QStringLiteral("times"), QStringLiteral("Times New Roman")},
        {QStringLiteral("courier"), QStringLiteral("Courier New")},
        {QStringLiteral("helvetica"), QStringLiteral("Helvetica")},
    };
    return table;
}

const QStringList& PdfFonts::families()
{
    static const QStringList list = [] {
        QStringList names;
        for (const auto& entry : keyTable())
            names.append(entry.second);
        return names;
    }();
    return list;
}

QString PdfFonts::normalize(const QString& name)
{
    const QString key = name.trimmed().toLower();
    for (const auto& [tableKey, family] : keyTable()) {
        if (key == tableKey)
            return family;
    }
    for (const QString& family : families()) {
        if (key == family.toLower())
            return family;
    }
    // Names that match no table entry exactly are judged by their parts: "Liberation Serif"
    // becomes Times New Roman. "Sans Serif" holds both words, so the test for "sans" keeps it out
    // of that branch and it ends as Inter, as does an empty name.
    if (key.contains(QLatin1String("times")))
        return QStringLiteral("Times New Roman");
    if (key.contains(QLatin1String("serif")) && !key.contains(QLatin1String("sans")))
        return QStringLiteral("Times New Roman");
    if (key.contains(QLatin1String("courier")) || key.contains(QLatin1String("mono")))
        return QStringLiteral("Courier New");
    return QStringLiteral("Inter");
}

PdfFontSet PdfFonts::family(const QString& name, bool assets)
{
    const QString normalized = normalize(name);
    const CacheKey key{normalized, assets};
    {
        const QMutexLocker lock(&cacheMutex);
        const auto it = cache().constFind(key);
        if (it != cache().constEnd())
            return *it;
    }

    std::optional<PdfFontSet> set;
    if (normalized == QLatin1String("Inter") && assets) {
        set = interSet();
    } else {
        for (const WindowsFiles& entry : windowsFiles()) {
            if (entry.family != normalized)
                continue;
            // The regular face is the one that is required. A missing bold or italic file is
            // replaced by the regular face, a missing bold italic by the bold one; without the
            // regular file, set stays empty and the built-in faces serve.
            const auto regular = fontFile(entry.files[0]);
            if (!regular)
                break;
            const PdfFace bold = fontFile(entry.files[1]).value_or(*regular);
            const PdfFace italic = fontFile(entry.files[2]).value_or(*regular);
            const PdfFace boldItalic = fontFile(entry.files[3]).value_or(bold);
            set = PdfFontSet{*regular, bold, italic, boldItalic, std::nullopt, true};
            break;
        }
    }
    const PdfFontSet result = set.value_or(builtIn(normalized));
    const QMutexLocker lock(&cacheMutex);
    cache().insert(key, result);
    return result;
}

void PdfFonts::forgetSetsForTests()
{
    const QMutexLocker lock(&cacheMutex);
    cache().clear();
}

ZarnTask::Handle PdfFonts::familyLater(QObject* receiver, const QString& name, bool assets,
                                       std::function<void(const PdfFontSet&)> done)
{
    return ZarnTask::run(
        receiver, [name, assets] { return family(name, assets); },
        [done = std::move(done)](const PdfFontSet& set) { done(set); });
}

PdfFontSet PdfFonts::builtInAsIs(const QString& name)
{
    PdfFontSet fonts = builtIn(name);
    for (PdfFace* face : {&fonts.regular, &fonts.bold, &fonts.italic, &fonts.boldItalic})
        face->unicode = true;
    return fonts;
}

PdfFontSet PdfFonts::builtIn(const QString& name)
{
    const QString normalized = normalize(name);
    struct Standard {
        QString system;
        std::array<QString, 4> names;
        std::array<QString, 4> files;
    };
    static const Standard helvetica{
        QStringLiteral("Helvetica"),
        {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
        {"NimbusSans-Regular.otf", "NimbusSans-Bold.otf", "NimbusSans-Italic.otf", "NimbusSans-BoldItalic.otf"}};
    static const Standard times{
        QStringLiteral("Times"),
        {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
        {"NimbusRoman-Regular.otf", "NimbusRoman-Bold.otf", "NimbusRoman-Italic.otf", "NimbusRoman-BoldItalic.otf"}};
    static const Standard courier{QStringLiteral("Courier"),
                                  {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"},
                                  {"NimbusMonoPS-Regular.otf", "NimbusMonoPS-Bold.otf", "NimbusMonoPS-Italic.otf",
                                   "NimbusMonoPS-BoldItalic.otf"}};
    // Georgia shares the Times faces as the other serif family; names outside these tests, such as
    // Inter, Arial and Verdana, get Helvetica.
    const Standard& standard = normalized == QLatin1String("Times New Roman") || normalized == QLatin1String("Georgia")
                                   ? times
                               : normalized == QLatin1String("Courier New") ? courier
                                                                            : helvetica;
    std::array<PdfFace, 4> faces;
    // The arrays run regular, bold, italic, bold italic, so odd indexes are bold and those from 2
    // up are italic; index 3 is both.
    for (int i = 0; i < 4; ++i)
        faces[i] = standInFace(standard.names[i], standard.files[i], standard.system, i % 2 == 1, i >= 2);
    return PdfFontSet{faces[0], faces[1], faces[2], faces[3], std::nullopt, false};
}

QString PdfFonts::latin(const QString& text)
{
    static const QList<std::pair<QString, QString>> table = {
        {QStringLiteral("\u2013"), QStringLiteral("-")},   {QStringLiteral("\u2014"), QStringLiteral("-")},
        {QStringLiteral("\u20AC"), QStringLiteral("EUR")}, {QStringLiteral("\u201E"), QStringLiteral("\"")},
        {QStringLiteral("\u201C"), QStringLiteral("\"")},  {QStringLiteral("\u201D"), QStringLiteral("\"")},
        {QStringLiteral("\u201A"), QStringLiteral("'")},   {QStringLiteral("\u2018"), QStringLiteral("'")},
        {QStringLiteral("\u2019"), QStringLiteral("'")},   {QStringLiteral("\u2026"), QStringLiteral("...")},
        {QStringLiteral("\u2192"), QStringLiteral("->")},  {QStringLiteral("\u2022"), QStringLiteral("-")},
        {QStringLiteral("\u2610"), QStringLiteral("[ ]")}, {QStringLiteral("\u2612"), QStringLiteral("[x]")},
    };
    QString replaced = text;
    // Runs before the cut at 0xFF, which would turn these characters into "?": "10 €" becomes "10
    // EUR".
    for (const auto& [from, to] : table)
        replaced.replace(from, to);
    QString result;
    result.reserve(replaced.size());
    // Going by UCS-4 code points makes a character stored as a surrogate pair one "?" and not two.
    for (const char32_t code : replaced.toUcs4())
        result.append(code <= 0xFF ? QChar(char16_t(code)) : QChar(u'?'));
    return result;
}

QString PdfFonts::fontDirectory()
{
    static const QString folder = [] {
        const QString windows = qEnvironmentVariable("WINDIR");
        return QDir::fromNativeSeparators(windows.isEmpty() ? QStringLiteral("C:\\Windows") : windows) +
               QStringLiteral("/Fonts");
    }();
    return folder;
}

std::optional<PdfFace> PdfFonts::fontFile(const QString& fileName)
{
    // The face keeps the Windows base name even when a Debian file is read: "arialbd" for
    // LiberationSans-Bold.ttf.
    const QString name = QFileInfo(fileName).completeBaseName();
    try {
#ifndef Q_OS_WIN
        if (!qEnvironmentVariableIsSet("WINDIR")) {
            const QString stand = debianFace(fileName);
            return stand.isEmpty() ? std::nullopt : readFace(stand, name, true);
        }
#endif
        return readFace(fontDirectory() + QLatin1Char('/') + fileName, name, true);
    } catch (...) {
        // An exception counts as a missing face, so family() can still fall back.
        return std::nullopt;
    }
}
