/*
 * Tests the appearance page together with a real theme controller and the settings file it keeps.
 * open() prepares the file, lets the controller load it and then builds the page. The tests click
 * swatches, chips and style cards or type a colour, then compare the controller's state, the JSON
 * on disk and what the page marks as chosen. The last test needs none of this and calls the page's
 * static text helpers directly.
 */
#include "core/format/zarn_json.h"
#include "core/theme/theme_controller.h"
#include "settings/appearance_page.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

class AppearancePageTest : public ::testing::Test {
protected:
    // Starts from empty app data, or from the given JSON written as the settings file. The file
    // has to be complete before the controller is created, since the controller reads it once
    // events run; the inner block closes it in time.
    void open(const QByteArray& stored = {})
    {
        ZarnTestEnv::freshAppData();
        if (!stored.isEmpty()) {
            QDir().mkpath(ZarnAppearanceFiles::directory());
            QFile file(ZarnAppearanceFiles::file());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(stored);
        }
        controller = std::make_unique<ZarnThemeController>();
        QCoreApplication::processEvents(); // the controller loads on the next turn
        // Built after the load, so the page starts out from the stored values.
        page = std::make_unique<AppearancePage>(controller.get());
        page->resize(900, 1400);
        page->show();
    }
    void TearDown() override
    {
        // The page holds a plain pointer to the controller and therefore has to go first.
        page.reset();
        controller.reset();
    }

