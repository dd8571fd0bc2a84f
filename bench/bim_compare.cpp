// The comparison of two model versions: the 100 MB spread model and its next version (every
// third copy under new GlobalIds in place, every twentieth with a longer wall, 5 % gone, 5 % new),
// both meshed before the timing starts. Targets: both metadata files read into elements within
// 1 s, compare of the two element lists (about 65,000 each, a third paired by position) within
// 150 ms, fromItems over 5,000 take-offs within 20 ms.
#include "bench_env.h"
#include "bench_main.h"
#include "core/bim/bim_model_compare.h"
#include "core/bim/ifc_mesh_cache.h"
#include "support/ifc_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

struct Versions {
    QString older; // metadata files
    QString newer;
};

QString meshed(const QString& name, const QByteArray& bytes)
{
    const QString dir = ZarnBenchEnv::isolatedRoot;
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw ZarnError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.").arg(path));
    file.close();
    const QString cache = dir + QStringLiteral("/cache");
    QDir().mkpath(cache);
    const IfcMeshCache::Target target = IfcMeshCache::locate(path, cache);
    IfcMeshCache::build(path, target);
    // Only the metadata is read: the model and its mesh (hundreds of MB) need not stay behind.
    QFile::remove(path);
    QFile::remove(target.bin);
    return target.json;
}

const Versions& versions()
{
    static const Versions v = [] {
        const qint64 bytes = qint64(100) * 1024 * 1024;
        return Versions{meshed(QStringLiteral("gross.ifc"), IfcFixture::gross(bytes, true)),
                        meshed(QStringLiteral("gross_v2.ifc"), IfcFixture::grossVariant(bytes))};
    }();
    return v;
}

QList<BimCompareElement> elementsOf(const QString& metadata)
{
    QFile file(metadata);
    if (!file.open(QIODevice::ReadOnly))
        throw ZarnError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden.").arg(metadata));
    return BimCompareElement::listFromMeta(file.readAll());
}

const std::pair<QList<BimCompareElement>, QList<BimCompareElement>>& lists()
{
    static const auto both = std::pair{elementsOf(versions().older), elementsOf(versions().newer)};
    return both;
}

void BM_ReadBothMetadata(benchmark::State& state)
{
    const Versions& v = versions();
    qsizetype count = 0;
    for (auto _ : state)
        count = elementsOf(v.older).size() + elementsOf(v.newer).size();
    state.counters["elements"] = double(count);
}
BENCHMARK(BM_ReadBothMetadata)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CompareSpreadVersions(benchmark::State& state)
{
    const auto& [older, newer] = lists();
    BimModelDiff diff;
    for (auto _ : state)
        diff = BimModelDiff::compare(older, newer);
    state.counters["older"] = double(older.size());
    state.counters["newer"] = double(newer.size());
    state.counters["byPosition"] = double(diff.byPosition);
    state.counters["changed"] = double(diff.changed.size());
    state.counters["added"] = double(diff.added.size());
    state.counters["removed"] = double(diff.removed.size());
}
BENCHMARK(BM_CompareSpreadVersions)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PositionChangesOf5000TakeOffs(benchmark::State& state)
{
    const auto& [older, newer] = lists();
    const BimModelDiff diff = BimModelDiff::compare(older, newer);
    // 5,000 take-offs over 200 positions, of every thirteenth older element, some of them gone.
    QList<BimModelItem> items;
    for (qsizetype i = 0; items.size() < 5000 && i < older.size(); i += 13) {
        BimModelItem item;
        item.lvNodeId = QStringLiteral("lv-%1").arg(items.size() % 200);
        item.id = QStringLiteral("bimq:%1:m1:%2").arg(item.lvNodeId, older[i].guid);
        item.guid = older[i].guid;
        item.spec = {BimQuantityKind(items.size() % 6), items.size() % 2 ? std::optional<double>(0.5) : std::nullopt,
                     std::nullopt};
        item.value = item.spec.valueOf(older[i].quantities, older[i].openings);
        item.unitPrice = 12.5;
        items.append(item);
    }
    QList<BimPositionChange> positions;
    for (auto _ : state)
        positions = BimPositionChange::fromItems(items, diff.matches);
    qint64 missing = 0;
    for (const BimPositionChange& p : positions)
        missing += p.missingCount;
    state.counters["items"] = double(items.size());
    state.counters["positions"] = double(positions.size());
    state.counters["missing"] = double(missing);
}
BENCHMARK(BM_PositionChangesOf5000TakeOffs)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return ZarnBenchMain::runRegistered(argc, argv);
}
