/*
 * Builds four dialogs of the controlling page on a common dialog frame and passes messages to the
 * snack function it was given. The three input dialogs follow one path: make the frame, add the
 * fields, add the cancel and confirm buttons, connect the answer, then open. The typed values come
 * back later through the answer callback, and a cancelled dialog yields an empty optional. What
 * the callbacks need after the building method has returned sits in the dialog's child widgets or
 * in a shared pointer. The list dialog just shows text and has no answer.
 */
#include "costs/controlling/controlling_widget_host.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "costs/controlling/controlling_page_state.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace {

// A text field of up to three lines, line breaks allowed.
QPlainTextEdit* linesField(const QString& name, const QString& text, const QString& hint, QWidget* parent)
{
    auto* field = new QPlainTextEdit(text, parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    // The height is fixed so that the field does not stretch with the layout; longer text scrolls
    // inside it. With a line spacing of 17 it becomes 17 * 3 + 16 = 67 pixels.
    field->setFixedHeight(field->fontMetrics().lineSpacing() * 3 + 16);
    return field;
}

// Runs `answer` once: with the value when the dialog was accepted, else with none.
template <class T>
void answerOnFinish(QDialog* dialog, std::function<void(std::optional<T>)> answer, std::function<T()> read)
{
    // `finished` is emitted for accept and reject alike, so one connection covers both ways out.
    // `read` runs inside that signal, while the dialog and the fields it points to still exist.
    // Callers must name T themselves, because it cannot be deduced from a lambda.
    QObject::connect(dialog, &QDialog::finished, dialog, [answer = std::move(answer), read](int result) {
        // Calling an empty std::function would throw, so a caller without interest in the result
        // may pass none.
        if (answer)
            answer(result == QDialog::Accepted ? std::optional<T>(read()) : std::nullopt);
    });
}

// The two buttons of a dialog: cancel rejects, confirm accepts.
void confirmButtons(const ZarnDialogFrame& frame, const QString& name, const QString& confirmLabel)
{
    // The object names grow from the prefix: "controlling.vatDialog" gives
    // "controlling.vatDialog.cancel" and "controlling.vatDialog.confirm".
    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), name + QStringLiteral(".cancel"), "text");
    QPushButton* confirm = frame.addButton(confirmLabel, name + QStringLiteral(".confirm"), "filled");
    QDialog* dialog = frame.dialog;
    // These two connections set the result code that answerOnFinish tests. Escape also ends in
    // reject, so it counts as a cancel.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
}

// A dialog 500 wide that begins with the field "Bezeichnung *".
ZarnDialogFrame titledDialog(QWidget* parent, const QString& name, const QString& icon, const QString& heading,
                             const QString& fieldName, const QString& text, QLineEdit** field)
{
    const ZarnDialogFrame frame = ZarnDialogFrame::make(parent, name, icon, zarn().accent.toQColor(), heading, 500);
    *field = ZarnForm::lineField(fieldName, text, {}, frame.dialog);
    // The title goes in first; callers append their own widgets to the same `content`, and the
    // order of adding is the order on screen. The line edit goes back through `field`, because the
    // caller must read it when the dialog finishes.
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Bezeichnung *"), *field, frame.dialog));
    return frame;
}

// 7 March 2025 becomes "07.03.2025"; an invalid date gives an empty string.
QString dayText(const QDate& day)
{
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

ControllingWidgetHost::ControllingWidgetHost(QWidget* dialogParent, Snack snack)
    : m_parent(dialogParent), m_snack(std::move(snack))
{
}

// Does nothing when the host was built without a snack function.
void ControllingWidgetHost::snack(const QString& text, int milliseconds)
{
    if (m_snack)
        m_snack(text, milliseconds);
}

// Hands back the raw text of the field. Parsing the rate is left to `answer`, which must be ready
// for text that is not a number.
void ControllingWidgetHost::editVat(const QString& fieldText, std::function<void(std::optional<QString>)> answer)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(m_parent, QStringLiteral("controlling.vatDialog"), QStringLiteral("percent"),
                              zarn().accent.toQColor(), QStringLiteral("Umsatzsteuer für die Bruttoanzeige"), 420);
    auto* field = new QLineEdit(fieldText, frame.dialog);
    field->setObjectName(QStringLiteral("controlling.vat"));
    // This is a hint for on-screen keyboards and does not restrict what can be typed.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* row = new QHBoxLayout;
    row->addWidget(field, 1);
    row->addWidget(new QLabel(QStringLiteral("%"), frame.dialog));
    frame.content->addWidget(ZarnForm::fieldLabel(QStringLiteral("USt-Satz"), frame.dialog));
    frame.content->addLayout(row);
    frame.addText(QStringLiteral("Erfasst und gerechnet wird netto. Brutto ist eine Anzeige – Rechnungen behalten "
                                 "ihre eigene Umsatzsteuer."),
                  QStringLiteral("controlling.vatDialog.note"), QStringLiteral("font-size: 12px;"));
    confirmButtons(frame, QStringLiteral("controlling.vatDialog"), QStringLiteral("Übernehmen"));
    answerOnFinish<QString>(frame.dialog, std::move(answer), [field] { return field->text(); });
    frame.open();
    // The old rate is selected as a whole, so the first key typed replaces it.
    field->setFocus();
    field->selectAll();
}

