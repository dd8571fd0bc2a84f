/*
 * Pins down the static helpers of SupportSender, called here without any client: cleaning file
 * names, choosing media types, checking attachments, naming the upload folder and its files, and
 * building the report's JSON. The last test calls senden itself on a client without a session and
 * expects a CloudException. User-facing messages are compared word for word, so a changed text
 * breaks these tests.
 */
#include "core/cloud/cloud_client.h"
#include "core/help/support_sender.h"

#include <gtest/gtest.h>

namespace {

SupportAnhang supportFile(const QString& name, qint64 size = 3)
{
    return SupportAnhang{name, QByteArray(size, 'b')};
}

TEST(SupportSender, SafeNamesKeepTheirEnd)
{
    // Path parts go for both separators, runs of unsuitable characters shrink to one underscore,
    // and leading dots and underscores fall away. A name with nothing left becomes datei. The last
    // case is cut in the stem: 76 characters plus the four of .jpg make 80, so the extension
    // survives.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("Foto 1 (2).jpg"), QStringLiteral("Foto_1_2_.jpg")},
        {QStringLiteral("C:\\Bilder\\Plan.PDF"), QStringLiteral("Plan.PDF")},
        {QStringLiteral("/home/eva/__a  b__.png"), QStringLiteral("a_b_.png")},
        {QStringLiteral(".hidden"), QStringLiteral("hidden")},
        {QStringLiteral("äöü"), QStringLiteral("datei")},
        {QStringLiteral("  "), QStringLiteral("datei")},
        {QStringLiteral("ordner/"), QStringLiteral("datei")},
        {QString(90, QLatin1Char('x')) + QStringLiteral(".jpg"),
         QString(76, QLatin1Char('x')) + QStringLiteral(".jpg")},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(SupportSender::sichererName(name), safe) << name.toStdString();
}

TEST(SupportSender, MediaTypesByTheLastExtension)
{
    // Case is ignored. A name without a dot counts as its own extension, which is why pdf is
    // recognised, while a trailing dot leaves an empty extension and so the generic type.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("IMG_0815.JPG"), QStringLiteral("image/jpeg")},
        {QStringLiteral("a.tar.jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("s.webp"), QStringLiteral("image/webp")},
        {QStringLiteral("v.MOV"), QStringLiteral("video/quicktime")},
        {QStringLiteral("p.zip"), QStringLiteral("application/zip")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("notiz.docx"), QStringLiteral("application/octet-stream")},
        {QStringLiteral("ende."), QStringLiteral("application/octet-stream")},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(SupportSender::typFuer(name), type) << name.toStdString();
}

TEST(SupportSender, ChecksCountThenTypeBeforeSize)
{
    EXPECT_EQ(SupportSender::pruefen({}), std::nullopt);
    // The limit is inclusive: 100 * 1024 * 1024 = 104857600 bytes pass, one byte more fails.
    EXPECT_EQ(SupportSender::pruefen({SupportAnhang{QStringLiteral("video.mp4"), QByteArray(104857600, 'v')}}),
              std::nullopt);
    EXPECT_EQ(SupportSender::pruefen({SupportAnhang{QStringLiteral("video.mp4"), QByteArray(104857601, 'v')}}),
              QStringLiteral("„video.mp4“ ist größer als 100 MB. Bitte ein kürzeres Video aufnehmen."));

    // Eleven files of a refused type break two rules at once, so the answer shows that the count
    // is judged first; with ten left, the type message appears.
    QList<SupportAnhang> eleven;
    for (int i = 0; i < 11; ++i)
        eleven.append(supportFile(QStringLiteral("notiz.docx")));
    EXPECT_EQ(SupportSender::pruefen(eleven), QStringLiteral("Höchstens 10 Dateien je Meldung."));
    EXPECT_EQ(
        SupportSender::pruefen(eleven.mid(0, 10)),
        QStringLiteral("„notiz.docx“: Dieser Dateityp geht nicht. Möglich sind Fotos, Videos, PDF, ZIP und Text."));
    // The type of a file is judged before its size.
    EXPECT_EQ(
        SupportSender::pruefen({supportFile(QStringLiteral("a.png")),
                                SupportAnhang{QStringLiteral("gross.exe"), QByteArray(104857601, 'v')}}),
        QStringLiteral("„gross.exe“: Dieser Dateityp geht nicht. Möglich sind Fotos, Videos, PDF, ZIP und Text."));
}

TEST(SupportSender, FolderNamesAndKeyOrder)
{
    // The last part is the number in lowercase hex without padding, so 0 gives a single digit,
    // whereas date and time keep their leading zeros.
    EXPECT_EQ(SupportSender::ordner(QStringLiteral("u-1"), ZarnDateTime::utc(2026, 3, 5, 7, 8, 9), 0x7ffffffe),
              QStringLiteral("u-1/20260305-070809-7ffffffe"));
    EXPECT_EQ(SupportSender::ordner(QStringLiteral("u-1"), ZarnDateTime::utc(2026, 12, 31, 23, 59, 0), 0),
              QStringLiteral("u-1/20261231-235900-0"));

    // A repeated name gets its 1-based position in the list as prefix, not a count of repeats: the
    // second bild.png is the third file, hence 3_. Names are compared after cleaning, so the path
    // in the fourth entry collides too.
    EXPECT_EQ(SupportSender::ablageNamen({supportFile(QStringLiteral("bild.png")), supportFile(QStringLiteral("x.pdf")),
                                          supportFile(QStringLiteral("bild.png")),
                                          supportFile(QStringLiteral("C:\\b\\bild.png"))}),
              (QStringList{QStringLiteral("bild.png"), QStringLiteral("x.pdf"), QStringLiteral("3_bild.png"),
                           QStringLiteral("4_bild.png")}));

    const ordered_json daten =
        SupportSender::daten(QStringLiteral("  "), QStringLiteral(" Eva "), QString(), ordered_json::array());
    // Comparing the written text instead of single values is what fixes the key order.
    EXPECT_EQ(ZarnJson::writeString(daten),
              QStringLiteral("{\"beschreibung\":\"\",\"kontakt\":\"Eva\",\"seite\":\"\",\"app_version\":\"V22.2.0\","
                             "\"plattform\":\"%1\",\"anhaenge\":[]}")
                  .arg(SupportSender::plattform()));
}

TEST(SupportSender, RefusesBeforeAnyRequest)
{
    CloudClient signedOut;
    SupportSender sender(signedOut);
    try {
        sender.senden({supportFile(QStringLiteral("a.png"))}, QStringLiteral("x"), {}, QString(), QString());
        ADD_FAILURE() << "sent without a session";
    } catch (const CloudException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Bitte zuerst in der Cloud anmelden."));
        EXPECT_EQ(error.status(), 401);
    }
}

} // namespace
