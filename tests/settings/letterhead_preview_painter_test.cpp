/*
 * Checks the letterhead preview in two stages: plan() decides from the input what is shown, and
 * paint() draws it. The plan is compared field by field over a table of profiles, while the
 * painting goes into an image whose pixels are counted by colour.
 */
#include "settings/letterhead_preview_painter.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

using Brand = LetterheadPreviewPainter::Brand;

// One flat colour per picture lets the paint test tell by counting pixels which logo was drawn.
QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

LetterheadPreviewInput inputOf(const CompanyProfile& profile, bool logo)
{
    LetterheadPreviewInput input;
    input.profile = profile;
    if (logo)
        input.logo = solid({60, 20}, Qt::red);
    input.productLogo = solid({80, 24}, Qt::blue);
    return input;
}

TEST(LetterheadPreviewPainter, ThePlanFollowsNameLogoAndSigner)
{
    const CompanyProfile none;
    const CompanyProfile named{.name = "Muster AG", .zipCity = "9490 Vaduz", .vatId = "CHE-1"};
    const CompanyProfile signer{.userName = "Anna", .userRole = "Bauleitung"};
    // The company logo wins over the name, and the name over the product logo. Hairline, footer
    // and the 4.5 credit need a name: a VAT number alone keeps 6.0 and no footer. Empty parts such
    // as the street leave no stray separator.
    const struct {
        const char* label;
        CompanyProfile profile;
        bool logo;
        Brand brand;
        bool smallName, footer;
        double credit;
        QString footerText, signer;
    } cases[] = {
        {"nothing", none, false, Brand::productLogo, false, false, 6.0, "", "–"},
        {"name only", named, false, Brand::companyName, false, true, 4.5, "Muster AG · 9490 Vaduz · UID CHE-1", "–"},
        {"logo and name", named, true, Brand::companyLogo, true, true, 4.5, "Muster AG · 9490 Vaduz · UID CHE-1", "–"},
        {"logo without name", none, true, Brand::companyLogo, false, false, 6.0, "", "–"},
        {"only a VAT number", CompanyProfile{.vatId = "CHE-1"}, false, Brand::productLogo, false, false, 6.0, "", "–"},
        {"signer", signer, false, Brand::productLogo, false, false, 6.0, "", "Anna, Bauleitung"},
    };
    for (const auto& c : cases) {
        const LetterheadPreviewPainter::Plan plan = LetterheadPreviewPainter::plan(inputOf(c.profile, c.logo));
        EXPECT_EQ(plan.brand, c.brand) << c.label;
        EXPECT_EQ(plan.smallName, c.smallName) << c.label;
        EXPECT_EQ(plan.hairline, c.footer) << c.label;
        EXPECT_EQ(plan.footerLine, c.footer) << c.label;
        EXPECT_EQ(plan.creditSize, c.credit) << c.label;
        EXPECT_EQ(plan.footer, c.footerText) << c.label;
        EXPECT_EQ(plan.signer, c.signer) << c.label;
    }
    // A null product logo leaves no picture to draw, so the plan falls back to the word.
    LetterheadPreviewInput broken = inputOf(none, false);
    broken.productLogo = QImage();
    EXPECT_EQ(LetterheadPreviewPainter::plan(broken).brand, Brand::productWord);
}

// The rule is drawn smoothed, so its rows are green but rarely exactly #2E9D59.
int greenPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A true comparison adds 1. The full colour is (46, 157, 89): 157 is above 86 and 109,
            // so it counts. Half mixed with white it is about (151, 206, 172), and 206 still
            // passes 191 and 192. White fails.
            count += c.green() > c.red() + 40 && c.green() > c.blue() + 20;
        }
    return count;
}

// Counts exact matches only, so blended edge pixels are left out; the tests ask for more than 100
// and not for an exact area.
int countPixels(const QImage& image, const QRect& area, QRgb colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixel(x, y) == colour;
    return count;
}

TEST(LetterheadPreviewPainter, PaintsTheBrandInTheHeaderAndTheGreenRuleBelowIt)
{
    const QSize size(380, 537);
    const QRect header(18, 14, 200, 30);
    for (const bool logo : {false, true}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        LetterheadPreviewPainter::paint(painter, QRectF(QPointF(0, 0), size),
                                        inputOf(CompanyProfile{.name = "Muster AG"}, logo));
        painter.end();
        // The logo replaces the name; without one the product logo is not drawn either.
        EXPECT_EQ(countPixels(image, header, qRgb(255, 0, 0)) > 100, logo);
        EXPECT_EQ(countPixels(image, header, qRgb(0, 0, 255)), 0);
        int greenRows = 0;
        // Searches 50 rows, each 300 pixels wide, and takes a row as the rule when over 250 are
        // green. The exact height of the rule may thus move a little.
        for (int y = 30; y < 80; ++y)
            greenRows += greenPixels(image, QRect(30, y, 300, 1)) > 250;
        EXPECT_GE(greenRows, 1) << logo;
    }
    QImage bare(size, QImage::Format_RGB32);
    bare.fill(Qt::white);
    QPainter painter(&bare);
    LetterheadPreviewPainter::paint(painter, QRectF(QPointF(0, 0), size), inputOf(CompanyProfile{}, false));
    painter.end();
    EXPECT_GT(countPixels(bare, header, qRgb(0, 0, 255)), 100);
}

} // namespace
