/*
 * Keeps the raw inputs of an import and derives the benchmarks from them on demand. A setter
 * stores its value as typed and drops the cached result; the next call of benchmarks() parses the
 * rows with the cleaned fields and caches the outcome. The count, the preview and the import label
 * read that one cache, so they agree with each other. libraryInfo() works from the fields alone
 * and needs no parse.
 */
#include "core/estimate/benchmark_import_state.h"

#include "core/ava/lv_paste_parser.h"
#include "core/estimate/benchmark_parser.h"
#include "core/estimate/gaeb_cost_reader.h"
#include "core/files/exchange_file.h"
#include "core/files/xlsx_reader.h"
#include "core/format/zarn_format.h"

namespace {

constexpr int previewCount = 8;

QString previewValue(std::optional<double> value)
{
    return ZarnFormat::number(value, 0);
}

} // namespace

// The system decides currency and VAT here only; a later setSystem leaves both as they are, so
// values already typed survive the switch. The rows can be assigned without changed(), as nothing
// has been parsed yet.
BenchmarkImportState::BenchmarkImportState(CostSystem system, int year, const QString& initialText)
    : m_system(system), m_source(QStringLiteral("BKI %1").arg(year)),
      m_currency(system == CostSystem::ebkpH ? QStringLiteral("CHF") : QStringLiteral("EUR")),
      m_vatIncluded(system == CostSystem::din276),
      m_vatText(system == CostSystem::din276 ? QStringLiteral("19") : QStringLiteral("0"))
{
    if (!initialText.isEmpty())
        m_rows = LvPasteParser::splitText(initialText);
}

void BenchmarkImportState::setSystem(CostSystem system)
{
    m_system = system;
    changed();
}

void BenchmarkImportState::setSource(const QString& text)
{
    m_source = text;
    changed();
}

void BenchmarkImportState::setBuildingType(const QString& text)
{
    m_buildingType = text;
    changed();
}

void BenchmarkImportState::setPriceDate(const QString& text)
{
    m_priceDate = text;
    changed();
}

void BenchmarkImportState::setCurrency(const QString& text)
{
    m_currency = text;
    changed();
}

void BenchmarkImportState::setVatIncluded(bool included)
{
    m_vatIncluded = included;
    changed();
}

void BenchmarkImportState::setVatText(const QString& text)
{
    m_vatText = text;
    changed();
}

void BenchmarkImportState::setText(const QString& text)
{
    m_rows = LvPasteParser::splitText(text);
    // Pasted rows have no file, and libraryInfo() would otherwise name the earlier one as their
    // origin.
    m_fileName.clear();
    changed();
}

QList<QStringList> BenchmarkImportState::rowsOfFile(const QString& fileName, const QByteArray& bytes, CostSystem system)
{
    // The extension is tested before any decoding because a workbook is a binary ZIP archive that
    // makes no sense as text.
    if (fileName.toLower().endsWith(QLatin1String(".xlsx")))
        return XlsxReader::rows(bytes);
    const QString text = ExchangeFile::text(bytes);
    // GAEB is recognised by content, whatever the extension, and must be tried before the general
    // splitter, which takes any text.
    if (GaebCostReader::looksLike(text))
        return GaebCostReader::asTable(GaebCostReader::read(text, system));
    return LvPasteParser::splitText(text);
}

void BenchmarkImportState::loadFile(const QString& fileName, const QByteArray& bytes)
{
    // The argument is evaluated before setFileRows starts, so an exception leaves rows, file name
    // and cached benchmarks untouched.
    setFileRows(fileName, rowsOfFile(fileName, bytes, m_system));
}

void BenchmarkImportState::setFileRows(const QString& fileName, QList<QStringList> rows)
{
    m_rows = std::move(rows);
    m_fileName = fileName;
    changed();
}

QString BenchmarkImportState::parseCurrency() const
{
    const QString currency = m_currency.trimmed().toUpper();
    // The parser gets EUR for a blank field, while libraryInfo() passes the blank on. " chf "
    // becomes "CHF".
    return currency.isEmpty() ? QStringLiteral("EUR") : currency;
}

QString BenchmarkImportState::parseSource() const
{
    const QString source = m_source.trimmed();
    return source.isEmpty() ? QStringLiteral("Kennwerte") : source;
}

double BenchmarkImportState::vatIncludedPct() const
{
    // A cleared box gives 0 whatever the text says, and so does text that is no number. The text
    // itself is kept, so setting the box again brings the rate back.
    return m_vatIncluded ? ZarnFormat::parseNumber(m_vatText).value_or(0) : 0;
}

// The reference points into the cache and dies with the next setter call, so copy the list to keep
// it longer. Though const, the call may write m_parsed.
const QList<CostBenchmark>& BenchmarkImportState::benchmarks() const
{
    if (!m_parsed)
        m_parsed = BenchmarkParser::parse(m_rows, m_buildingType.trimmed(), parseCurrency(), m_priceDate.trimmed(),
                                          parseSource(), m_system, vatIncludedPct());
    return *m_parsed;
}

QString BenchmarkImportState::countText() const
{
    return QStringLiteral("%1 Kennwerte erkannt").arg(benchmarks().size());
}

QStringList BenchmarkImportState::previewLines() const
{
    const QList<CostBenchmark>& all = benchmarks();
    QStringList lines;
    for (qsizetype i = 0; i < std::min<qsizetype>(all.size(), previewCount); ++i) {
        const CostBenchmark& b = all[i];
        // The multi-argument arg() fills the places in one pass, so a "%3" inside a title is not
        // taken for a placeholder.
        lines << QStringLiteral("%1  %2 · %3 · %4 / %5 / %6")
                     .arg(b.code, b.title, b.unit, previewValue(b.low), previewValue(b.mid), previewValue(b.high));
    }
    // With 11 benchmarks the list shows 8 and then "… und 3 weitere"; with exactly 8 there is no
    // closing line.
    if (all.size() > previewCount)
        lines << QStringLiteral("… und %1 weitere").arg(all.size() - previewCount);
    return lines;
}

QString BenchmarkImportState::importText() const
{
    return QStringLiteral("%1 einlesen").arg(benchmarks().size());
}

BenchmarkLibraryInfo BenchmarkImportState::libraryInfo() const
{
    QStringList parts;
    // Blank parts are left out so that no stray separator appears: "BKI 2024", "" and "Q1" give
    // "BKI 2024 · Q1".
    for (const QString& part : {m_source.trimmed(), m_buildingType.trimmed(), m_priceDate.trimmed()}) {
        if (!part.isEmpty())
            parts << part;
    }
    BenchmarkLibraryInfo info;
    info.title = parts.isEmpty() ? QStringLiteral("Kennwerte") : parts.join(QStringLiteral(" · "));
    info.source = m_source.trimmed();
    info.system = m_system;
    info.buildingType = m_buildingType.trimmed();
    info.priceDate = m_priceDate.trimmed();
    info.currency = m_currency.trimmed().toUpper();
    info.vatIncludedPct = vatIncludedPct();
    info.fileName = m_fileName;
    return info;
}
