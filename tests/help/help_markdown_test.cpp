/*
 * Checks how manual text becomes widgets: blocks, links and pictures, and the zoom view a click on
 * a picture opens. Text goes into the view, which builds named child widgets, and a link is handed
 * to the callback given at construction. Pictures that cannot be loaded show their path instead
 * and can still be enlarged. The views are shown and events processed before sizes and clicks are
 * tested, as layout happens then.
 */
#include "help/help_markdown.h"

#include "core/help/help_library.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

namespace {

// Holds the block kinds counted below. The jump from 1 to 10 shows whether list numbers are kept
// as written or counted anew.
const QString helpSampleBody = QStringLiteral("## Überschrift\n"
                                              "Ein Absatz mit `F1` und einem [Verweis](help:massstab).\n\n"
                                              "### Schritte\n"
                                              "1. Erster Schritt\n"
                                              "10. Zehnter Schritt\n"
                                              "- Punkt mit **fett**\n"
                                              "> Ein Hinweis\n\n"
                                              "![Ohne Bild](bilder/x.png)\n");

// Finds the first label whose rich text links to exactly this target; the closing quote keeps a
// longer target with the same start from matching. Null if there is none.
QLabel* helpLabelWithLink(QWidget& root, const QString& target)
{
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("href=\"") + target + QLatin1Char('"')))
            return label;
    return nullptr;
}

void helpClickCentre(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

} // namespace

TEST(HelpMarkdownTest, BuildsEveryBlockKindAndHandsLinksOn)
{
    // Declared before the view, because the view's callback writes into it.
    QStringList clicked;
    HelpMarkdown view(helpSampleBody, [&clicked](const QString& target) { clicked.append(target); });
    view.resize(700, 900);
    view.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(view.findChildren<QLabel*>(QStringLiteral("help.block.h2")).size(), 1);
    EXPECT_EQ(view.findChildren<QLabel*>(QStringLiteral("help.block.h3")).size(), 1);
    // A list item is a block of its own, so two numbered lines give two widgets.
    EXPECT_EQ(view.findChildren<QWidget*>(QStringLiteral("help.block.ol")).size(), 2);
    EXPECT_EQ(view.findChildren<QWidget*>(QStringLiteral("help.block.ul")).size(), 1);
    EXPECT_EQ(view.findChildren<QWidget*>(QStringLiteral("help.block.quote")).size(), 1);
    QStringList numbers;
    // Markers without text are skipped. The others may hold markup, so they are turned into plain
    // text before they are compared.
    for (QLabel* marker : view.findChildren<QLabel*>(QStringLiteral("help.block.marker")))
        if (!marker->text().isEmpty())
            numbers.append(QTextDocumentFragment::fromHtml(marker->text()).toPlainText());
    EXPECT_EQ(numbers, QStringList({"1.", "10."}));

    // Code in the monospace face, the link as a link, nothing followed by the view itself.
    const QList<QLabel*> paragraphs = view.findChildren<QLabel*>(QStringLiteral("help.block.p"));
    ASSERT_EQ(paragraphs.size(), 1);
    EXPECT_TRUE(paragraphs.first()->text().contains(QStringLiteral("font-family:'") + helpCodeFamily()));
    EXPECT_EQ(view.links(), QStringList({"help:massstab"}));
    QLabel* linked = helpLabelWithLink(view, QStringLiteral("help:massstab"));
    ASSERT_TRUE(linked);
    // With this on, Qt would open the target itself and linkActivated would not reach the
    // callback.
    EXPECT_FALSE(linked->openExternalLinks());
    emit linked->linkActivated(QStringLiteral("help:massstab"));
    EXPECT_EQ(clicked, QStringList({"help:massstab"}));

    // A new body replaces the blocks and the links of the last build.
    view.setMarkdown(QStringLiteral("Nur Text"));
    // Widgets given to deleteLater() disappear when their deferred delete event is delivered. No
    // event loop runs here, so it is sent by hand before the old blocks are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.links().isEmpty());
    EXPECT_EQ(view.findChildren<QLabel*>(QStringLiteral("help.block.h2")).size(), 0);
}

