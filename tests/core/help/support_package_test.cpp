#include "core/help/support_package.h"
#include "core/security/safe_zip.h"
#include "core/util/zarn_clock.h"

#include "core/util/zarn_error.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

void writeSupportLog(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList supportEntryNames(SafeZipArchive& archive)
{
    QStringList names;
    for (const SafeZipArchive::Entry& entry : archive.entries())
        names.append(entry.name);
    return names;
}

// Every line ends in CR LF: no lone LF or CR, and a final CR LF.
bool endsEveryLineInCrLf(const QByteArray& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))
            return false;
    }
    return text.endsWith("\r\n");
}

class SupportPackageTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString logs() const { return dir.filePath(QStringLiteral("logs")); }
    QString out() const { return dir.filePath(QStringLiteral("daten/Support")); }
    // 5 March 2026, 00:30 local: yesterday is the 4th.
    ZarnClock::Override clock{ZarnDateTime::local(2026, 3, 5, 0, 30, 7)};

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(logs())); }
};

TEST_F(SupportPackageTest, PacksDescriptionSystemAndTheLogsOfTodayAndYesterday)
{
    QByteArray big(3000000, 'x');
    big.replace(0, 10, "ANFANG0123");
    big.replace(big.size() - 4, 4, "ENDE");
    writeSupportLog(logs() + QStringLiteral("/zarnova_2026-03-05.log"), big);
    writeSupportLog(logs() + QStringLiteral("/zarnova_2026-03-04.log"),
                    "10:00:00 [INFO] Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl\n");
    writeSupportLog(logs() + QStringLiteral("/zarnova_2026-03-03.log"), "alt\n");

    const QString path = SupportPackage::create(
        QStringLiteral("  Eva Holzer, 0316 123  "), dir.filePath(QStringLiteral("daten")),
        QStringLiteral("  Plan bleibt weiß\nnach dem Öffnen  "), true, logs(), out(), QStringLiteral("Pläne"));
    EXPECT_EQ(path, QDir(out()).absoluteFilePath(QStringLiteral("ZARNOVA_Support_2026-03-05_003007.zip")));
    SafeZipArchive zip = SafeZip::readArchiveFile(path);
    EXPECT_EQ(supportEntryNames(zip), (QStringList{QStringLiteral("beschreibung.txt"), QStringLiteral("system.txt"),
                                                   QStringLiteral("protokoll/zarnova_2026-03-05.log"),
                                                   QStringLiteral("protokoll/zarnova_2026-03-04.log")}));

    const QByteArray description = zip.read(QStringLiteral("beschreibung.txt"));
    EXPECT_EQ(QString::fromUtf8(description),
              QStringLiteral(
                  "Beschreibung:\r\nPlan bleibt weiß\r\nnach dem Öffnen\r\n\r\nKontakt: Eva Holzer, 0316 123\r\n"));
    const QByteArray system = zip.read(QStringLiteral("system.txt"));
    EXPECT_TRUE(endsEveryLineInCrLf(description));
    EXPECT_TRUE(endsEveryLineInCrLf(system));
    const QStringList lines = QString::fromUtf8(system).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("ZARNOVA V22.2.0 (Build 220200)"));
    EXPECT_EQ(lines[1], QStringLiteral("Erstellt: 2026-03-05 00:30:07"));
    EXPECT_EQ(lines[2], QStringLiteral("Seite: Pläne"));
#ifdef Q_OS_WIN
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Betriebssystem: windows ")));
#else
    EXPECT_EQ(lines[3], QStringLiteral("Betriebssystem: linux ") + QSysInfo::prettyProductName());
#endif
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("Prozessoren: ")));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("Sprache: ")));
    EXPECT_EQ(lines[6], QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
    EXPECT_EQ(lines[7], QStringLiteral("Datenordner: ") +
                            QDir::toNativeSeparators(QDir(dir.filePath(QStringLiteral("daten"))).absolutePath()));

    const QByteArray today = zip.read(QStringLiteral("protokoll/zarnova_2026-03-05.log"));
    EXPECT_EQ(today.size(), SupportPackage::maxLogBytes);
    EXPECT_EQ(today, big.right(SupportPackage::maxLogBytes));
    EXPECT_EQ(zip.read(QStringLiteral("protokoll/zarnova_2026-03-04.log")),
              QByteArray("10:00:00 [INFO] Authorization: Bearer ***\n"));
}

TEST_F(SupportPackageTest, MissingLogsAndNoLogsAndAnEmptyDescription)
{
    struct Case {
        bool withLogs;
        std::optional<QString> folder;
        QStringList entries;
    };
    const QString none = QStringLiteral("protokoll/KEIN_PROTOKOLL.txt");
    const QList<Case> cases = {
        {true, logs(), {QStringLiteral("beschreibung.txt"), QStringLiteral("system.txt"), none}},
        {true, std::nullopt, {QStringLiteral("beschreibung.txt"), QStringLiteral("system.txt"), none}},
        {false, logs(), {QStringLiteral("beschreibung.txt"), QStringLiteral("system.txt")}},
    };
    for (const Case& c : cases) {
        const QString path = SupportPackage::create(QString(), QString(), QStringLiteral(" \n "), c.withLogs, c.folder,
                                                    out(), QString());
        SafeZipArchive zip = SafeZip::readArchiveFile(path);
        EXPECT_EQ(supportEntryNames(zip), c.entries);
        EXPECT_EQ(zip.read(QStringLiteral("beschreibung.txt")),
                  QByteArray("Beschreibung:\r\n(keine Beschreibung)\r\n"));
        const QString system = QString::fromUtf8(zip.read(QStringLiteral("system.txt")));
        EXPECT_TRUE(system.contains(QStringLiteral("\r\nSeite: –\r\n")));
        EXPECT_FALSE(system.contains(QStringLiteral("Datenordner")));
        if (c.entries.contains(none)) {
            EXPECT_EQ(QString::fromUtf8(zip.read(none)),
                      QStringLiteral("Für heute und gestern gibt es kein Fehlerprotokoll.\r\n"));
        }
    }
}