void ControllingWidgetHost::createSnapshot(const ControllingSnapshotInput& defaults,
                                           std::function<void(std::optional<ControllingSnapshotInput>)> answer)
{
    QLineEdit* title = nullptr;
    const ZarnDialogFrame frame =
        titledDialog(m_parent, QStringLiteral("controlling.snapshotDialog"), QStringLiteral("lock_clock"),
                     QStringLiteral("Controlling-Stichtag erstellen"), QStringLiteral("controlling.snapshot.title"),
                     defaults.title, &title);
    QWidget* dialog = frame.dialog;

    // The cut-off line: a calendar icon, the label and the day; a tap opens the date picker.
    auto cutoff = std::make_shared<QDate>(defaults.cutoff);
    // The whole line is one flat button with labels laid out inside it. Plain labels ignore mouse
    // presses, so a click on the icon or the text still reaches the button.
    auto* line = new QPushButton(dialog);
    line->setObjectName(QStringLiteral("controlling.snapshot.cutoff"));
    line->setFlat(true);
    line->setCursor(Qt::PointingHandCursor);
    auto* lineRow = new QHBoxLayout(line);
    lineRow->setContentsMargins(4, 6, 4, 6);
    auto* icon = new QLabel(line);
    icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("calendar_month"), 20, zarn().textMuted.toQColor(),
                                      dialog->devicePixelRatioF()));
    lineRow->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* caption = new QLabel(QStringLiteral("Stichtagsdatum"), line);
    auto* day = new QLabel(dayText(*cutoff), line);
    day->setObjectName(QStringLiteral("controlling.snapshot.cutoff.day"));
    day->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    texts->addWidget(caption);
    texts->addWidget(day);
    lineRow->addLayout(texts, 1);
    // A push button derives its size hint from its own text and icon and not from a layout placed
    // in it, so without this minimum the two text lines would be squeezed.
    line->setMinimumHeight(52);
    frame.content->addWidget(line);
    // The chosen day lives in `cutoff`, shared by this lambda, which writes it, and the answer
    // lambda below, which reads it. Both run after this method has returned, so a captured local
    // reference would dangle.
    QObject::connect(line, &QPushButton::clicked, dialog, [dialog, cutoff, day] {
        ZarnDateRequest request;
        request.parent = dialog;
        request.helpText = QStringLiteral("Stichtagsdatum");
        // Starts from the day chosen last, so opening the picker a second time continues from
        // there and not from the default.
        request.initial = *cutoff;
        request.first = ControllingPageState::firstCutoff;
        request.last = ControllingPageState::lastCutoff;
        if (const std::optional<QDate> picked = ZarnDatePickers::instance()->pickDate(request)) {
            *cutoff = *picked;
            // The label is only a display; the answer is taken from `cutoff`, so both must be
            // changed together. A cancelled picker leaves both as they were.
            day->setText(dayText(*picked));
        }
    });

    QPlainTextEdit* note = linesField(QStringLiteral("controlling.snapshot.note"), defaults.note, {}, dialog);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Kommentar"), note, dialog));
    confirmButtons(frame, QStringLiteral("controlling.snapshotDialog"), QStringLiteral("Stichtag einfrieren"));
    // Captures pointers to the fields, not their texts, so the values are those present when the
    // dialog finishes. The day comes from the shared pointer for the same reason.
    answerOnFinish<ControllingSnapshotInput>(frame.dialog, std::move(answer), [title, cutoff, note] {
        return ControllingSnapshotInput{title->text(), *cutoff, note->toPlainText()};
    });
    frame.open();
}

