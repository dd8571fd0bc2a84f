#pragma once

#include "core/ava/lv_structure.h"
#include "core/ava/oz_mask.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the structure import hands the editor's draft insertion: the drafts and the options.
struct LvImportChoice {
    QList<LvDraft> drafts;
    bool keepNumbers = true;
    bool renumber = false;
    bool replace = false;
};

// One input of the paste parser: the text, and the cell rows and outline levels of an Excel file
// while its text has not been edited.
struct LvImportInput {
    QString text;
    std::optional<QList<QStringList>> sheetRows;
    std::optional<QList<int>> outlineLevels;

    // The drafts of the input under the mask: the sheet rows when there are any (their outline
    // levels only when one of them is above 0), else the text.
    QList<LvDraft> parse(const OzMask& mask) const;
    // A chosen file: an XLSX by its first worksheet (its rows also as tab-separated text), any
    // other file as UTF-16 after its byte-order mark, as UTF-8, else as Latin-1 text. Throws the
    // reader's error.
    static LvImportInput fromFile(const QString& fileName, const QByteArray& bytes);
};

// The structure import dialog without its widgets: the input, the drafts last parsed and the
// options. Parsing runs elsewhere (off the UI thread): `startParse` gives the input to parse and
// a generation, and only the result of the newest one is taken.
class LvStructureImportState {
public:
    LvStructureImportState(const OzMask& mask, const QString& initialText, bool lvEmpty);

    const OzMask& mask() const { return m_mask; }
    bool lvEmpty() const { return m_lvEmpty; }
    const LvImportInput& input() const { return m_input; }
    const QString& fileName() const { return m_fileName; }
    const QList<LvDraft>& drafts() const { return m_drafts; }
    bool keepNumbers() const { return m_keepNumbers; }
    bool renumber() const { return m_renumber; }
    bool replace() const { return m_replace; }
    // A parse was started whose result has not come back yet.
    bool parsing() const { return m_parsed != m_generation; }

    // A text edit: the sheet rows and outline levels go, the file name stays.
    void edit(const QString& text);
    // A file was read: its input and name.
    void load(const QString& fileName, LvImportInput input);
    // The input to parse now and its generation.
    std::pair<int, LvImportInput> startParse();
    // The result of a parse; false (and dropped) when a newer one was started since.
    bool takeParse(int generation, QList<LvDraft> drafts);

    // Each of the two numbering options unticks the other; both may be off.
    void setKeepNumbers(bool on);
    void setRenumber(bool on);
    // Offered only for an LV that is not empty.
    void setReplace(bool on);
    bool replaceOffered() const { return !m_lvEmpty; }

    bool canApply() const { return !m_drafts.isEmpty(); }
    LvImportChoice choice() const;
    // "LV ersetzen", "Übernehmen" or "An der Markierung einfügen".
    QString applyLabel() const;
    // "Vorschau: 2 Gliederungen · 1 Positionen · Maske 11.22.PPPP".
    QString previewLine() const;
    // Each draft's indentation in the preview: a heading's level, a position one below the
    // nearest heading above (0 without one).
    QList<int> depths() const;

    static QString title();
    static QString instruction();
    // The text area's example: four lines with tabs between the cells.
    static QString hint();
    static QString fileDialogTitle();
    static QStringList fileExtensions();
    static QString fileFailed(const QString& reason);
    static QString nothingFound();
    // "T" for a heading on level 0, "UT" for a deeper one, "Pos" for a position.
    static QString kindTag(const LvDraft& draft);

private:
    OzMask m_mask;
    bool m_lvEmpty;
    LvImportInput m_input;
    QString m_fileName;
    QList<LvDraft> m_drafts;
    bool m_keepNumbers = true;
    bool m_renumber = false;
    bool m_replace = false;
    int m_generation = 0;
    int m_parsed = 0;
};
