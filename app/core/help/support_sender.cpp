/*
 * Checks a problem report, uploads its attachments one by one and then reports them with a single
 * procedure call. senden runs the whole path: session, checks, folder and stored names, uploads,
 * call. The call comes last, so it lists only files whose upload returned without an error; when
 * an upload throws, the call is not made and nothing here removes the files already stored. The
 * client is held by reference and must outlive the sender.
 */
#include "core/help/support_sender.h"

#include "core/cloud/cloud_client.h"
#include "core/util/app_version.h"
#include "core/util/zarn_clock.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

// The allowed extensions in the order they are named, each with its media type.
const QList<std::pair<QString, QString>>& supportTypes()
{
    // pruefen and typFuer both read this table, so a new entry is allowed and gets its media type
    // at once. Keys are lower case without the dot, as supportExtension gives them.
    static const QList<std::pair<QString, QString>> types = {
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("webm"), QStringLiteral("video/webm")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
    };
    return types;
}

// "Foto.JPG" gives "jpg". A name without a dot is taken whole, and one that ends in a dot gives an
// empty text, which matches no entry.
QString supportExtension(const QString& name)
{
    const QString lower = name.toLower();
    const qsizetype dot = lower.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? lower : lower.mid(dot + 1);
}

QString twoOf(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

// Derived from the name at each call; the content is not looked at.
QString SupportAnhang::typ() const
{
    return SupportSender::typFuer(name);
}

SupportSender::SupportSender(CloudClient& client, Random random, Clock now)
    : m_client(client), m_random(std::move(random)), m_now(std::move(now))
{
    // Empty functions are replaced here, so senden can call both without a test. The bound is
    // exclusive, which makes 2,147,483,646 the largest number.
    if (!m_random)
        m_random = [] { return quint32(QRandomGenerator::system()->bounded(2147483647U)); };
    if (!m_now)
        m_now = [] { return ZarnClock::nowUtc(); };
}

QString SupportSender::typFuer(const QString& name)
{
    const QString extension = supportExtension(name);
    for (const auto& [known, type] : supportTypes())
        if (known == extension)
            return type;
    return QStringLiteral("application/octet-stream");
}

// The count is tested first, then each file in order for its type and then its size. Ten files and
// exactly 104,857,600 bytes still pass. The sentences name the limits as fixed text, so they must
// change together with maxFiles and maxBytes.
std::optional<QString> SupportSender::pruefen(const QList<SupportAnhang>& anhaenge)
{
    if (anhaenge.size() > maxFiles)
        return QStringLiteral("Höchstens 10 Dateien je Meldung.");
    for (const SupportAnhang& anhang : anhaenge) {
        const QString extension = supportExtension(anhang.name);
        const bool allowed = std::any_of(supportTypes().begin(), supportTypes().end(),
                                         [&](const auto& type) { return type.first == extension; });
        if (!allowed)
            return QStringLiteral("„") + anhang.name +
                   QStringLiteral("“: Dieser Dateityp geht nicht. Möglich sind Fotos, Videos, PDF, ZIP und Text.");
        if (anhang.bytes.size() > maxBytes)
            return QStringLiteral("„") + anhang.name +
                   QStringLiteral("“ ist größer als 100 MB. Bitte ein kürzeres Video aufnehmen.");
    }
    return std::nullopt;
}

QString SupportSender::sichererName(const QString& name)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]+"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    static const QRegularExpression leading(QStringLiteral("^[._]+"));
    // Cuts after the last separator of either kind. With none both searches give -1, and the start
    // becomes 0, the whole name.
    QString safe =
        name.mid(std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/'))) + 1).trimmed();
    // A whole run becomes one underscore: "Mein Foto (1).jpg" gives "Mein_Foto_1_.jpg". The next
    // step merges it with underscores already beside it.
    safe.replace(unsafe, QStringLiteral("_"));
    safe.replace(underscores, QStringLiteral("_"));
    // Leading dots go as well, so ".." ends up empty and becomes "datei".
    safe.remove(leading);
    if (safe.isEmpty())
        return QStringLiteral("datei");
    // The end keeps the extension.
    return safe.size() > 80 ? safe.right(80) : safe;
}