    // A missing widget is recorded as a failure with its name, but the null pointer is still
    // returned.
    template <class T> T* find(const QString& name) const
    {
        T* widget = page->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    void click(const QString& name) const { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }
    // Setting the text alone submits nothing; the Return key does.
    void submit(const QString& text) const
    {
        page->hexField()->setText(text);
        QTest::keyClick(page->hexField(), Qt::Key_Return);
    }
    static ordered_json stored()
    {
        QFile file(ZarnAppearanceFiles::file());
        // Without a file the result is a null JSON value, so a comparison with an expected text
        // fails.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return ordered_json::parse(file.readAll().toStdString());
    }
    // Names the swatches by their tooltips. The result is a list, so a second ring left behind
    // would show up as an extra name.
    QStringList ringed() const
    {
        QStringList names;
        for (const AppearanceSwatchButton* swatch : page->findChildren<AppearanceSwatchButton*>())
            if (swatch->ringed())
                names << swatch->toolTip();
        return names;
    }
    // Returns the rest of the name after the prefix: "appearance.scale.110" gives "110".
    QStringList checked(const QString& prefix) const
    {
        QStringList names;
        for (const QPushButton* chip : page->findChildren<QPushButton*>())
            if (chip->objectName().startsWith(prefix) && chip->isChecked())
                names << chip->objectName().mid(prefix.size());
        return names;
    }

    std::unique_ptr<ZarnThemeController> controller;
    std::unique_ptr<AppearancePage> page;
};

TEST_F(AppearancePageTest, ASwatchSetsTheOpaqueAccentStoresItAndMovesTheRing)
{
    open();
    EXPECT_EQ(page->hexField()->text(), "#1677D2");
    EXPECT_EQ(ringed(), QStringList{"Blau"});

    click("appearance.accent.Petrol");
    // The accent is held with its alpha byte in front, here FF for opaque; the file and the field
    // carry only the six colour digits.
    EXPECT_EQ(controller->appearance().accent, 0xFF0F766Eu);
    EXPECT_EQ(stored()["akzent"], "#0F766E");
    EXPECT_EQ(page->hexField()->text(), "#0F766E");
    EXPECT_EQ(ringed(), QStringList{"Petrol"});
    // The cards follow the accent; only the current style's card is marked.
    for (const AppearanceStyleCard* card : page->findChildren<AppearanceStyleCard*>())
        EXPECT_EQ(card->current(), card->style() == ZarnThemeStyle::system) << card->objectName().toStdString();
}

TEST_F(AppearancePageTest, TheCustomColourTakesSixHexDigitsOnEnterAndIgnoresAnythingElse)
{
    // One leading # and spaces around the text are accepted, in either letter case, but the digits
    // have to be exactly six. An accepted colour gets FF as its alpha.
    const QList<std::pair<QString, std::optional<quint32>>> cases{
        {"abcdef", 0xFFABCDEF},     {"#abcdef", 0xFFABCDEF},    {"  #AbCdEf ", 0xFFABCDEF}, {"#abcde", std::nullopt},
        {"#abcdefg", std::nullopt}, {"##abcdef", std::nullopt}, {"", std::nullopt},         {"#ghijkl", std::nullopt},
    };
    for (const auto& [text, accent] : cases)
        EXPECT_EQ(AppearancePage::parseHex(text), accent) << text.toStdString();

    open();
    submit("abcdef");
    EXPECT_EQ(controller->appearance().accent, 0xFFABCDEFu);
    EXPECT_EQ(stored()["akzent"], "#ABCDEF");
    // This colour belongs to no swatch, so no ring is left.
    EXPECT_TRUE(ringed().isEmpty());

    // A malformed colour changes nothing and the field keeps what was typed.
    for (const QString& bad : {QStringLiteral("#abcde"), QStringLiteral("#abcdefg")}) {
        submit(bad);
        EXPECT_EQ(controller->appearance().accent, 0xFFABCDEFu);
        EXPECT_EQ(page->hexField()->text(), bad);
    }
    // A typed colour that is a swatch's shows that swatch as chosen.
    submit("#2e7d4f");
    // The match is made on the colour, not the spelling: the lower-case text finds the swatch and
    // stays in the field as typed.
    EXPECT_EQ(ringed(), QStringList{"ZARN-Grün"});
    EXPECT_EQ(page->hexField()->text(), "#2e7d4f");
}

TEST_F(AppearancePageTest, AStoredSizeBetweenTheStepsSelectsNoChipUntilOneIsChosen)
{
    // 1.25 has no chip of its own. It must not be rounded to a neighbour, so no size chip is
    // checked, while font and accent show as stored.
    open(R"({"stil":"dark","akzent":"#0F766E","schrift":"georgia","groesse":1.25})");
    EXPECT_TRUE(checked("appearance.scale.").isEmpty());
    EXPECT_EQ(checked("appearance.font."), QStringList{"georgia"});
    EXPECT_EQ(page->hexField()->text(), "#0F766E");

    click("appearance.scale.110");
    EXPECT_DOUBLE_EQ(controller->appearance().scale, 1.1);
    EXPECT_EQ(checked("appearance.scale."), QStringList{"110"});
    // Choosing the chosen chip again keeps it chosen.
    click("appearance.scale.110");
    EXPECT_EQ(checked("appearance.scale."), QStringList{"110"});
    click("appearance.font.verdana");
    EXPECT_EQ(controller->appearance().font, "verdana");
    EXPECT_EQ(checked("appearance.font."), QStringList{"verdana"});
    // Each font chip is drawn in its own family, falling back to Segoe UI and Arial.
    EXPECT_EQ(find<QPushButton>("appearance.font.georgia")->font().families(),
              (QStringList{"Georgia", "Segoe UI", "Arial"}));
}

TEST_F(AppearancePageTest, StylesSwitchTheModeAndLeaveTheTypedColourAlone)
{
    open();
    // Typed but not submitted, and too short to be a colour; a page refresh after a style change
    // must not overwrite it.
    page->hexField()->setText("#12");
    // Glass and system share one mode, so the mode alone cannot tell them apart; the stored name
    // and the marked card do. System comes last because it is also the default, and only after
    // another style is its click a real change.
    const QList<std::pair<QString, ZarnThemeMode>> cases{
        {"dark", ZarnThemeMode::dark},
        {"light", ZarnThemeMode::light},
        {"glass", ZarnThemeMode::system},
        {"system", ZarnThemeMode::system},
    };
    for (const auto& [style, mode] : cases) {
        click("appearance.style." + style);
        EXPECT_EQ(storedName(controller->appearance().style), style);
        EXPECT_EQ(controller->value(), mode) << style.toStdString();
        EXPECT_EQ(stored()["stil"], style.toStdString());
        EXPECT_TRUE(find<AppearanceStyleCard>("appearance.style." + style)->current());
    }
    EXPECT_EQ(page->hexField()->text(), "#12");
}

TEST_F(AppearancePageTest, ResetReturnsToTheDefaultsFromAnyChoice)
{
    // All four stored values differ from the defaults, so each one has to be reset.
    open(R"({"stil":"light","akzent":"#B91C1C","schrift":"tahoma","groesse":1.3})");
    click("appearance.reset");
    EXPECT_EQ(controller->appearance(), ZarnAppearance{});
    // The reset also writes the defaults to the file, so they hold at the next start.
    const ordered_json json = stored();
    EXPECT_EQ(json["stil"], "system");
    EXPECT_EQ(json["akzent"], "#1677D2");
    EXPECT_EQ(json["schrift"], "inter");
    EXPECT_DOUBLE_EQ(json["groesse"].get<double>(), 1.0);
    EXPECT_EQ(page->hexField()->text(), "#1677D2");
    EXPECT_EQ(checked("appearance.scale."), QStringList{"100"});
    EXPECT_EQ(checked("appearance.font."), QStringList{"inter"});
    EXPECT_EQ(ringed(), QStringList{"Blau"});
}

TEST(AppearancePageTexts, TheGlassHintFollowsTheWindowsBuild)
{
    // 22620 is the last build below the limit and 22621 the first to get the Mica text. A build of
    // 0 is treated like an old one.
    const QString needs = AppearancePage::themeHint(22620);
    EXPECT_TRUE(needs.startsWith("Glas braucht Windows 11")) << needs.toStdString();
    EXPECT_EQ(AppearancePage::themeHint(0), needs);
    EXPECT_TRUE(AppearancePage::themeHint(22621).startsWith("Glas nutzt den Mica-Effekt"));
    // Small values are padded to six digits, and the alpha byte is dropped whatever it is, FF here
    // and 80 below.
    EXPECT_EQ(AppearancePage::hexOf(0xFF00000Au), "#00000A");
    EXPECT_EQ(AppearancePage::hexOf(0x801677D2u), "#1677D2");
}

} // namespace
