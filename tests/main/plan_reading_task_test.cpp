/*
 * Closes the main window while a background job reads a 40-page PDF, then checks that the job was
 * cancelled, that nothing reached the window's side after it was gone and that the program
 * returned 0. One timer starts the job when the window shows, a second closes the window after two
 * pages were shown, and a third ends a run that hangs. Job and UI thread keep in step through the
 * shared Reading, while the counters in Window belong to the UI thread alone.
 */
#include "main.h"

#include "core/data/zarn_database.h"
#include "core/pdf/pdf_engine.h"
#include "core/util/zarn_task.h"
#include "support/database_fixture.h"
#include "support/pdf_fixture.h"
#include "support/test_env.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

constexpr int pageCount = 40;

QString manyPagePlan()
{
    const QString path = ZarnTestEnv::freshDir(QStringLiteral("plan")) + QStringLiteral("/grundriss.pdf");
    QList<ZarnPdfFixture::Page> pages;
    for (int i = 0; i < pageCount; ++i) {
        // i is captured by value because the painter function runs later, inside write.
        pages.append({QSizeF(595, 842), [i](QPainter& painter) {
                          ZarnPdfFixture::text(painter, 72, 100, QStringLiteral("Grundriss Ebene %1").arg(i + 1));
                      }});
    }
    EXPECT_TRUE(ZarnPdfFixture::write(path, pages));
    return path;
}

QMainWindow* shownMainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The class is matched by name, which spares its header; the cast relies on that class
        // being a QMainWindow.
        if (w->isVisible() && w->inherits("ZarnovaMainWindow"))
            return static_cast<QMainWindow*>(w);
    }
    return nullptr;
}

// What the job and the test share: the job reads the next page once the window has shown the
// last one, so it is still reading when the window closes.
struct Reading {
    std::mutex lock;
    std::condition_variable shown;
    // Guarded by lock; -1 means that no page was shown yet. The atomics below are read without the
    // lock.
    int shownPage = -1;
    std::atomic<int> read{0};
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> ended{false};
};

// Seen on the UI thread only.
struct Window {
    bool gone = false;
    int pagesShown = 0;
    int deliveredAfterGone = 0;
    bool resultDelivered = false;
};

} // namespace

TEST(PlanReadingTask, ClosingTheMainWindowWhileAPlanIsReadCancelsTheTaskAndTheProgramEndsCleanly)
{
    ZarnTestDatabase::fresh();
    const QString path = manyPagePlan();
    const auto reading = std::make_shared<Reading>();
    Window window;
    // A plain pointer is enough, since window lives until the test ends, after the last queued
    // callbacks were processed.
    Window* ui = &window;

    QTimer start;
    start.setInterval(10);
    QObject::connect(&start, &QTimer::timeout, [&] {
        QMainWindow* main = shownMainWindow();
        if (!main)
            return;
        start.stop();
        QObject::connect(main, &QObject::destroyed, [ui] { ui->gone = true; });
        ZarnTask::run(
            main,
            [path, reading, ui](const ZarnTask::Token& token) {
                const std::unique_ptr<PdfEngine> plan = PdfEngine::open(path, PdfEngine::Use::reader);
                QStringList texts;
                for (int page = 0; page < plan->pageCount(); ++page) {
                    // Checked before a page is read, so a cancel costs at most the page in
                    // progress.
                    if (token.cancelled()) {
                        reading->sawCancel = true;
                        break;
                    }
                    texts.append(plan->pageText(page).text);
                    ++reading->read;
                    token.progress(page + 1, plan->pageCount());
                    token.deliver([reading, ui, page] {
                        if (ui->gone)
                            ++ui->deliveredAfterGone;
                        ++ui->pagesShown;
                        // Setting the page under the lock keeps the waiting job from missing the
                        // notification.
                        const std::lock_guard locker(reading->lock);
                        reading->shownPage = page;
                        reading->shown.notify_all();
                    });
                    // From the second page on the reading waits for the close, as a long plan
                    // would: a busy machine must not let it end before the window closes.
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                    std::unique_lock locker(reading->lock);
                    // Page 0 waits until it was shown. Page 1 holds until the cancel, so normally
                    // two pages are read. A cancel does not notify the condition, so the 5 ms wait
                    // polls for it. The limit of 20 seconds lies below the 30 of giveUp.
                    while ((reading->shownPage < page || page >= 1) && !token.cancelled() &&
                           std::chrono::steady_clock::now() < until)
                        reading->shown.wait_for(locker, std::chrono::milliseconds(5));
                }
                reading->ended = true;
                return texts;
            },
            [ui](const QStringList&) {
                if (ui->gone)
                    ++ui->deliveredAfterGone;
                ui->resultDelivered = true;
            })
            .onProgress([ui](const ZarnTask::Progress&) {
                if (ui->gone)
                    ++ui->deliveredAfterGone;
            });
    });
    start.start();

    int readAtClose = -1;
    QTimer close;
    close.setInterval(5);
    QObject::connect(&close, &QTimer::timeout, [&] {
        QMainWindow* main = shownMainWindow();
        if (!main || ui->pagesShown < 2)
            return;
        close.stop();
        // Taken before the close. Two shown pages mean at least two were read.
        readAtClose = reading->read;
        main->close();
    });
    close.start();

    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QApplication::quit(); });
    giveUp.start(30000);

    EXPECT_EQ(zarnAppMain({}), 0);
    EXPECT_TRUE(giveUp.isActive()) << "the window did not close";
    EXPECT_TRUE(reading->ended) << "the job ended before the program returned";
    EXPECT_TRUE(reading->sawCancel);
    EXPECT_GE(readAtClose, 2);
    EXPECT_LT(reading->read, pageCount);
    EXPECT_TRUE(window.gone);
    // Runs deliveries still queued, so that a late one is counted before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.deliveredAfterGone, 0);
    EXPECT_FALSE(window.resultDelivered);
    ZarnDatabase::instance().resetForTests();
}
