#pragma once

#include "core/ava/lv_structure_import.h"
#include "core/util/zarn_task.h"

#include <QObject>
#include <QString>
#include <optional>

class QCheckBox;
class QDialog;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class StructureImportPreviewModel;
class ZarnElidedLabel;
class ZarnSnackBar;

// The dialog "Struktur einfügen": the pasted or loaded text on the left, the drafts the paste
// parser finds on the right with the three options, and the apply button. Every change of the
// text and every file loaded is parsed off the UI thread, the newest input winning. It lives on
// its dialog and goes with it.
class StructureImportDialog : public QObject {
    Q_OBJECT
public:
    // Built, not shown. A file that cannot be read is said on the dialog's own snack bar.
    StructureImportDialog(QWidget* parent, const OzMask& mask, const QString& initialText, bool lvEmpty);
    ~StructureImportDialog() override;

    // Modal until it closes: the choice of the apply button, else nothing.
    static std::optional<LvImportChoice> exec(QWidget* parent, const OzMask& mask, const QString& initialText,
                                              bool lvEmpty);

    QDialog* dialog() const { return m_dialog; }
    const LvStructureImportState& state() const { return m_state; }
    // The apply button's choice once it was pressed.
    const std::optional<LvImportChoice>& result() const { return m_result; }
    // Reads a chosen file (`_pickFile` after the file dialog); a failure leaves the dialog as it was.
    void loadFile(const QString& path);
    // A file is being read or the newest input parsed.
    bool working() const { return m_reading || m_state.parsing(); }

signals:
    // A parse result was taken and is shown.
    void parsed();

private:
    void build(QWidget* parent, const QString& initialText);
    void pickFile();
    void parse();
    void showState();
    void textEdited();
    void toast(const QString& text);

    LvStructureImportState m_state;
    ZarnSnackBar* m_snack = nullptr;
    QDialog* m_dialog = nullptr;
    QPlainTextEdit* m_text = nullptr;
    ZarnElidedLabel* m_fileName = nullptr;
    QLabel* m_previewLine = nullptr;
    QStackedWidget* m_previewStack = nullptr;
    QListView* m_preview = nullptr;
    StructureImportPreviewModel* m_model = nullptr;
    QCheckBox* m_keep = nullptr;
    QCheckBox* m_renumber = nullptr;
    QCheckBox* m_replace = nullptr;
    QPushButton* m_apply = nullptr;
    ZarnTask::Handle m_parse;
    ZarnTask::Handle m_read;
    bool m_settingText = false;
    bool m_reading = false;
    std::optional<LvImportChoice> m_result;
};
