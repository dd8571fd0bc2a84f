/*
 * Shows a modal dialog that picks an old and a new revision from one list of labels. Two index
 * members hold the choice; a box writes its own member and calls rebuild(), which sets both boxes
 * and the link button from them. An index is a position in the labels passed in, so the caller can
 * use the result on its own list.
 */
#include "planviewer/revisions/revision_link_dialog.h"

#include "planviewer/controls/modal_dialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Items keep the order of the labels, because the row number is what the dialog hands back.
QComboBox* plans(const QStringList& labels, const char* name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // One line each, cut with an ellipsis instead of widening the dialog.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(24);
    box->view()->setTextElideMode(Qt::ElideRight);
    // Taken by value, since replace() changes the string in place.
    for (QString label : labels)
        box->addItem(label.replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return box;
}

} // namespace

RevisionLinkDialog::RevisionLinkDialog(int newIndex, int oldIndex, const QStringList& labels, QWidget* parent)
    : QDialog(parent), m_newIndex(newIndex), m_oldIndex(oldIndex)
{
    setObjectName(QStringLiteral("revisionLinkDialog"));
    setWindowTitle(QStringLiteral("Revisionen verknüpfen"));
    setModal(true);
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 800;
    // A screen 800 wide gives 736, cut to 620; one 360 wide gives 296, raised to 320.
    setFixedWidth(std::clamp(screenWidth - 64, 320, 620));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_old = plans(labels, "oldRevision", this);
    m_new = plans(labels, "newRevision", this);
    form->addRow(QStringLiteral("Alte Revision"), m_old);
    form->addRow(QStringLiteral("Neue Revision"), m_new);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    m_link = new QPushButton(QStringLiteral("Verknüpfen"), this);
    m_link->setObjectName(QStringLiteral("link"));
    for (QPushButton* b : {cancel, m_link}) {
        // Keeps Enter in the dialog from pressing a button by default.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_link, &QPushButton::clicked, this, [this] {
        if (m_oldIndex != m_newIndex)
            accept();
    });
    // activated comes from the user's choice alone, so setCurrentIndex() in rebuild() does not
    // call back into this handler.
    connect(m_old, &QComboBox::activated, this, [this](int index) {
        m_oldIndex = index;
        rebuild();
    });
    connect(m_new, &QComboBox::activated, this, [this](int index) {
        m_newIndex = index;
        rebuild();
    });
    // Filling the boxes left both on their first row; this moves them to the indexes passed in.
    rebuild();
}

void RevisionLinkDialog::rebuild()
{
    m_old->setCurrentIndex(m_oldIndex);
    m_new->setCurrentIndex(m_newIndex);
    m_link->setEnabled(m_oldIndex != m_newIndex);
}

// The new index comes first in the arguments, but the old one comes first in the returned pair.
std::optional<std::pair<int, int>> showRevisionLinkDialog(QWidget* context, int newIndex, int oldIndex,
                                                          const QStringList& labels)
{
    return runModalDialog<RevisionLinkDialog, std::pair<int, int>>(
        new RevisionLinkDialog(newIndex, oldIndex, labels, context),
        [](const RevisionLinkDialog& d) { return std::optional(std::pair(d.oldIndex(), d.newIndex())); });
}