// 5 March 2026, 14:12:03 UTC with the number 255 gives "<user>/20260305-141203-ff". The number
// keeps apart reports sent in the same second; its hex form is not padded.
QString SupportSender::ordner(const QString& userId, const ZarnDateTime& now, quint32 random)
{
    const ZarnDateTime utc = now.toUtc();
    return userId + QLatin1Char('/') + QString::number(utc.year()) + twoOf(utc.month()) + twoOf(utc.day()) +
           QLatin1Char('-') + twoOf(utc.hour()) + twoOf(utc.minute()) + twoOf(utc.second()) + QLatin1Char('-') +
           QString::number(random, 16);
}

// Two files "Foto.jpg" are stored as "Foto.jpg" and "2_Foto.jpg", the number being the place in
// the list. The result has one name for each attachment in the same order, which senden relies on
// when it pairs them by index.
QStringList SupportSender::ablageNamen(const QList<SupportAnhang>& anhaenge)
{
    QStringList names;
    QSet<QString> earlier;
    for (qsizetype i = 0; i < anhaenge.size(); ++i) {
        const QString safe = sichererName(anhaenge[i].name);
        names.append(earlier.contains(safe) ? QString::number(i + 1) + QLatin1Char('_') + safe : safe);
        earlier.insert(safe);
    }
    return names;
}

QString SupportSender::plattform()
{
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

// Description and contact are trimmed here, while the page goes in as given.
ordered_json SupportSender::daten(const QString& beschreibung, const QString& kontakt, const QString& seite,
                                  const ordered_json& anhaenge)
{
    return {{"beschreibung", ZarnJson::toStd(beschreibung.trimmed())},
            {"kontakt", ZarnJson::toStd(kontakt.trimmed())},
            {"seite", ZarnJson::toStd(seite)},
            {"app_version", ZarnJson::toStd(AppVersion::label())},
            {"plattform", ZarnJson::toStd(plattform())},
            {"anhaenge", anhaenge}};
}

QString SupportSender::senden(const QList<SupportAnhang>& anhaenge, const QString& beschreibung,
                              const Progress& fortschritt, const QString& kontakt, const QString& seite)
{
    const std::optional<CloudSession> session = m_client.session();
    // Checked first, since the user's id begins each storage path.
    if (!session || session->userId.isEmpty())
        throw CloudException(QStringLiteral("Bitte zuerst in der Cloud anmelden."), 401);
    if (const std::optional<QString> problem = pruefen(anhaenge))
        throw CloudException(*problem, 0);
    // An attachment alone is enough for a report. The failures found here carry code 0, unlike the
    // 401 for a missing sign-in.
    if (beschreibung.trimmed().isEmpty() && anhaenge.isEmpty())
        throw CloudException(QStringLiteral("Bitte das Problem beschreiben oder ein Foto oder Video anhängen."), 0);

    // Clock and random source are read once, so all files of the report share one folder.
    const QString folder = ordner(session->userId, m_now(), m_random());
    const QStringList names = ablageNamen(anhaenge);
    ordered_json list = ordered_json::array();
    const int total = int(anhaenge.size());
    for (int i = 0; i < total; ++i) {
        const SupportAnhang& anhang = anhaenge[i];
        const QString path = folder + QLatin1Char('/') + names[i];
        // An object already there (a repeated request) counts as stored.
        m_client.uploadObject(path, anhang.bytes, anhang.typ(), QString::fromLatin1(bucket));
        // The original name travels beside the path, which holds only the cleaned one.
        list.push_back({{"pfad", ZarnJson::toStd(path)},
                        {"name", ZarnJson::toStd(anhang.name)},
                        {"typ", ZarnJson::toStd(anhang.typ())},
                        {"groesse", qint64(anhang.bytes.size())}});
        // The last step reports total of total before the procedure is called, so it does not yet
        // mean that the report has arrived.
        if (fortschritt)
            fortschritt(i + 1, total);
    }
    const std::optional<ordered_json> answer = m_client.rpc(
        QString::fromLatin1(procedure), ordered_json{{"p_daten", daten(beschreibung, kontakt, seite, list)}});
    return answer ? ZarnJson::textForm(*answer) : QString();
}
