/*
 * Builds modal dialogs and hands their answer back by value once the nested event loop ends. The
 * buttons are connected before the dialog runs, so click handlers may write to variables of the
 * call that is waiting. Editing a mask is the part with state: the controls change a working copy,
 * and after a change the whole body is thrown away and built anew from that copy, so no control is
 * updated by hand. Leaving without confirming gives an empty optional, and the caller's mask is
 * not touched.
 */
#include "costs/lv_editor/lv_norm_dialogs.h"

#include "core/ava/lv_norm.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace LvNormDialogs {

namespace {

// The content is 520 wide within the frame's margins.
constexpr int dialogWidth = 520 + 48;

// A choice chip: rounded, in the accent's soft fill while chosen.
QPushButton* chip(const QString& text, const QString& name, bool chosen, QWidget* parent)
{
    const ZarnThemeTokens& t = zarn();
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // A click flips the checked state by itself, even on the chip already chosen. The handlers of
    // the mask dialog rebuild the body afterwards, which sets the state from the working mask
    // again, so no button group is needed.
    button->setCheckable(true);
    button->setChecked(chosen);
    // Push buttons inside a QDialog are auto-default unless told otherwise; Enter could then press
    // a chip.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; "
                                         "border-radius: 13px; padding: 4px 12px; } "
                                         "QPushButton:checked { background: %4; border-color: %5; }")
                              .arg(css(t.text), css(t.surface), css(t.border), css(t.accentSoft), css(t.accent)));
    return button;
}

