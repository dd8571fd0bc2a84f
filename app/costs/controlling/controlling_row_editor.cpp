/*
 * Builds the edit dialog for one cost row from the shared dialog frame and form helpers. `open`
 * copies the row out of the page state, fills the fields from that copy, and on save hands the
 * copy, the typed texts, the chosen status and the comment to `saveRow`, whose answer decides
 * whether the dialog closes. The number texts travel without their keys, so their position in the
 * order of `editorFields()` alone ties a text to its figure. The page state is not owned here and
 * can vanish while the dialog is open.
 */
#include "costs/controlling/controlling_row_editor.h"

#include "core/ava/controlling_columns.h"
#include "core/format/zarn_format.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "costs/controlling/controlling_page_state.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ControllingRowEditor {

namespace {

namespace C = ControllingColumns;

// Prefix of the field, note and button names, so a change here renames them all together.
const QString name = QStringLiteral("controlling.rowEditor");
// The content's width inside the frame's margins: three figures side by side.
constexpr int contentWidth = 700;

// One number field 210 wide: caption above, the typed figure and its unit after it.
QWidget* numberField(const QString& label, const QString& key, const QString& text, const QString& suffix,
                     QLineEdit** field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setFixedWidth(210);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(ZarnForm::fieldLabel(label, box));
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    *field = ZarnForm::lineField(name + QLatin1Char('.') + key, text, {}, box);
    (*field)->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    (*field)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The stretch gives the figure whatever the unit label leaves of the 210 pixels.
    line->addWidget(*field, 1);
    auto* unit = new QLabel(suffix, box);
    unit->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    line->addWidget(unit);
    column->addLayout(line);
    return box;
}

} // namespace

QDialog* open(ControllingPageState& state, QWidget* parent, const QString& zarnId)
{
    // A copy, because a reload replaces the page's rows while the dialog may still be open. The
    // save then passes the row as it was when the fields were filled.
    std::optional<ControllingRow> found;
    for (const ControllingRow& row : state.rows())
        if (row.zarnId == zarnId) {
            found = row;
            break;
        }
    if (!found)
        return nullptr;
    const ControllingRow row = *found;

    const QString title = row.displayCode + QStringLiteral("  ") + row.displayTitle;
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, name, QStringLiteral("edit"), zarn().accent.toQColor(), title, contentWidth + 48);
    QDialog* dialog = frame.dialog;

    auto* form = new QWidget(dialog);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("Controllingwerte"), form);
    heading->setFont(zarnFont(15, 700));
    column->addWidget(heading);

    // The figures as the row carries them: net, never times the gross factor.
    auto* figures = new QWidget(form);
    // With 10 as the gap, three boxes need 3 * 210 + 2 * 10 = 650 of the 700 pixels; a fourth
    // would need 870 and wraps.
    auto* flow = new ZarnFlowLayout(10, Qt::AlignLeft, figures);
    // Kept in the order of `editorFields()`, because the save reads the texts from this list.
    QList<QLineEdit*> fields;
    for (const auto& [key, label] : C::editorFields()) {
        QLineEdit* field = nullptr;
        const QString suffix = key == QStringLiteral("progress") ? QStringLiteral("%") : ZarnFormat::currency();
        flow->addWidget(numberField(label, key, C::fieldText(key, row.value(key).toDouble()), suffix, &field, figures));
        fields.append(field);
    }
    column->addWidget(figures);

    // Trimmed so that stray blanks do not hide a known status. One that is not among the choices
    // gives index -1: the box shows its placeholder and the save passes no status.
    const QString stored = row.status.trimmed();
    QComboBox* status = ZarnForm::choiceField(name + QStringLiteral(".status"), C::statusChoices(),
                                              static_cast<int>(C::statusChoices().indexOf(stored)), form);
    status->setPlaceholderText(QStringLiteral("Status"));
    status->setFixedWidth(210);
    column->addWidget(ZarnForm::labelled(QStringLiteral("Status"), status, form));

    auto* comment = new QPlainTextEdit(row.comment, form);
    comment->setObjectName(name + QStringLiteral(".comment"));
    comment->setFixedHeight(comment->fontMetrics().lineSpacing() * 3 + 16);
    column->addWidget(ZarnForm::labelled(QStringLiteral("Kommentar / Maßnahme"), comment, form));

    auto* note =
        new QLabel(QStringLiteral("Prognose = Auftrag + genehmigte Nachträge + offene Nachträge + Regie + Rückstellung "
                                  "+ Restkosten."),
                   form);
    note->setObjectName(name + QStringLiteral(".note"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(css(zarn().textMuted)));
    column->addWidget(note);
    // Takes up spare height, so the fields stay together at the top when the scroll area is taller
    // than the form.
    column->addStretch(1);

    QScrollArea* scroll = ZarnForm::scrollingForm(form, dialog);
    scroll->setMinimumHeight(500);
    frame.content->addWidget(scroll);

    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), name + QStringLiteral(".cancel"), "text");
    QPushButton* save = frame.addButton(QStringLiteral("Speichern"), name + QStringLiteral(".save"), "filled");
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The dialog hangs on `parent`, not on the page state, so the state may be destroyed first.
    // The pointer then turns null and a click on save just closes the dialog.
    QPointer<ControllingPageState> page(&state);
    // Captures by value, since the locals of `open` are gone by the time of the click. With
    // `dialog` as context the connection ends with it.
    QObject::connect(save, &QPushButton::clicked, dialog, [=] {
        if (!page) {
            dialog->reject();
            return;
        }
        QStringList texts;
        for (const QLineEdit* field : fields)
            texts << field->text();
        const std::optional<QString> chosen =
            status->currentIndex() >= 0 ? std::optional<QString>(status->currentText()) : std::nullopt;
        // True means the texts were accepted as numbers, not that the row is stored already; a
        // later failure is reported by the page state, not in this dialog.
        if (page->saveRow(row, texts, chosen, comment->toPlainText()))
            dialog->accept();
        else
            frame.showError(C::invalidNumbers);
    });
    frame.open();
    if (!fields.isEmpty())
        fields.first()->setFocus();
    return dialog;
}

} // namespace ControllingRowEditor
