// The document manager page over 5,000 documents in 300 folders: a whole rebuild (counts, tree,
// filters, sort and the list model) and one search keystroke. Targets: a rebuild within 30 ms, a
// keystroke within 16 ms.
#include "bench_env.h"
#include "bench_main.h"
#include "documents/document_manager_page.h"

#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>

namespace {

const QString benchProject = QStringLiteral("p1");

QList<DocumentFolder> benchFolders()
{
    QList<DocumentFolder> folders;
    for (int i = 0; i < 300; ++i) {
        DocumentFolder folder;
        folder.id = QStringLiteral("folder_%1").arg(i);
        folder.projectId = benchProject;
        // 30 top folders, each level below hangs off the one before.
        if (i >= 30)
            folder.parentId = QStringLiteral("folder_%1").arg(i - 30);
        folder.name = QStringLiteral("Ordner %1").arg(i);
        folder.sortOrder = i;
        folders.append(folder);
    }
    return folders;
}

QList<ManagedDocument> benchDocuments()
{
    QList<ManagedDocument> documents;
    for (int i = 0; i < 5000; ++i) {
        ManagedDocument document(QStringLiteral("document_%1").arg(i), benchProject,
                                 QStringLiteral("folder_%1").arg(i % 300), QStringLiteral("Dokument %1").arg(i),
                                 {DocumentRevision{QStringLiteral("docrev_%1").arg(i),
                                                   1 + i % 4,
                                                   QStringLiteral("datei_%1.pdf").arg(i),
                                                   {},
                                                   1000 + i,
                                                   {}}});
        if (i % 50 == 0)
            document.deletedAt = document.createdAt;
        documents.append(document);
    }
    return documents;
}

DocumentManagerInputs benchInputs()
{
    DocumentManagerInputs inputs;
    inputs.projectId = benchProject;
    inputs.projectLabel = QStringLiteral("P-1 · Messung");
    const QList<DocumentFolder> folders = benchFolders();
    const QList<ManagedDocument> documents = benchDocuments();
    inputs.folders = [folders] { return folders; };
    inputs.documents = [documents] { return documents; };
    return inputs;
}

void document_page_rebuild(benchmark::State& state)
{
    DocumentManagerPage page(benchInputs());
    page.resize(1280, 800);
    page.state().expandedFolderIds = {QStringLiteral("folder_0"), QStringLiteral("folder_1")};
    bool byName = true;
    for (auto _ : state) {
        // Another sort each round, so the list really changes.
        page.state().sortOrder = byName ? QStringLiteral("Name") : QStringLiteral("Version");
        byName = !byName;
        page.rebuild();
    }
    state.counters["visible"] = double(page.state().visibleDocuments().size());
}
BENCHMARK(document_page_rebuild)->Unit(benchmark::kMillisecond);

void document_page_keystroke(benchmark::State& state)
{
    DocumentManagerPage page(benchInputs());
    page.resize(1280, 800);
    auto* search = page.findChild<QLineEdit*>(QStringLiteral("documents.search"));
    const QStringList texts{QStringLiteral("d"), QStringLiteral("do"), QStringLiteral("dok"),
                            QStringLiteral("dokument 1")};
    int round = 0;
    for (auto _ : state)
        search->setText(texts[round++ % texts.size()]);
}
BENCHMARK(document_page_keystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return ZarnBenchMain::run<QApplication>(argc, argv);
}