// Wraps by default, for the longer texts of the mask dialog; `pick` switches it off again for its
// tiles.
QLabel* text(const QString& value, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

// The editable mask dialog: its working values and the body rebuilt after every change.
class MaskDialog {
public:
    // The handlers capture `this`, so the object must stay at one address until `exec` has
    // returned. The frame has to exist before `rebuild`, which parents the body to its dialog and
    // adds it to its content.
    MaskDialog(QWidget* parent, const OzMask& mask, const QString& profileCode)
        : m_work(mask), m_profile(LvNorm::of(profileCode)), m_profileCode(profileCode)
    {
        m_frame =
            ZarnDialogFrame::make(parent, QStringLiteral("lv.mask.dialog"), QStringLiteral("format_list_numbered"),
                                  zarn().accent.toQColor(), LvNormRules::maskTitle(), dialogWidth);
        QPushButton* cancel =
            m_frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("lv.mask.cancel"), QStringLiteral("text"));
        QPushButton* save =
            m_frame.addButton(QStringLiteral("Übernehmen"), QStringLiteral("lv.mask.save"), QStringLiteral("filled"));
        QObject::connect(cancel, &QPushButton::clicked, m_frame.dialog, &QDialog::reject);
        QObject::connect(save, &QPushButton::clicked, m_frame.dialog, [this] {
            // Stored before `accept` ends the event loop, since `exec` returns this member right
            // after. Cancelling leaves it empty.
            m_result = m_work.mask();
            m_frame.dialog->accept();
        });
        rebuild();
    }

    std::optional<OzMask> exec()
    {
        m_frame.exec();
        return m_result;
    }

private:
    // Last step of every handler that altered the working mask. The fit comes second so that it
    // sees the new body, whose height can differ from the old one's.
    void changed()
    {
        rebuild();
        m_frame.fit();
    }

    void rebuild()
    {
        if (m_body) {
            // The pressed button's signal may still be on the stack.
            m_body->hide();
            // Taking the parent away removes the old body from the frame's layout at once, while
            // the deletion waits for the event loop. Without this both bodies would take up room
            // when the frame is fitted.
            m_body->setParent(nullptr);
            m_body->deleteLater();
        }
        const ZarnThemeTokens& t = zarn();
        m_body = new QWidget(m_frame.dialog);
        auto* column = new QVBoxLayout(m_body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(
            text(LvNormRules::MaskWork::intro(), QStringLiteral("color: %1;").arg(css(t.textMuted)), m_body));

        QList<QPushButton*> presets;
        // A preset counts as chosen when its text equals that of the working mask, however the
        // mask came about: stepping by hand to the same text lights the chip, and one step further
        // clears it.
        const QString current = m_work.mask().text();
        int index = 0;
        for (const auto& [name, preset] : LvNormRules::MaskWork::presets(m_profile)) {
            QPushButton* c =
                chip(name, QStringLiteral("lv.mask.preset.%1").arg(index++), preset.text() == current, m_body);
            // The init-capture makes a copy that outlives the loop; a structured binding cannot be
            // captured plainly before C++20. With the body as context, the connection ends with
            // the body.
            QObject::connect(c, &QPushButton::clicked, m_body, [this, preset = preset] {
                m_work.take(preset);
                changed();
            });
            presets << c;
        }
        column->addWidget(new ZarnWrapRow(QList<QWidget*>(presets.cbegin(), presets.cend()), 8, false, m_body));

        auto* divider = new QFrame(m_body);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.border)));
        column->addWidget(divider);

        for (const LvNormRules::MaskWork::Stepper& stepper : m_work.steppers(m_profileCode))
            column->addLayout(stepperRow(stepper));

        auto* steps = new QHBoxLayout;
        steps->setSpacing(8);
        steps->addWidget(rowLabel(QStringLiteral("Schrittweite")));
        for (int value : LvNormRules::MaskWork::stepChoices()) {
            QPushButton* c = chip(QString::number(value), QStringLiteral("lv.mask.step.%1").arg(value),
                                  value == m_work.numberStep(), m_body);
            QObject::connect(c, &QPushButton::clicked, m_body, [this, value] {
                m_work.setStep(value);
                changed();
            });
            steps->addWidget(c);
        }
        steps->addStretch(1);
        column->addLayout(steps);

        if (LvNormRules::MaskWork::showsIndexLetters(m_profile)) {
            auto* index = new QCheckBox(LvNormRules::MaskWork::indexLetterLabel(), m_body);
            index->setObjectName(QStringLiteral("lv.mask.index"));
            // Set before the signal is connected: otherwise a box that starts checked would emit
            // `toggled` here and call `rebuild` from within itself, without end.
            index->setChecked(m_work.indexLetters());
            QObject::connect(index, &QCheckBox::toggled, m_body, [this](bool on) {
                m_work.setIndexLetters(on);
                changed();
            });
            column->addWidget(index);
        }

        auto* preview = text(m_work.preview(),
                             QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 6px; "
                                            "padding: 10px 12px; font-weight: 700;")
                                 .arg(css(t.text), css(t.surfaceAlt), css(t.border)),
                             m_body);
        preview->setObjectName(QStringLiteral("lv.mask.preview"));
        column->addWidget(preview);
        m_frame.content->addWidget(m_body);
    }

    QLabel* rowLabel(const QString& value)
    {
        auto* label = new QLabel(value, m_body);
        label->setFixedWidth(170);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().text)));
        return label;
    }

    QHBoxLayout* stepperRow(const LvNormRules::MaskWork::Stepper& stepper)
    {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(rowLabel(stepper.label));
        // The reference to the stepper is used only while the row is built. The click handler
        // below outlives this call and therefore takes its own copy of the key.
        const auto button = [this, &stepper](const QString& sign, const QString& suffix, int delta, bool enabled) {
            QPushButton* b = ZarnForm::button(stepper.key + suffix, sign, QStringLiteral("outlined"), {}, m_body);
            b->setFixedWidth(34);
            b->setEnabled(enabled);
            QObject::connect(b, &QPushButton::clicked, m_body, [this, key = stepper.key, delta] {
                // A step that is refused returns false and leaves the body as it is.
                if (m_work.step(key, delta))
                    changed();
            });
            return b;
        };
        row->addWidget(button(QStringLiteral("−"), QStringLiteral(".minus"), -1, stepper.canLower()));
        auto* value = new QLabel(QString::number(stepper.value), m_body);
        value->setObjectName(stepper.key + QStringLiteral(".value"));
        value->setAlignment(Qt::AlignCenter);
        value->setFixedWidth(32);
        value->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(css(zarn().text)));
        row->addWidget(value);
        row->addWidget(button(QStringLiteral("+"), QStringLiteral(".plus"), 1, stepper.canRaise()));
        row->addStretch(1);
        return row;
    }

    LvNormRules::MaskWork m_work;
    LvNorm m_profile;
    QString m_profileCode;
    ZarnDialogFrame m_frame;
    // Null until the first `rebuild`, which then has no old body to remove.
    QPointer<QWidget> m_body;
    std::optional<OzMask> m_result;
};

} // namespace

