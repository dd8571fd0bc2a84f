#pragma once

#include "core/data/zarn_async.h"

#include <QCoreApplication>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <memory>

// A cloud page under test: its runs waited for and its shown children found by name.
template <class Page> class CloudPageLookups {
protected:
    // Lets the page's runs end (the cloud's answers arrive on this thread).
    bool settle(int timeoutMs = 60000)
    {
        const bool ended = QTest::qWaitFor(
            [&] {
                ZarnAsync::waitForIdle();
                return !page->runner().busy();
            },
            timeoutMs);
        QCoreApplication::processEvents();
        return ended;
    }

    template <class T = QWidget> T* find(const QString& name) const
    {
        for (T* widget : page->template findChildren<T*>(name))
            if (widget->isVisibleTo(page.get()))
                return widget;
        return nullptr;
    }
    bool has(const QString& name) const { return find(name) != nullptr; }
    // The titles of the shown cards, in the order the page made them.
    QStringList cardTitles() const
    {
        QStringList titles;
        for (QLabel* label : page->template findChildren<QLabel*>(QStringLiteral("cloud.card.title")))
            if (label->isVisibleTo(page.get()))
                titles << label->text();
        return titles;
    }

    std::unique_ptr<Page> page;
};
