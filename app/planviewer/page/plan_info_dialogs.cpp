/*
 * Builds two small modal dialogs, one editing a plan's metadata and one choosing the plan for the
 * second pane, and wraps each in a static call that returns an optional. The metadata dialog is
 * read from its fields when input() is called. The split view dialog instead records its answer in
 * m_choice at the click, because its two accepting buttons mean different things and the accepted
 * state alone could not tell them apart.
 */
#include "planviewer/page/plan_info_dialogs.h"

#include "planviewer/controls/modal_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// With autoDefault off, Enter in a line edit does not trigger one of these buttons, so saving
// takes an explicit click or key press on the button.
QPushButton* infoButton(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// The text is only the starting value; the dialog reads the edited one back through text().
QLineEdit* field(const QString& text, const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

} // namespace

PlanMetadataDialog::PlanMetadataDialog(const PlanMetadataInput& current, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Planinformationen"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_title = field(current.title, "planTitle", this);
    m_number = field(current.planNumber, "planNumber", this);
    m_revision = field(current.revision, "revision", this);
    m_status = new QComboBox(this);
    m_status->setObjectName(QStringLiteral("status"));
    // The items keep the order of statusValues(), so an index into that list is also the row in
    // the box. Filling the box makes row 0 current, which is why the index is set afterwards even
    // when it is -1.
    m_status->addItems(PlanMetadata::statusValues());
    // A stored status outside the offered values shows as no selection.
    m_status->setCurrentIndex(current.status ? int(PlanMetadata::statusValues().indexOf(*current.status)) : -1);
    form->addRow(QStringLiteral("Plantitel"), m_title);
    form->addRow(QStringLiteral("Plannummer"), m_number);
    form->addRow(QStringLiteral("Revision"), m_revision);
    form->addRow(QStringLiteral("Status"), m_status);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* cancel = infoButton(QStringLiteral("Abbrechen"), "cancel", this);
    m_save = infoButton(QStringLiteral("Speichern"), "save", this);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
    m_title->setFocus();
}

PlanMetadataInput PlanMetadataDialog::input() const
{
    PlanMetadataInput input{m_title->text(), m_number->text(), m_revision->text(), std::nullopt};
    // Row -1 leaves the status as nullopt. That covers a plan without a status as well as one
    // whose stored status is not in the list, unless the user picks a row.
    if (m_status->currentIndex() >= 0)
        input.status = m_status->currentText();
    return input;
}

SplitViewDialog::SplitViewDialog(const QStringList& planNames, int startIndex, bool shown, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Vergleich / Split View"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_plans = new QComboBox(this);
    m_plans->setObjectName(QStringLiteral("secondPlan"));
    // Long names are cut with an ellipsis instead of widening the dialog.
    m_plans->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Together with the size policy this bases the width on 36 characters instead of on the
    // longest plan name.
    m_plans->setMinimumContentsLength(36);
    m_plans->view()->setTextElideMode(Qt::ElideRight);
    // Taken by value because replace() changes the string in place. A line break in a name becomes
    // a space, so each plan stays on one line. One row is added per name, in order, so the row
    // index is also the index into planNames.
    for (QString name : planNames)
        m_plans->addItem(name.replace(QLatin1Char('\n'), QLatin1Char(' ')));
    m_plans->setCurrentIndex(startIndex);
    form->addRow(QStringLiteral("Zweiter Plan"), m_plans);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    // Closing is offered only while the second pane is shown; otherwise m_closeSplit stays null.
    if (shown) {
        m_closeSplit = infoButton(QStringLiteral("Split View schließen"), "closeSplit", this);
        buttons->addWidget(m_closeSplit);
        connect(m_closeSplit, &QPushButton::clicked, this, [this] {
            // -1 is a real answer, distinct from the empty optional that cancelling leaves. It has
            // to be set before accept() so that the result is in place when the dialog ends.
            m_choice = -1;
            accept();
        });
    }
    buttons->addStretch();
    QPushButton* cancel = infoButton(QStringLiteral("Abbrechen"), "cancel", this);
    m_open = infoButton(QStringLiteral("Öffnen"), "open", this);
    buttons->addWidget(cancel);
    buttons->addWidget(m_open);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_open, &QPushButton::clicked, this, [this] {
        // With no plan selected, as after a startIndex of -1 or an empty list, the click is
        // ignored and the dialog stays open.
        if (m_plans->currentIndex() < 0)
            return;
        m_choice = m_plans->currentIndex();
        accept();
    });
}

std::optional<PlanMetadataInput> PlanInfoDialogs::editPlanMetadata(QWidget* context, const PlanMetadataInput& current)
{
    return runModalDialog<PlanMetadataDialog, PlanMetadataInput>(
        new PlanMetadataDialog(current, context),
        [](const PlanMetadataDialog& dialog) { return std::optional(dialog.input()); });
}

std::optional<int> PlanInfoDialogs::chooseSplitView(QWidget* context, const QStringList& planNames, int startIndex,
                                                    bool shown)
{
    // choice() is already an optional, so it is passed on as it is: row 2 gives 2, closing the
    // split gives -1.
    return runModalDialog<SplitViewDialog, int>(new SplitViewDialog(planNames, startIndex, shown, context),
                                                [](const SplitViewDialog& dialog) { return dialog.choice(); });
}
