#pragma once

#include "costs/controlling/controlling_page.h"
#include "costs/controlling/controlling_widget_host.h"
#include "support/worker_settle.h"

#include <functional>
#include <memory>

// The controlling page of the widget tests: the seeded project "p1", shown at a size of its own.
namespace ControllingPageTesting {

// The page shown at `size` once its start sequence has finished (or the wait ran out: the caller
// checks `started()`); `snack` hears every message of the page.
inline std::unique_ptr<ControllingPage> open(const QString& project, QSize size,
                                             std::function<void(const QString& text, int ms)> snack)
{
    auto page = std::make_unique<ControllingPage>(
        ControllingProject{project, QStringLiteral("Neubau Schule"), QStringLiteral("24-001")},
        std::make_unique<ControllingWidgetHost>(nullptr, std::move(snack)));
    page->resize(size);
    page->show();
    ControllingPage* shown = page.get();
    ZarnSettle::until([shown] { return shown->state().started() && !shown->state().loading(); });
    return page;
}

// Lets queued work run, then waits for the page's reload to finish.
inline void settle(const ControllingPage& page)
{
    for (int i = 0; i < 3; ++i)
        ZarnSettle::until([] { return true; });
    ZarnSettle::until([&page] { return !page.state().loading(); });
}

} // namespace ControllingPageTesting