TEST(HelpMarkdownTest, MissingPictureShowsItsPathAndStillZooms)
{
    QWidget window;
    window.resize(900, 700);
    // The window is the parent and owns the view. The empty callback is enough, as no link is
    // followed here.
    auto* view = new HelpMarkdown(QStringLiteral("![Ohne Bild](bilder/x.png)"), {}, &window);
    view->resize(800, 400);
    window.show();
    QCoreApplication::processEvents();

    // The object name ends in the path as written in the text.
    auto* image = view->findChild<HelpImage*>(QStringLiteral("help.image.bilder/x.png"));
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->loaded());
    auto* missing = image->findChild<QLabel*>(QStringLiteral("help.image.missing"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->text(), "Bild fehlt: bilder/x.png");
    EXPECT_EQ(missing->height(), 80);

    // The click lands on the placeholder label, which covers part of the picture widget, and still
    // has to open the zoom view.
    helpClickCentre(missing);
    QCoreApplication::processEvents();
    // Searched from the window and not from the view, as the zoom view lies over the whole window.
    auto* zoom = window.findChild<HelpImageZoom*>(QStringLiteral("help.image.zoom"));
    ASSERT_TRUE(zoom);
    EXPECT_TRUE(zoom->isVisible());
    auto* zoomMissing = zoom->findChild<QLabel*>(QStringLiteral("help.image.missing"));
    ASSERT_TRUE(zoomMissing);
    EXPECT_EQ(zoomMissing->text(), "Bild fehlt: bilder/x.png");
    auto* close = zoom->findChild<QPushButton*>(QStringLiteral("help.image.close"));
    ASSERT_TRUE(close);
    EXPECT_EQ(close->text(), "Schließen");
    close->click();
    QCoreApplication::processEvents();
    // The pointer is read again after closing, so the zoom view has to outlive the close and the
    // event processing that follows.
    EXPECT_FALSE(zoom->isVisible());
}

TEST(HelpMarkdownTest, PathsThatLeaveTheManualAreNeverRead)
{
    // A real file outside the manual: an absolute path, a scheme or ".." must not reach it.
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("aussen.png"));
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // The picture must really exist and be readable; otherwise the failed loads below would prove
    // nothing about the paths.
    ASSERT_TRUE(picture.save(outside));
    // The same file by three routes: its absolute path, a file URL, and seven steps up followed by
    // the absolute path, which climbs out of a shallower folder to the root.
    for (const QString& path :
         {outside, QStringLiteral("file://") + outside, QStringLiteral("../../../../../../..") + outside}) {
        HelpImage image(path, {});
        EXPECT_FALSE(image.loaded()) << path.toStdString();
        auto* missing = image.findChild<QLabel*>(QStringLiteral("help.image.missing"));
        ASSERT_TRUE(missing);
        // The placeholder repeats the path unchanged, not a resolved form of it.
        EXPECT_EQ(missing->text(), QStringLiteral("Bild fehlt: ") + path);
    }
}

TEST(HelpMarkdownTest, ZoomStaysBetweenOneAndFourAndPansOnlyWhenLarger)
{
    const HelpLibrary& library = HelpLibrary::builtIn();
    const std::optional<HelpArticle> article = library.byId(QStringLiteral("lv-einlesen"));
    ASSERT_TRUE(article);
    // Without the built-in pictures there is nothing to enlarge, so the test is skipped and not
    // failed.
    if (HelpImage::load(QStringLiteral("bilder/lv.png")).isNull())
        GTEST_SKIP() << "Die Handbuch-Bilder sind nicht eingebaut.";

    // Within the test screen, so the fitting of dialogs to the screen (once another test of the
    // room has opened the problem report) leaves the zoom view's size alone.
    QWidget window;
    window.resize(760, 560);
    auto* view = new HelpMarkdown(article->body, {}, &window);
    view->resize(700, 1400);
    window.show();
    QCoreApplication::processEvents();
    auto* image = view->findChild<HelpImage*>(QStringLiteral("help.image.bilder/lv.png"));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->loaded());
    // At a width of 700 the picture may be at most as high as it is wide.
    EXPECT_LE(image->heightForWidth(700), 700);

    helpClickCentre(image);
    QCoreApplication::processEvents();
    auto* zoom = window.findChild<HelpImageZoom*>(QStringLiteral("help.image.zoom"));
    ASSERT_TRUE(zoom);
    // 48 pixels are left free across the width: 760 - 48 = 712.
    EXPECT_EQ(zoom->geometry().width(), window.geometry().width() - 48);
    // At zoom 1 the picture fits, so there is no room to move and the pan stays at zero.
    zoom->panBy({500, 500});
    EXPECT_EQ(zoom->pan(), QPointF(0, 0));
    // Limited to the upper bound: 9 becomes 4.
    zoom->setZoom(9);
    EXPECT_DOUBLE_EQ(zoom->zoom(), 4.0);
    // The enlarged picture moves in the direction asked for, but stops at its edge long before
    // 100000.
    zoom->panBy({100000, -100000});
    EXPECT_GT(zoom->pan().x(), 0);
    EXPECT_LT(zoom->pan().y(), 0);
    EXPECT_LT(zoom->pan().x(), 100000);
    // 0.2 is raised to 1. The room to move is gone with it, so the earlier pan must return to zero
    // as well.
    zoom->setZoom(0.2);
    EXPECT_DOUBLE_EQ(zoom->zoom(), 1.0);
    EXPECT_EQ(zoom->pan(), QPointF(0, 0));
}