// Empty when cancelled or closed. A tile with an empty code still gives a set optional, so callers
// should test the optional and not the string.
std::optional<QString> pick(QWidget* parent, const QList<LvNormRules::PickTile>& tiles)
{
    const ZarnThemeTokens& t = zarn();
    ZarnDialogFrame frame = ZarnDialogFrame::make(parent, QStringLiteral("lv.norm.pick"), QStringLiteral("public"),
                                                  t.accent.toQColor(), LvNormRules::pickTitle(), dialogWidth);
    std::optional<QString> picked;
    for (const LvNormRules::PickTile& tile : tiles) {
        auto* button = new QPushButton(frame.dialog);
        button->setObjectName(tile.key);
        // The button has no text of its own, as its labels are child widgets; the title gives it a
        // name for assistive tools.
        button->setAccessibleName(tile.title);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; "
                                             "text-align: left; } QPushButton:hover { border-color: %3; }")
                                  .arg(css(t.surface), css(t.border), css(t.accent)));
        auto* lines = new QVBoxLayout(button);
        lines->setContentsMargins(14, 8, 14, 8);
        lines->setSpacing(2);
        for (const auto& [value, style] :
             {std::pair{tile.title, QStringLiteral("color: %1; font-weight: 700;").arg(css(t.text))},
              std::pair{tile.subtitle, QStringLiteral("color: %1;").arg(css(t.textMuted))}}) {
            QLabel* label = text(value, style + QStringLiteral(" background: transparent;"), button);
            // The lines fit the tile; unwrapped, the tile's height is that of its lines.
            label->setWordWrap(false);
            // Lets presses on the text reach the button beneath.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            lines->addWidget(label);
        }
        // A QPushButton takes its size hint from its own text and icon, not from a layout inside
        // it, so the height is set by hand. With two lines of 17 px it is 8 + 17 + 2 + 17 + 8 =
        // 52.
        button->setFixedHeight(lines->sizeHint().height());
        // The references to `picked` and `frame` hold because both live until `exec` below has
        // returned.
        QObject::connect(button, &QPushButton::clicked, frame.dialog, [&picked, code = tile.code, &frame] {
            picked = code;
            frame.dialog->accept();
        });
        frame.content->addWidget(button);
    }
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("lv.norm.pick.cancel"), QStringLiteral("text"));
    QObject::connect(cancel, &QPushButton::clicked, frame.dialog, &QDialog::reject);
    frame.exec();
    return picked;
}

// Gives nothing back: pressing OK and closing the dialog otherwise look the same to the caller.
void inform(QWidget* parent, const QString& title, const QString& value)
{
    ZarnDialogFrame frame = ZarnDialogFrame::make(parent, QStringLiteral("lv.info"), QStringLiteral("info"),
                                                  zarn().accent.toQColor(), title, dialogWidth);
    frame.addText(value, QStringLiteral("lv.info.text"), QStringLiteral("color: %1;").arg(css(zarn().text)));
    QPushButton* ok = frame.addButton(QStringLiteral("OK"), QStringLiteral("lv.info.ok"), QStringLiteral("filled"));
    QObject::connect(ok, &QPushButton::clicked, frame.dialog, &QDialog::accept);
    frame.exec();
}

std::optional<OzMask> editMask(QWidget* parent, const OzMask& mask, const QString& profileCode)
{
    // Lives on the stack for the whole modal run, which keeps the `this` in its handlers valid.
    MaskDialog dialog(parent, mask, profileCode);
    return dialog.exec();
}

} // namespace LvNormDialogs
