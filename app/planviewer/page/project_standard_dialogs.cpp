/*
 * Builds two modal dialogs, one to pick the project's country and one to enter its name, and
 * offers a static function for each that returns the result as an optional. In the country dialog
 * the drop-down is the only store of the choice: each entry carries its enum value as an int,
 * country() reads it back, and the chips are rebuilt from it on every change. The name dialog
 * passes the button and the Enter key through one check, so a blank name isn't accepted.
 */
#include "planviewer/page/project_standard_dialogs.h"

#include "core/plan/project_standard_profile.h"
#include "core/theme/zarn_theme_context.h"
#include "planviewer/controls/modal_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// This order is the order of the entries in the drop-down.
constexpr ProjectCountry countries[] = {ProjectCountry::austria, ProjectCountry::germany, ProjectCountry::switzerland,
                                        ProjectCountry::liechtenstein};

// Auto-default is switched off because QDialog lets Enter press such a button. In the name dialog
// Enter is handled by the text field itself, and a button must not react to it as well.
QPushButton* standardButton(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// "Abbrechen" and "Übernehmen" at the bottom right; returns "Übernehmen", which the caller connects.
QPushButton* addButtons(QDialog* dialog, QVBoxLayout* layout)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* cancel = standardButton(QStringLiteral("Abbrechen"), "cancel", dialog);
    QPushButton* apply = standardButton(QStringLiteral("Übernehmen"), "apply", dialog);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    layout->addLayout(buttons);
    // Only cancelling is wired here. Applying differs: the country dialog accepts at once, the
    // name dialog tests its text first.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return apply;
}

QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

ProjectStandardDialog::ProjectStandardDialog(ProjectCountry current, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("projectStandardDialog"));
    setWindowTitle(QStringLiteral("Projektstandard"));
    setModal(true);
    setFixedWidth(520);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wrapped(
        QStringLiteral("Der Projektstandard steuert die bevorzugten Länder- und Austauschsysteme. ZARNOVA speichert "
                       "Gewerke und Leistungen neutral und verknüpft externe Klassifikationen nur als Referenzen."),
        this));
    auto* form = new QFormLayout;
    m_country = new QComboBox(this);
    m_country->setObjectName(QStringLiteral("country"));
    for (const ProjectCountry c : countries)
        m_country->addItem(ProjectCountryX::shortCode(c) + QStringLiteral(" · ") + ProjectCountryX::label(c), int(c));
    // `current` has to be one of `countries`; for another value findData() gives -1 and the box
    // would stand without a choice.
    m_country->setCurrentIndex(m_country->findData(int(current)));
    form->addRow(QStringLiteral("Land / Projektstandard"), m_country);
    layout->addLayout(form);
    auto* heading = new QLabel(QStringLiteral("Bevorzugte Systeme"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    m_chips = new QWidget(this);
    m_chips->setObjectName(QStringLiteral("chips"));
    // The layout installs itself on m_chips and is owned by it, so no pointer is kept; showChips()
    // fetches it through layout().
    new QHBoxLayout(m_chips);
    m_chips->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chips);
    layout->addWidget(wrapped(QStringLiteral("Hinweis: Nationale Katalogdaten wie NPK, STLB-Bau oder LB-HB werden "
                                             "nicht fest in ZARNOVA kopiert. Die V14-Struktur ist für lizenzierte "
                                             "Imports/API-Anbindungen vorbereitet."),
                              this));

    m_apply = addButtons(this, layout);
    connect(m_apply, &QPushButton::clicked, this, &QDialog::accept);
    // Connected after the initial index is set, so that step draws no chips; the direct call below
    // draws the first ones.
    connect(m_country, &QComboBox::currentIndexChanged, this, [this] { showChips(); });
    showChips();
}

ProjectCountry ProjectStandardDialog::country() const
{
    return ProjectCountry(m_country->currentData().toInt());
}

void ProjectStandardDialog::showChips()
{
    QLayout* row = m_chips->layout();
    // takeAt() hands over only the layout item; the chip is still a child of m_chips and has to be
    // deleted itself. Immediate deletion also keeps old chips out of chipLabels(). The trailing
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString style = QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 10px; "
                                         "padding: 2px 8px; }")
                              .arg(zarn().surfaceAlt.toQColor().name(), zarn().border.toQColor().name());
    for (const ClassificationSystem s : ProjectStandardProfile::systemsOf(country())) {
        auto* chip = new QLabel(ClassificationSystemX::label(s), m_chips);
        chip->setObjectName(QStringLiteral("chip"));
        chip->setStyleSheet(style);
        row->addWidget(chip);
    }
    // The stretch keeps the chips at the left. It's a layout item too, so the loop above removes
    // it on the next call and stretches don't pile up.
    static_cast<QHBoxLayout*>(row)->addStretch();
}

QStringList ProjectStandardDialog::chipLabels() const
{
    QStringList labels;
    // The search goes by object name and direct children only, so chips must keep the name "chip"
    // and m_chips as their parent to be listed.
    for (const QLabel* chip : m_chips->findChildren<QLabel*>(QStringLiteral("chip"), Qt::FindDirectChildrenOnly))
        labels << chip->text();
    return labels;
}

ProjectNameDialog::ProjectNameDialog(const QString& current, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("projectNameDialog"));
    setWindowTitle(QStringLiteral("Projektbezeichnung"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = new QLineEdit(current, this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setPlaceholderText(QStringLiteral("z. B. Neubau Verwaltungsgebäude"));
    form->addRow(QStringLiteral("Projektname"), m_name);
    layout->addLayout(form);
    m_apply = addButtons(this, layout);
    connect(m_apply, &QPushButton::clicked, this, [this] { tryApply(); });
    connect(m_name, &QLineEdit::returnPressed, this, [this] { tryApply(); });
    m_name->setFocus();
}

// Trimmed at both ends, so "  Halle 2 " gives "Halle 2" and a text of blanks counts as empty. The
// check and the returned result both use this form.
QString ProjectNameDialog::name() const
{
    return m_name->text().trimmed();
}

void ProjectNameDialog::tryApply()
{
    // A blank name keeps the dialog open.
    if (!name().isEmpty())
        accept();
}

std::optional<ProjectCountry> ProjectStandardDialogs::editProjectStandard(QWidget* context, ProjectCountry current)
{
    // The function handed over reads the choice from the dialog; since a country is set whatever
    // the user picks, it has no empty case.
    return runModalDialog<ProjectStandardDialog, ProjectCountry>(
        new ProjectStandardDialog(current, context),
        [](const ProjectStandardDialog& d) { return std::optional(d.country()); });
}

std::optional<QString> ProjectStandardDialogs::editProjectName(QWidget* context, const QString& current)
{
    // A blank name is turned into nullopt, so callers don't get an empty string as a name.
    return runModalDialog<ProjectNameDialog, QString>(
        new ProjectNameDialog(current, context),
        [](const ProjectNameDialog& d) { return d.name().isEmpty() ? std::nullopt : std::optional(d.name()); });
}
