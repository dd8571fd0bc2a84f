/*
 * Brings pasted text or a chosen file to the paste parser and keeps the dialog's state around it.
 * An input prefers its sheet rows over its text when it is parsed. After edit or load the caller
 * has to call startParse, parse the returned copy and hand the drafts to takeParse with the same
 * generation. Until a result is accepted, the earlier drafts stay and are what preview and choice
 * show.
 */
#include "core/ava/lv_structure_import.h"

#include "core/ava/lv_paste_parser.h"
#include "core/files/exchange_file.h"
#include "core/files/xlsx_reader.h"
#include "core/util/zarn_text.h"

#include <algorithm>

QList<LvDraft> LvImportInput::parse(const OzMask& mask) const
{
    if (!sheetRows)
        return LvPasteParser::parseText(text, mask);
    // Levels that are all 0 say nothing about the outline, and passing them on would hide the
    // indentation of the cells.
    const bool grouped = outlineLevels && std::any_of(outlineLevels->cbegin(), outlineLevels->cend(),
                                                      [](int level) { return level > 0; });
    return LvPasteParser::parseRows(*sheetRows, mask, grouped ? outlineLevels : std::nullopt);
}

LvImportInput LvImportInput::fromFile(const QString& fileName, const QByteArray& bytes)
{
    LvImportInput input;
    if (fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        XlsxSheet sheet = XlsxReader::read(bytes);
        QStringList lines;
        lines.reserve(sheet.rows.size());
        for (const QStringList& row : std::as_const(sheet.rows))
            lines << row.join(QLatin1Char('\t'));
        input.text = lines.join(QLatin1Char('\n'));
        // Moved out only after the text has been joined from the rows.
        input.sheetRows = std::move(sheet.rows);
        input.outlineLevels = std::move(sheet.outlineLevels);
        return input;
    }
    input.text = ExchangeFile::isUtf16(bytes) ? ExchangeFile::text(bytes) : ZarnText::decodeUtf8OrLatin1(bytes);
    return input;
}

LvStructureImportState::LvStructureImportState(const OzMask& mask, const QString& initialText, bool lvEmpty)
    : m_mask(mask), m_lvEmpty(lvEmpty)
{
    m_input.text = initialText;
}

void LvStructureImportState::edit(const QString& text)
{
    m_input.text = text;
    // Parsing prefers sheet rows, so if they stayed, the edited text would have no effect.
    m_input.sheetRows.reset();
    m_input.outlineLevels.reset();
}

void LvStructureImportState::load(const QString& fileName, LvImportInput input)
{
    m_fileName = fileName;
    m_input = std::move(input);
}

std::pair<int, LvImportInput> LvStructureImportState::startParse()
{
    // The copy lets a parse run on another thread while the input here goes on changing.
    return {++m_generation, m_input};
}

bool LvStructureImportState::takeParse(int generation, QList<LvDraft> drafts)
{
    // After two starts with generations 1 and 2, the result of 1 is dropped even if it arrives
    // last, and parsing() stays true until 2 is taken.
    if (generation != m_generation)
        return false;
    m_parsed = generation;
    m_drafts = std::move(drafts);
    const bool numbered =
        std::any_of(m_drafts.cbegin(), m_drafts.cend(), [](const LvDraft& d) { return !d.positionNo.isEmpty(); });
    // Without any ordinal number there is nothing to keep. An empty result leaves the option
    // alone, and a later numbered one does not tick it again.
    if (!m_drafts.isEmpty() && !numbered)
        m_keepNumbers = false;
    return true;
}

void LvStructureImportState::setKeepNumbers(bool on)
{
    m_keepNumbers = on;
    // Only ticking touches the other option; unticking leaves it as it is, which is how both can
    // be off.
    if (on)
        m_renumber = false;
}

void LvStructureImportState::setRenumber(bool on)
{
    m_renumber = on;
    if (on)
        m_keepNumbers = false;
}

void LvStructureImportState::setReplace(bool on)
{
    // For an empty LV the option stays off whatever is passed.
    m_replace = on && replaceOffered();
}

LvImportChoice LvStructureImportState::choice() const
{
    return {m_drafts, m_keepNumbers, m_renumber, m_replace};
}

QString LvStructureImportState::applyLabel() const
{
    if (m_replace)
        return QStringLiteral("LV ersetzen");
    return m_lvEmpty ? QStringLiteral("Übernehmen") : QStringLiteral("An der Markierung einfügen");
}

QString LvStructureImportState::previewLine() const
{
    const auto headings =
        std::count_if(m_drafts.cbegin(), m_drafts.cend(), [](const LvDraft& draft) { return draft.heading; });
    // The mask is filled in last, so its text is not searched for further place markers.
    return QStringLiteral("Vorschau: %1 Gliederungen · %2 Positionen · Maske %3")
        .arg(headings)
        .arg(m_drafts.size() - headings)
        .arg(m_mask.display());
}

QList<int> LvStructureImportState::depths() const
{
    QList<int> list;
    list.reserve(m_drafts.size());
    std::optional<int> heading;
    // Heading 0, heading 1, position gives 0, 1, 2; positions before the first heading get 0.
    for (const LvDraft& draft : m_drafts) {
        if (draft.heading) {
            heading = draft.hierarchyLevel;
            list << draft.hierarchyLevel;
        } else {
            list << (heading ? *heading + 1 : 0);
        }
    }
    return list;
}

QString LvStructureImportState::title()
{
    return QStringLiteral("Struktur einfügen");
}

QString LvStructureImportState::instruction()
{
    return QStringLiteral("In Excel die Spalten OZ · Kurztext · Menge · EH · EP markieren und kopieren, dann hier "
                          "einfügen (Strg+V). Ohne OZ wird die Gliederung aus der Einrückung erkannt (leere Spalten, "
                          "Tabs, Excel-Gruppierung). Zeilen mit Menge oder Einheit sind Positionen.");
}

QString LvStructureImportState::hint()
{
    return QStringLiteral("01\tErdarbeiten\n01.01\tAushub\n01.01.0010\tHumus abtragen\t120\tm2\t8.50\n…");
}

QString LvStructureImportState::fileDialogTitle()
{
    return QStringLiteral("Struktur aus Datei");
}

QStringList LvStructureImportState::fileExtensions()
{
    // Only xlsx is read as a workbook by fromFile; the other two take its text path.
    return {QStringLiteral("xlsx"), QStringLiteral("csv"), QStringLiteral("txt")};
}

QString LvStructureImportState::fileFailed(const QString& reason)
{
    return QStringLiteral("Datei konnte nicht gelesen werden: ") + reason;
}

QString LvStructureImportState::nothingFound()
{
    return QStringLiteral("Noch nichts erkannt.");
}

QString LvStructureImportState::kindTag(const LvDraft& draft)
{
    if (!draft.heading)
        return QStringLiteral("Pos");
    return draft.hierarchyLevel == 0 ? QStringLiteral("T") : QStringLiteral("UT");
}
