// A records save of the document workspace with 500 mirrored records end to end: the first
// write, the sync of every record into the project issues (each one rewrites the records file
// through the issue store's write-back, one left unchanged is not written again) and the second
// write. Target at most 1 s; prints the times of five saves and the bytes written per save.
// `--records <n>` sets the count.
#include "bench_env.h"
#include "bench_main.h"
#include "core/data/issues/document_workspace_files.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/documents/document_issue_sync.h"
#include "core/documents/document_workspace_store.h"
#include "core/documents/preview_workspace_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

void waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            QThread::usleep(200);
    }
    if (!done())
        throw ZarnError(QStringLiteral("Der Abgleich endet nicht."));
}

ordered_json measure(int count)
{
    DocumentWorkspaceStore store(ZarnDatabase::instance().dataDirectory());
    ManagedDocument document(QStringLiteral("document_1"), QStringLiteral("project-1"), QStringLiteral("f"),
                             QStringLiteral("Plan"),
                             {DocumentRevision{QStringLiteral("docrev_1"), 1, QStringLiteral("plan.png"), {}, 0, {}}});
    PreviewWorkspaceState state(document, QStringLiteral("P"), {document}, nullptr, &store);
    for (int i = 0; i < count; ++i) {
        DocumentWorkspaceRecord record;
        record.id = QStringLiteral("workspace-%1").arg(1700000000000000LL + i);
        record.projectId = QStringLiteral("project-1");
        record.documentId = document.id;
        record.revisionId = QStringLiteral("docrev_1");
        record.type = i % 3 == 0 ? QStringLiteral("Aufgabe") : QStringLiteral("Mangel");
        record.title = QStringLiteral("Putzriss im Treppenhaus %1").arg(i);
        record.note = QStringLiteral("Prüfen und nachbessern");
        record.dueDate = QStringLiteral("1.5.2024");
        record.createdAt = DocumentStamp::now();
        store.addRecord(record);
        DocumentMarkup pin;
        pin.id = QStringLiteral("markup-%1").arg(1700000000000000LL + i);
        pin.projectId = record.projectId;
        pin.documentId = document.id;
        pin.revisionId = record.revisionId;
        pin.type = QStringLiteral("defect");
        pin.points = {QPointF(0.25, 0.5)};
        pin.recordId = record.id;
        store.addMarkup(pin);
    }
    store.save();
    // The first save mirrors every record, the second carries their numbers into the issues'
    // payloads: the timed saves change nothing, as most saves of a large file.
    bool done = false;
    for (int warm = 0; warm < 2; ++warm) {
        done = false;
        state.saveWorkspaceRecords([&done](bool) { done = true; });
        waitFor([&done] { return done; });
    }
    const auto stamps = [] {
        QHash<QString, QString> byId;
        for (const ProjectIssue& issue : ProjectIssueRepository().list(QStringLiteral("project-1")))
            byId.insert(issue.id, issue.updatedAt.toIso8601());
        return byId;
    };
    const QHash<QString, QString> before = stamps();

    QList<double> times;
    for (int run = 0; run < 5; ++run) {
        done = false;
        QElapsedTimer timer;
        timer.start();
        state.saveWorkspaceRecords([&done](bool) { done = true; });
        waitFor([&done] { return done; });
        times.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    const qint64 fileBytes = QFileInfo(store.recordsFile()).size();
    qint64 mirrored = 0;
    for (const DocumentIssueSync::Outcome& outcome : store.issueSync().lastOutcomes())
        if (outcome.error.isEmpty())
            ++mirrored;
    // Each issue written again rewrites the records file once more through the write-back.
    const QHash<QString, QString> after = stamps();
    qint64 rewritten = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (before.value(it.key()) != it.value())
            ++rewritten;
    ordered_json out;
    out["records"] = count;
    out["mirrored"] = mirrored;
    out["saveMs"] = {{"min", times.first()}, {"median", times.at(times.size() / 2)}, {"max", times.last()}};
    out["targetMs"] = 1000;
    out["recordsFileBytes"] = fileBytes;
    out["issuesRewritten"] = rewritten;
    // Two writes of the save and one write-back of the issue store per issue written again.
    out["writesPerSave"] = 2 + rewritten;
    out["bytesWrittenPerSave"] = fileBytes * (2 + rewritten);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--records"));
    const int count = at >= 0 ? args.value(at + 1).toInt() : 500;
    try {
        std::printf("%s\n", measure(std::max(1, count)).dump(2).c_str());
        ZarnAsync::waitForIdle();
        return 0;
    } catch (const ZarnError& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
}