TEST_F(SupportPackageTest, AnUnwritableOutputFolderFails)
{
    writeSupportLog(dir.filePath(QStringLiteral("datei")), "x");
    EXPECT_THROW(SupportPackage::create(QString(), QString(), QStringLiteral("x"), false, std::nullopt,
                                        dir.filePath(QStringLiteral("datei/Support")), QString()),
                 ZarnError);
}

TEST(SupportPackageSecrets, SecretsOfTheLogBecomeStars)
{
    const QList<std::pair<QByteArray, QByteArray>> cases = {
        {"Authorization: Bearer abc.DEF-123_x/y+z=", "Authorization: Bearer ***"},
        {"token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl end", "token *** end"},
        {"key=dpapi:AQAAANCMnd8BFdERjHoAwE/Cl+sBAAAA==", "key=dpapi:***"},
        {"GET /x?apikey=zarn_publishable_abc&select=id", "GET /x?apikey=***&select=id"},
        {"{\"access_token\":\"t0k\\\"en\",\"refresh_token\": \"r\",\"user\":\"u\"}",
         "{\"access_token\":\"***\",\"refresh_token\": \"***\",\"user\":\"u\"}"},
        {"password: geheim-123 rest", "password: *** rest"},
        {"db_password='x y'", "db_password='***'"},
        // Words that only look alike stay.
        {"passwords=3 apikeys=2 Bearer-Test bearer", "passwords=3 apikeys=2 Bearer-Test bearer"},
    };
    for (const auto& [in, expected] : cases)
        EXPECT_EQ(SupportPackage::withoutSecrets(in), expected) << in.toStdString();
    // Untouched logs keep their bytes, also ones that are no valid UTF-8.
    const QByteArray raw("\xff\xfe halb \xc3");
    EXPECT_EQ(SupportPackage::withoutSecrets(raw), raw);
}

TEST(SupportPackageMail, SubjectAndBodyAreEncodedAsComponents)
{
    const QString sixtyOne = QString(61, QLatin1Char('a'));
    EXPECT_EQ(SupportPackage::summary(sixtyOne), QString(57, QLatin1Char('a')) + QStringLiteral("…"));
    EXPECT_EQ(SupportPackage::summary(QString(60, QLatin1Char('a'))), QString(60, QLatin1Char('a')));
    EXPECT_EQ(SupportPackage::summary(QStringLiteral("  Zeile eins\nZeile\t zwei ")),
              QStringLiteral("Zeile eins Zeile zwei"));
    EXPECT_EQ(SupportPackage::summary(QStringLiteral(" \n")), QStringLiteral("Problem"));
    EXPECT_EQ(SupportPackage::encodeComponent(QStringLiteral("a b\r\n–-_.!~*'()?&=/")),
              QStringLiteral("a%20b%0D%0A%E2%80%93-_.!~*'()%3F%26%3D%2F"));

    const QString withPage = SupportPackage::mailto(QStringLiteral("Absturz"), QStringLiteral("Pläne"),
                                                    QStringLiteral("hilfe@firma.de"), QStringLiteral("/d/p.zip"));
    const QString body = QStringLiteral("Hallo ZARNOVA-Support,\r\n\r\nAbsturz\r\n\r\nSeite: Pläne\r\n"
                                        "Version: V22.2.0\r\nSupport-Paket (bitte anhängen): ") +
                         QDir::toNativeSeparators(QStringLiteral("/d/p.zip"));
    EXPECT_EQ(withPage, QStringLiteral("mailto:hilfe@firma.de?subject=ZARNOVA%20V22.2.0%20%E2%80%93%20Absturz&body=") +
                            SupportPackage::encodeComponent(body));

    const QString noPage =
        SupportPackage::mailto(QString(), QString(), QStringLiteral("hilfe@firma.de"), QStringLiteral("/d/p.zip"));
    const QString decoded = QUrl::fromPercentEncoding(noPage.toUtf8());
    EXPECT_FALSE(decoded.contains(QStringLiteral("Seite: ")));
    EXPECT_TRUE(decoded.contains(QStringLiteral("– Problem&body=")));
    EXPECT_TRUE(decoded.contains(QStringLiteral("(Bitte beschreiben Sie das Problem.)")));
    // An address cannot add headers of its own.
    EXPECT_TRUE(SupportPackage::mailto(QString(), QString(), QStringLiteral("a@b.de?bcc=c@d.de"), QString())
                    .startsWith(QStringLiteral("mailto:a@b.de%3Fbcc=c@d.de?subject=")));
}

TEST(SupportPackageMail, TheSettingWinsOnlyWithAnAtSign)
{
    EXPECT_EQ(SupportPackage::supportAddress(QStringLiteral("  hilfe@firma.de ")), QStringLiteral("hilfe@firma.de"));
    EXPECT_EQ(SupportPackage::supportAddress(QStringLiteral("hilfe.firma.de")), SupportPackage::builtInEmail());
    EXPECT_EQ(SupportPackage::supportAddress(QString()), SupportPackage::builtInEmail());
}

} // namespace
