// The projects tab of "Benutzer & Projekte" over 500 local and 500 cloud-only projects: one
// keystroke in its search field, from the changed text to the repainted table at 1024 × 700
// (target under 16 ms).
#include "bench_env.h"
#include "bench_main.h"
#include "cloud/user_admin_page.h"
#include "cloud/user_admin_projects_tab.h"
#include "support/fake_cloud.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>

namespace {

// The account, the 1,000 projects and the shown page are built before the state loop, so the
// reported time holds no setup, only the keystrokes.
void user_admin_projects_search_keystroke(benchmark::State& state)
{
    FakeCloud cloud;
    cloud.configured = true;
    cloud.signedInAs = CloudSession{QStringLiteral("u-1"),  QStringLiteral("otto@muster.at"),
                                    QStringLiteral("Otto"), QStringLiteral("a"),
                                    QStringLiteral("r"),    QDateTime::currentDateTimeUtc().addDays(1)};
    cloud.cloudCompany = CloudCompany{QStringLiteral("c-1"), QStringLiteral("Muster AG"), QStringLiteral("owner")};
    const QStringList statuses{QStringLiteral("Aktiv"), QStringLiteral("Pausiert"), QStringLiteral("Archiviert"),
                               QStringLiteral("In Vorbereitung")};
    UserAdminPageInputs inputs;
    for (int i = 0; i < 500; ++i) {
        AdminProject local;
        local.id = QStringLiteral("local-%1").arg(i);
        // The number is padded to three digits, so i = 7 gives "24-007"; the cloud projects use
        // "25-" and share no number with the local ones.
        local.number = QStringLiteral("24-%1").arg(i, 3, 10, QLatin1Char('0'));
        local.name = QStringLiteral("Wohnanlage Muster %1").arg(i);
        // The remainders make values repeat as in a real list: 40 clients, nine phases ("LP 1" to
        // "LP 9") and four statuses over the 500 rows.
        local.client = QStringLiteral("STADT LINZ %1").arg(i % 40);
        local.phase = QStringLiteral("LP %1").arg(1 + i % 9);
        local.status = statuses[i % statuses.size()];
        inputs.projects << local;
        CloudProject shared;
        shared.id = QStringLiteral("cloud-%1").arg(i);
        shared.number = QStringLiteral("25-%1").arg(i, 3, 10, QLatin1Char('0'));
        shared.name = QStringLiteral("Halle Muster %1").arg(i);
        shared.companyId = QStringLiteral("c-1");
        shared.ownRole = QStringLiteral("lead");
        cloud.cloudProjects << shared;
    }
    UserAdminPage page(inputs);
    page.showTab(UserAdminPage::projects);
    page.resize(1024, 700);
    page.show();
    // Handles the pending show and layout events here, so that the first timed keystroke does not
    // pay for them.
    QCoreApplication::processEvents();
    UserAdminProjectsTab* tab = page.projectsView();
    QLineEdit* search = tab->search();
    // Typing and taking back one letter: each keystroke filters all 1,000 projects again.
    const QStringList texts{QStringLiteral("muster 1"), QStringLiteral("muster 12"), QStringLiteral("muster 1"),
                            QStringLiteral("muster")};
    // Counts on through all iterations; modulo 4 it walks the texts in a ring. Neighbours in that
    // ring differ, which matters because QLineEdit emits no textChanged for an unchanged text.
    int step = 0;
    for (auto _ : state) {
        search->setText(texts[step++ % texts.size()]);
        // repaint() paints before it returns, whereas update() would only queue the painting and
        // leave it out of the measured time.
        tab->table()->viewport()->repaint();
    }
    // The count belongs to the text set last, so it can differ between runs that end on another
    // step of the ring.
    state.counters["rows"] = double(tab->table()->projectModel()->rowCount());
}
BENCHMARK(user_admin_projects_search_keystroke)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
