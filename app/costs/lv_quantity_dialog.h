#pragma once

#include "core/ava/lv_norm.h"
#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/zarn_row.h"
#include "core/ui/app_export.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QDialog;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class ZarnSnackBar;

// The quantity take-off of one position ("Mengenermittlung · <OZ> <Kurztext>"): lines of label and
// formula ("qty.label.<i>", "qty.formula.<i>") with their results, the sum ("qty.sum"), "Zeile"
// ("qty.add") and "Summe als Menge übernehmen" ("qty.save"). Results and sum follow every keystroke;
// a broken line blocks saving. Read-only it shows the lines with "Schließen" only.
class ZARN_APP_EXPORT LvQuantityDialog : public QObject {
    Q_OBJECT
public:
    // Stores the lines and calls back whether they were stored and with the new quantity (none: no
    // line has a result); false when nothing was started. The editor's LvEditorState::saveQuantities.
    using Save = std::function<bool(const QList<LvQuantityLine>& lines,
                                    std::function<void(bool stored, std::optional<double>)>)>;

    // Opens the dialog window-modal over `parent`; `accepted` gets the quantity after a save (the
    // row's own, or 0, when the lines gave none). The dialog deletes itself when it closes.
    static LvQuantityDialog* open(QWidget* parent, const ZarnRow& row, const ZarnRows& storedLines, const LvNorm& norm,
                                  bool readOnly, Save save, std::function<void(double quantity)> accepted = {});

    QDialog* dialog() const { return m_dialog; }
    int lineCount() const { return int(m_lines.size()); }
    // A new empty line after `after` (at the end without), the focus in its formula.
    void addLine(std::optional<int> after = std::nullopt);
    // Removes the line; the last one removed leaves one empty line.
    void removeLine(int index);
    void save();

private:
    struct Line {
        QWidget* row = nullptr;
        QLabel* number = nullptr;
        QLineEdit* label = nullptr;
        QLineEdit* formula = nullptr;
        QLabel* error = nullptr;
        QLabel* result = nullptr;
        QToolButton* remove = nullptr;
    };

    LvQuantityDialog(QDialog* dialog, ZarnRow row, bool readOnly, Save save, std::function<void(double)> accepted);
    Line makeLine(const QString& label, const QString& formula);
    void relayout();
    void refresh();
    QString withUnit(const QString& number) const;

    QDialog* m_dialog;
    ZarnRow m_row;
    bool m_readOnly;
    Save m_save;
    std::function<void(double)> m_accepted;
    QVBoxLayout* m_linesLayout = nullptr;
    QLabel* m_sum = nullptr;
    ZarnSnackBar* m_snack = nullptr;
    QList<Line> m_lines;
    bool m_saving = false;
};
