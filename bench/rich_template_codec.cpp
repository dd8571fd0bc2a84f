// A long rich template through the editor's document and back, as opening a template in the
// editor and saving it does. Goal: a 20-page template, delta → document → delta, under 50 ms.
//
// Google Benchmark cases: the whole way, and each half.
#include "core/templates/rich_template_codec.h"
#include "bench_main.h"

#include <QGuiApplication>
#include <QTextDocument>
#include <benchmark/benchmark.h>

namespace {

// 20 pages of about 45 lines: headings, numbered and bullet lists, aligned lines and runs in
// bold, colour, size words, other fonts and links.
RichTemplate twentyPages()
{
    // Each page gives 310 operations: 2 for the heading and 7 for each of the 44 lines, so the
    // whole template has 6,200. The double braces matter: a list of pairs that start with a string
    // becomes a JSON object, a single pair an array.
    std::vector<ordered_json> delta;
    for (int page = 1; page <= 20; ++page) {
        delta.push_back({{"insert", "Abschnitt " + std::to_string(page)}});
        // Formats of a whole line sit on the operation with its line break, formats of a run on
        // the text itself.
        delta.push_back({{"insert", "\n"}, {"attributes", {{"header", 2}}}});
        for (int line = 0; line < 44; ++line) {
            delta.push_back({{"insert", "Die Leistung umfasst die Lieferung und Montage gemäss Position "}});
            // The number differs on every line: page 1 starts at 100, page 20 ends at 2043.
            delta.push_back({{"insert", std::to_string(page * 100 + line)}, {"attributes", {{"bold", true}}}});
            delta.push_back({{"insert", " für "}});
            delta.push_back({{"insert", "{Projekt}"}, {"attributes", {{"color", "#1f4e79"}, {"size", "large"}}}});
            delta.push_back({{"insert", " nach "}});
            delta.push_back(
                {{"insert", "Norm"}, {"attributes", {{"font", "Georgia"}, {"link", "https://example.org"}}}});
            // The line end changes on each of five lines in turn, so the lists stay short and
            // start anew after the justified and the plain line.
            switch (line % 5) {
            case 0:
                delta.push_back({{"insert", "\n"}, {"attributes", {{"list", "ordered"}}}});
                break;
            case 1:
                delta.push_back({{"insert", "\n"}, {"attributes", {{"list", "ordered"}, {"indent", 1}}}});
                break;
            case 2:
                delta.push_back({{"insert", "\n"}, {"attributes", {{"list", "bullet"}}}});
                break;
            case 3:
                delta.push_back({{"insert", "\n"}, {"attributes", {{"align", "justify"}}}});
                break;
            default:
                delta.push_back({{"insert", "\n"}});
            }
        }
    }
    return RichTemplate(std::move(delta));
}

void rich_template_codec_round_trip(benchmark::State& state)
{
    const RichTemplate rich = twentyPages();
    size_t ops = 0;
    for (auto _ : state) {
        const std::unique_ptr<QTextDocument> document = RichTemplateCodec::document(rich);
        // The document is also destroyed inside the loop, so freeing it counts towards the time.
        ops = RichTemplateCodec::toTemplate(*document, rich.font(), rich.size()).delta().size();
    }
    // Operations after the last pass, to be held against the 6,200 that went in; "chars" describes
    // the input.
    state.counters["ops"] = double(ops);
    state.counters["chars"] = double(rich.plainText().size());
}
BENCHMARK(rich_template_codec_round_trip)->Unit(benchmark::kMillisecond)->Iterations(10);

void rich_template_codec_document(benchmark::State& state)
{
    const RichTemplate rich = twentyPages();
    for (auto _ : state)
        benchmark::DoNotOptimize(RichTemplateCodec::document(rich));
}
BENCHMARK(rich_template_codec_document)->Unit(benchmark::kMillisecond)->Iterations(10);

void rich_template_codec_template(benchmark::State& state)
{
    const RichTemplate rich = twentyPages();
    // Built once outside the timing; the passes are comparable only while toTemplate leaves the
    // document as it is.
    const std::unique_ptr<QTextDocument> document = RichTemplateCodec::document(rich);
    for (auto _ : state)
        benchmark::DoNotOptimize(RichTemplateCodec::toTemplate(*document, rich.font(), rich.size()));
}
BENCHMARK(rich_template_codec_template)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, because Qt chooses its platform plugin while
    // constructing it.
    ZarnBenchMain::offscreenUnlessNamed();
    QGuiApplication app(argc, argv);
    return ZarnBenchMain::runRegistered(argc, argv);
}
