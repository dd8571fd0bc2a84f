// Hostile DXF files: each must end within 2 s under a 4 GB address-space limit (as `ulimit -v
// 4000000`), with a drawing or a German message. One benchmark per file, run once; the counter
// "refused" is 1 where the file check gave a message, and "truncated" counts the bounds hit.
//   bench_core cad_hostile                 all files, the limit set for the whole run
#include "bench_env.h"
#include "bench_main.h"
#include "bench_memory.h"
#include "core/cad/dxf_reader.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

namespace {

constexpr qint64 megabyte = 1024 * 1024;

// DXF text is pairs of lines, a group code and then its value, so each piece passed in must end
// with a line break.
QByteArray entitiesOf(const QByteArray& records, const QByteArray& blocks = {})
{
    QByteArray out = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n";
    if (!blocks.isEmpty())
        out += "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n";
    return out + "0\nSECTION\n2\nENTITIES\n" + records + "0\nENDSEC\n0\nEOF\n";
}

QByteArray randomBytes()
{
    QByteArray out(50 * megabyte, '\0');
    QRandomGenerator rng(184);
    rng.fillRange(reinterpret_cast<quint32*>(out.data()), out.size() / 4);
    return out;
}

QByteArray oneLine()
{
    return QByteArray(50 * megabyte, '7');
}

QByteArray cutInRecord()
{
    const QByteArray whole =
        entitiesOf("0\nLINE\n8\nA\n10\n0\n20\n0\n11\n5\n21\n5\n0\nLINE\n8\nA\n10\n1\n20\n1\n11\n3\n");
    // The 3 added keeps the two digits and the line break, so the file ends on group code 11 with
    // no value, and without ENDSEC or EOF.
    return whole.left(whole.lastIndexOf("11\n3") + 3);
}

QByteArray binaryDxf()
{
    // The length is given because the data holds a zero byte, at which a plain C string would end:
    // 18 characters, CR, LF, 0x1A and the zero make 22.
    return QByteArray("AutoCAD Binary DXF\r\n\x1a\0", 22) + QByteArray(4096, '\x02');
}

QByteArray dwgBytes()
{
    return QByteArray("AC1032\0\0\0\0\0\x01", 12) + QByteArray(4096, '\x7f');
}

QByteArray tenMillionVertices()
{
    QByteArray records = "0\nLWPOLYLINE\n8\nA\n90\n10000000\n70\n0\n";
    records.reserve(130 * megabyte);
    for (int i = 0; i < 10000000; ++i) {
        records += "10\n";
        records += QByteArray::number(i % 1000);
        records += "\n20\n";
        records += QByteArray::number(i / 1000);
        records += '\n';
    }
    return entitiesOf(records);
}

QByteArray selfInsertingArrays()
{
    // The block inserts itself as a grid of 50 by 50, so the copies multiply by 2,500 per level:
    // 6,250,000 on the second and over 15 billion on the third.
    return entitiesOf(
        "0\nINSERT\n2\nS\n",
        "0\nBLOCK\n2\nS\n10\n0\n20\n0\n0\nLINE\n11\n1\n21\n1\n0\nTEXT\n1\nt\n0\nINSERT\n2\nS\n70\n50\n71\n"
        "50\n44\n1\n45\n1\n0\nENDBLK\n");
}

QByteArray blockCycle()
{
    // Neither block contains itself directly, so a guard against self-insertion alone would not
    // stop the recursion.
    return entitiesOf("0\nINSERT\n2\nA\n",
                      "0\nBLOCK\n2\nA\n0\nLINE\n11\n1\n0\nINSERT\n2\nB\n70\n50\n71\n50\n0\nENDBLK\n"
                      "0\nBLOCK\n2\nB\n0\nCIRCLE\n40\n1\n0\nINSERT\n2\nA\n70\n50\n71\n50\n0\nENDBLK\n");
}

QByteArray bigMtext()
{
    QByteArray value;
    value.reserve(5 * megabyte);
    // In MTEXT this code takes a value closed by a semicolon, which none of these 2,621,440 has. A
    // reader searching the rest of the text for it at each code would take quadratic time.
    while (value.size() < 5 * megabyte)
        value += "\\A";
    return entitiesOf("0\nMTEXT\n10\n0\n20\n0\n1\n" + value + "\n");
}

QByteArray hugeAngles()
{
    // 1e308 is close to the largest double, so subtracting 360 from it again and again would
    // change nothing, and NaN fails every ordered comparison.
    return entitiesOf(
        "0\nARC\n40\n1\n50\n1e308\n51\n0\n0\nARC\n40\n1\n50\nnan\n51\n1e308\n0\nELLIPSE\n11\n1\n42\n1e308\n"
        "0\nTEXT\n1\nx\n50\nnan\n");
}

QByteArray hugeBulge()
{
    return entitiesOf("0\nLWPOLYLINE\n10\n0\n20\n0\n42\n1e300\n10\n1\n20\n0\n");
}

QByteArray hugeCode()
{
    return entitiesOf("0\nLINE\n99999999999999999999\n10\n5\n20\n5\n11\n6\n21\n6\n");
}

struct Case {
    const char* name;
    QByteArray (*make)();
};

const Case cases[] = {{"Random50MB", randomBytes},
                      {"NoLineEnd50MB", oneLine},
                      {"CutInsideRecord", cutInRecord},
                      {"BinaryDxf", binaryDxf},
                      {"DwgBytes", dwgBytes},
                      {"TenMillionVertices", tenMillionVertices},
                      {"SelfInsertingArrays", selfInsertingArrays},
                      {"BlocksAtoBtoA", blockCycle},
                      {"Mtext5MBOfA", bigMtext},
                      {"Angles1e308AndNaN", hugeAngles},
                      {"Bulge1e300", hugeBulge},
                      {"Code1e20", hugeCode}};

void runCase(benchmark::State& state, const Case& c)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("feindlich.dxf"));
    {
        // The block ends before the reading starts: the file is then flushed and closed, and the
        // generated bytes no longer count against the address-space limit.
        QFile file(path);
        const QByteArray bytes = c.make();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            state.SkipWithError("file not written");
            return;
        }
    }
    bool refused = false;
    qint64 groups = 0;
    qint64 truncated = 0;
    for (auto _ : state) {
        try {
            DxfReader::checkFile(path);
            const DxfDrawing d = DxfReader::readFile(path);
            groups = qint64(d.entities.size());
            truncated = d.truncated.size();
        } catch (const ZarnError& error) {
            // A ZarnError from either call is an accepted outcome, not a failed benchmark; groups
            // and truncated stay 0.
            refused = true;
            std::fprintf(stderr, "%s: %s\n", c.name, qPrintable(error.message()));
        }
    }
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["groups"] = double(groups);
    state.counters["truncated"] = double(truncated);
    state.counters["peakRssMb"] = ZarnBenchMemory::peakRssMb();
}

} // namespace

int main(int argc, char** argv)
{
#if defined(Q_OS_UNIX)
    // As `ulimit -v 4000000`.
    rlimit limit{};
    // ulimit counts in units of 1,024 bytes, so this is 4,096,000,000 bytes. The cast comes first
    // because the product would overflow an int.
    limit.rlim_cur = limit.rlim_max = rlim_t(4000000) * 1024;
    setrlimit(RLIMIT_AS, &limit);
#endif
    // c refers to an element of the global array, so the reference captured by the lambda is still
    // valid when the benchmark runs after this loop.
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(c.name, [&c](benchmark::State& s) { runCase(s, c); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    return ZarnBenchMain::runModesOrRegistered(argc, argv, {});
}
