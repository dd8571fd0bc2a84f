/*
 * Drives a CloudAccountPage on the test run's cloud the way a user would: fields are filled,
 * buttons clicked, and banner, texts and dialogs read back by object name. SetUp builds client,
 * service and global instance; open() then puts the page on top, so a test can prepare the session
 * between the two. Page work is asynchronous, so results are read after settle() from
 * CloudPageLookups. TearDown takes the chain down from the page to the client and drains
 * background work while service and client still exist. answerOf and doneOf turn callback calls
 * into blocking ones.
 */
#pragma once

#include "cloud/cloud_account_page.h"
#include "cloud/cloud_page_lookups.h"
#include "cloud/cloud_page_runner.h"
#include "cloud_client/cloud_client_fixture.h"
#include "core/cloud/client_cloud_service.h"
#include "core/cloud/cloud_client.h"
#include "core/data/zarn_async.h"
#include "core/util/zarn_task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

// Starts a call of the service with (done, failed) and waits for its answer; throws its error.
template <class Result, class Start> Result answerOf(Start start)
{
    std::optional<Result> result;
    std::optional<CloudException> failure;
    start([&](Result value) { result = std::move(value); }, [&](const CloudException& error) { failure = error; });
    // qWaitFor keeps this thread's event loop turning, so an answer delivered through it can
    // arrive while the test stands here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return result || failure; }, 60000));
    if (failure)
        throw *failure;
    return std::move(*result);
}

template <class Start> void doneOf(Start start)
{
    // The call's done callback carries no value, so it is wrapped into done(true) to give answerOf
    // something to wait for. The failure callback passes through unchanged and is thrown the same
    // way.
    answerOf<bool>([&](std::function<void(bool)> done, CloudFailure failed) { start([done] { done(true); }, failed); });
}

// The account page on a service of its own over a client of the test run's cloud.
class CloudPageFixture : public CloudClientFixture, protected CloudPageLookups<CloudAccountPage> {
protected:
    void SetUp() override
    {
        CloudClientFixture::SetUp();
        // A skip leaves client and service null and the test body unrun, but gtest still calls
        // TearDown, which therefore has to work on null pointers.
        if (!server)
            GTEST_SKIP() << "cloud_env is not running";
        client = clientOn(server->url);
        service = std::make_unique<ClientCloudService>(*client);
        // Only the raw pointer is installed; the fixture keeps ownership, so TearDown clears the
        // instance before it destroys the service.
        CloudService::setInstance(service.get());
    }
    void TearDown() override
    {
        page.reset();
        closeDialogs();
        ZarnTask::waitForIdle();
        ZarnAsync::waitForIdle();
        QCoreApplication::processEvents();
        CloudService::setInstance(nullptr);
        service.reset();
        client.reset();
        CloudClientFixture::TearDown();
    }

    // The page as the administration area makes it; `syncs` counts its synchronisations.
    void open()
    {
        CloudAccountPageInputs inputs;
        // done is posted with a zero timer, so it comes from the event loop after onSync has
        // returned and not inside the call.
        inputs.onSync = [this](std::function<void()> done) {
            ++syncs;
            QTimer::singleShot(0, qApp, [done] { done(); });
        };
        inputs.onOpenProfile = [this] { ++profiles; };
        page = std::make_unique<CloudAccountPage>(inputs);
        page->resize(900, 1400);
        page->show();
        settle();
    }
    // The text of a field that must be there.
    QString fieldText(const QString& name) const
    {
        auto* field = find<QLineEdit>(name);
        EXPECT_TRUE(field) << name.toStdString();
        return field ? field->text() : QStringLiteral("<fehlt>");
    }
    bool enabled(const QString& name) const
    {
        auto* button = find<QAbstractButton>(name);
        EXPECT_TRUE(button) << name.toStdString();
        return button && button->isEnabled();
    }
    void type(const QString& name, const QString& text)
    {
        QLineEdit* field = find<QLineEdit>(name);
        ASSERT_TRUE(field) << name.toStdString();
        field->setText(text);
    }
    void press(const QString& name)
    {
        auto* button = find<QAbstractButton>(name);
        ASSERT_TRUE(button) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        button->click();
    }
    // Pressed, then the run waited for.
    void run(const QString& name)
    {
        // An ASSERT leaves just the function it stands in: if press() fails, run() still goes on
        // to settle().
        press(name);
        EXPECT_TRUE(settle()) << name.toStdString();
    }
    QString banner() const
    {
        auto* label = find<QLabel>(QStringLiteral("cloud.message.text"));
        return label ? label->text() : QString();
    }
    bool bannerIsError() const
    {
        QWidget* box = find(QStringLiteral("cloud.message"));
        return box && box->property("error").toBool();
    }
    QString text(const QString& name) const
    {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QString();
    }
    // The open dialog of that name, once it shows.
    QDialog* dialog(const QString& name) const
    {
        // Stays null when no such dialog shows within five seconds, so callers check the result
        // before using it.
        QDialog* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QDialog*>(widget); d && d->objectName() == name && d->isVisible())
                        found = d;
                return found != nullptr;
            },
            5000);
        return found;
    }
    static void closeDialogs()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(widget); d && d->isVisible())
                d->reject();
        QCoreApplication::processEvents();
    }
    // Signs in through the page (the connection is already complete).
    void signInOnPage(const QString& email)
    {
        type(QStringLiteral("cloud.email"), email);
        type(QStringLiteral("cloud.password"), password());
        run(QStringLiteral("cloud.signIn"));
    }

    // The service is built over *client and is declared after it, so it is destroyed first. The
    // page sits in a base class and would outlive both, which is why TearDown resets it
    // explicitly.
    std::unique_ptr<CloudClient> client;
    std::unique_ptr<ClientCloudService> service;
    int syncs = 0;
    int profiles = 0;
};