void ControllingWidgetHost::approveBudget(const ControllingApprovalInput& defaults,
                                          std::function<void(std::optional<ControllingApprovalInput>)> answer)
{
    QLineEdit* title = nullptr;
    const ZarnDialogFrame frame =
        titledDialog(m_parent, QStringLiteral("controlling.approveDialog"), QStringLiteral("verified"),
                     QStringLiteral("Budget revisionssicher freigeben"), QStringLiteral("controlling.approve.title"),
                     defaults.title, &title);
    QWidget* dialog = frame.dialog;
    QPlainTextEdit* reason = linesField(QStringLiteral("controlling.approve.reason"), defaults.reason,
                                        QStringLiteral("z. B. Kostenrahmen laut Bauherrnfreigabe"), dialog);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Freigabegrund *"), reason, dialog));
    confirmButtons(frame, QStringLiteral("controlling.approveDialog"), QStringLiteral("Budget freigeben"));
    // Both texts are handed on as typed, blanks included.
    answerOnFinish<ControllingApprovalInput>(frame.dialog, std::move(answer), [title, reason] {
        return ControllingApprovalInput{title->text(), reason->toPlainText()};
    });
    frame.open();
}

void ControllingWidgetHost::showSnapshotList(const ControllingSnapshotList& list)
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(m_parent, QStringLiteral("controlling.snapshotList"), QStringLiteral("history"),
                              zarn().accent.toQColor(), QStringLiteral("Freigaben und Controlling-Stichtage"), 800);
    // Created without a parent, because the scroll area takes ownership of it in setWidget further
    // down.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("controlling.snapshotList.content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    const QString muted = QStringLiteral("color: %1;").arg(css(zarn().textMuted));
    for (int s = 0; s < list.sections.size(); ++s) {
        const ControllingListSection& section = list.sections[s];
        // The line stands between sections, so the first one has none above it: three sections get
        // two lines.
        if (s > 0) {
            auto* divider = new QFrame(content);
            divider->setFrameShape(QFrame::HLine);
            column->addWidget(divider);
        }
        auto* heading = new QLabel(section.heading, content);
        heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
        column->addWidget(heading);
        // A section without entries shows its own replacement text; the loop below then adds
        // nothing.
        if (section.entries.isEmpty()) {
            auto* empty = new QLabel(section.empty, content);
            empty->setStyleSheet(muted);
            column->addWidget(empty);
        }
        // The icon depends on the section's position alone: index 0 gets the approval symbol,
        // later ones the cut-off symbol. Whoever fills the list must therefore put the approvals
        // first.
        const QString icon = s == 0 ? QStringLiteral("verified") : QStringLiteral("lock_clock");
        for (const ControllingListEntry& entry : section.entries) {
            auto* row = new QHBoxLayout;
            auto* symbol = new QLabel(content);
            symbol->setPixmap(ZarnIcons::pixmap(icon, 20, zarn().accent.toQColor(), content->devicePixelRatioF()));
            symbol->setAlignment(Qt::AlignTop);
            row->addWidget(symbol);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* title = new QLabel(entry.title, content);
            title->setStyleSheet(QStringLiteral("font-weight: 600;"));
            auto* lines = new QLabel(entry.lines, content);
            // Wrapping keeps long text within the column's width, and the selection flag lets the
            // user mark and copy it.
            lines->setWordWrap(true);
            lines->setTextInteractionFlags(Qt::TextSelectableByMouse);
            lines->setStyleSheet(muted);
            texts->addWidget(title);
            texts->addWidget(lines);
            row->addLayout(texts, 1);
            column->addLayout(row);
        }
    }
    // Takes up the spare height, so that a short list stays at the top and is not spread over the
    // area.
    column->addStretch(1);
    auto* scroll = new QScrollArea(frame.dialog);
    scroll->setObjectName(QStringLiteral("controlling.snapshotList.scroll"));
    // Lets the content follow the width of the viewport, which the wrapped labels need; without it
    // the content would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    // On the dialog's own background.
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget, because QScrollArea switches automatic background filling on for
    // the widget it is given.
    content->setAutoFillBackground(false);
    // The dot in the object name is escaped, as a style sheet would otherwise read what follows it
    // as a class selector. The name must match the one set on `content` above.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#controlling\\.snapshotList\\.content "
                                         "{ background: transparent; }"));
    scroll->setFixedSize(760, 520);
    frame.content->addWidget(scroll);
    QPushButton* close =
        frame.addButton(QStringLiteral("Schließen"), QStringLiteral("controlling.snapshotList.close"), "filled");
    // Nobody waits for a result here, so closing by button or by Escape makes no difference.
    QObject::connect(close, &QPushButton::clicked, frame.dialog, &QDialog::accept);
    frame.open();
}
