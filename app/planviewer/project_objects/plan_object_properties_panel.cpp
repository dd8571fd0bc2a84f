#include "planviewer/project_objects/plan_object_properties_panel.h"

#include "core/plan/plan_labels.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_path.h"
#include "planviewer/controls/plan_card_host.h"
#include "planviewer/controls/plan_property_row.h"
#include "planviewer/controls/properties_style_widget.h"
#include "planviewer/document/plan_viewer_model.h"
#include "planviewer/project_objects/plan_project_object_controller.h"
#include "planviewer/project_objects/project_object_painter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QColor warningFill(0xFFFFF4E5);
const QColor warningBorder(0xFFE0A33A);

// A label and value row; the label column is wide enough for "Verantwortlich".
PlanPropertyRow* propertyRow(const QString& label, const QString& value, QWidget* parent)
{
    return new PlanPropertyRow(label, value, PlanPropertyRow::cardLabelWidth, 0, PlanPropertyRow::gapBelow, parent);
}

QLabel* wrapped(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setFont(zarnFont(11.5));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().text)));
    return label;
}

QLabel* muted(const QString& text, const QString& name, QWidget* parent)
{
    QLabel* label = wrapped(text, name, parent);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    return label;
}

QLabel* heading(const QString& text, const QString& name, QWidget* parent)
{
    QLabel* label = PropertiesStyle::heading(text, parent);
    label->setObjectName(name);
    return label;
}

QWidget* headBar(const PlanProjectObject& object, const QString& displayId, QWidget* parent)
{
    const QColor color = PlanViewerProjectObjectPainter::typeColor(object.type);
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("pv.inspector.object.head"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(PlanObjectProperties::headHeight);
    QColor tint = color;
    tint.setAlphaF(0.1f);
    bar->setStyleSheet(QStringLiteral("QWidget#pv\\.inspector\\.object\\.head { background: %1; border-radius: 6px; }")
                           .arg(tint.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(bar);
    icon->setPixmap(ZarnIcons::pixmap(PlanViewerProjectObjectPainter::symbolName(object.type), 16, color));
    row->addWidget(icon);
    auto* text = new QLabel(displayId + QStringLiteral(" · ") + PlanLabels::objectType(object.type).toUpper(), bar);
    text->setObjectName(QStringLiteral("pv.inspector.object.headTitle"));
    text->setFont(zarnFont(11.5, 800));
    text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    row->addWidget(text, 1);
    return bar;
}

QWidget* staleWarning(QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("pv.inspector.object.staleRevision"));
    box->setStyleSheet(
        QStringLiteral("QFrame#pv\\.inspector\\.object\\.staleRevision { background: %1; border: 1px solid %2;"
                       " border-radius: 6px; } QLabel { background: transparent; border: none; }")
            .arg(warningFill.name(), warningBorder.name()));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    auto* icon = new QLabel(box);
    icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("warning"), 16, warningBorder));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(QStringLiteral("Vorgang gehört zu einer älteren Planrevision."), box);
    text->setWordWrap(true);
    text->setFont(zarnFont(11.5, 600));
    text->setStyleSheet(QStringLiteral("color: #8A5A00;"));
    row->addWidget(text, 1);
    return box;
}

QWidget* commentBox(const ProjectObjectComment& comment, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("pv.inspector.object.comment"));
    box->setStyleSheet(QStringLiteral("QFrame#pv\\.inspector\\.object\\.comment { background: #FFFFFF;"
                                      " border: 1px solid %1; border-radius: 6px; }"
                                      " QLabel { background: transparent; border: none; }")
                           .arg(css(zarn().border)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 6, 8, 6);
    QLabel* text = wrapped(comment.text, QStringLiteral("pv.inspector.object.commentText"), box);
    // The box is white in either theme.
    text->setStyleSheet(QStringLiteral("color: #1F2933;"));
    column->addWidget(text);
    return box;
}

// Newest first: by time, and among equal times the later entry of the list.
template <class T> QList<T> newestFirst(const QList<T>& entries)
{
    QList<T> sorted(entries.rbegin(), entries.rend());
    std::stable_sort(sorted.begin(), sorted.end(), [](const T& a, const T& b) { return a.createdAt > b.createdAt; });
    return sorted;
}

} // namespace

PlanObjectProperties::PlanObjectProperties(PlanCardHost& properties, PlanProjectObjectController& objects,
                                           const PlanProjectObject& object, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pv.inspector.object"));
    setMaximumWidth(cardWidth);
    const PlanViewerModel model = properties.model();
    // The controller lives as long as the viewer.
    const QPointer<PlanViewerEvents> alive(&model.events);
    PlanProjectObjectController* const target = &objects;
    const QString id = object.id;
    const QString displayId = model.document.objectDisplayId(object);
    // The controller's operation on the object as it stands when the button is pressed.
    const auto act = [alive, target, model, id](void (PlanProjectObjectController::*op)(const PlanProjectObject&)) {
        return [alive, target, model, id, op] {
            if (!alive)
                return;
            const std::optional<PlanProjectObject> current = model.selectedProjectObject();
            if (current && current->id == id)
                (target->*op)(*current);
        };
    };
    const auto button = [this](const QString& name, const QString& text, const QString& kind, const QString& icon) {
        QPushButton* made = ZarnForm::button(name, text, kind, icon, this);
        made->setCursor(Qt::PointingHandCursor);
        return made;
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(headBar(object, displayId, this));

    auto* title = new QLabel(object.title, this);
    title->setObjectName(QStringLiteral("pv.inspector.object.title"));
    title->setWordWrap(true);
    title->setFont(zarnFont(13.5, 700));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().text)));
    column->addWidget(title);

    const auto orDash = [](const QString& text) { return text.isEmpty() ? QStringLiteral("—") : text; };
    auto* rows = new QVBoxLayout;
    rows->setSpacing(0);
    rows->addWidget(propertyRow(QStringLiteral("Status"), PlanLabels::objectStatus(object.status), this));
    rows->addWidget(propertyRow(QStringLiteral("Priorität"), PlanLabels::objectPriority(object.priority), this));
    rows->addWidget(propertyRow(QStringLiteral("Verantwortlich"), orDash(object.responsible), this));
    rows->addWidget(propertyRow(QStringLiteral("Gewerk"), orDash(object.trade), this));
    rows->addWidget(propertyRow(QStringLiteral("Revision"), orDash(object.planRevision), this));
    column->addLayout(rows);
    if (objects.isProjectObjectRevisionStale(object))
        column->addWidget(staleWarning(this));

    auto* more = new QVBoxLayout;
    more->setSpacing(0);
    more->addWidget(propertyRow(QStringLiteral("LV-Position"), model.document.lvLabel(object.lvPositionId), this));
    more->addWidget(propertyRow(QStringLiteral("Vorgangs-ID"), displayId, this));
    more->addWidget(propertyRow(QStringLiteral("Fällig"), PlanPropertyRow::date(object.dueDate), this));
    more->addWidget(propertyRow(QStringLiteral("Messung"),
                                object.linkedMeasurementId ? QStringLiteral("Verknüpft") : QStringLiteral("—"), this));
    column->addLayout(more);

    if (!object.description.isEmpty()) {
        column->addWidget(
            heading(QStringLiteral("Beschreibung"), QStringLiteral("pv.inspector.object.descriptionHeading"), this));
        column->addWidget(wrapped(object.description, QStringLiteral("pv.inspector.object.description"), this));
    }
    // The acceptance protocols of the object's mirrored issue.
    if (QWidget* acceptance = properties.acceptanceSection(object.id, this))
        column->addWidget(acceptance);

    QPushButton* edit = button(QStringLiteral("pv.inspector.object.edit"), QStringLiteral("Bearbeiten"),
                               QStringLiteral("outlined"), QStringLiteral("edit"));
    connect(edit, &QPushButton::clicked, this, act(&PlanProjectObjectController::editProjectObject));
    column->addWidget(edit);
    QPushButton* comment = button(QStringLiteral("pv.inspector.object.addComment"), QStringLiteral("Kommentar"),
                                  QStringLiteral("outlined"), QStringLiteral("chat_bubble_outline"));
    connect(comment, &QPushButton::clicked, this, act(&PlanProjectObjectController::addProjectObjectComment));
    column->addWidget(comment);

    auto* attachmentsHead = new QHBoxLayout;
    attachmentsHead->addWidget(heading(QStringLiteral("Anhänge (%1)").arg(object.attachmentPaths.size()),
                                       QStringLiteral("pv.inspector.object.attachmentsHeading"), this),
                               1);
    QPushButton* attach = button(QStringLiteral("pv.inspector.object.attach"), QStringLiteral("Datei"),
                                 QStringLiteral("text"), QStringLiteral("attach_file"));
    connect(attach, &QPushButton::clicked, this, act(&PlanProjectObjectController::addProjectObjectAttachment));
    attachmentsHead->addWidget(attach);
    column->addLayout(attachmentsHead);
    if (object.attachmentPaths.isEmpty())
        column->addWidget(
            muted(QStringLiteral("Keine lokalen Anhänge."), QStringLiteral("pv.inspector.object.noAttachments"), this));
    for (const QString& path : object.attachmentPaths) {
        QLabel* file = wrapped(ZarnPath::fileName(path), QStringLiteral("pv.inspector.object.attachment"), this);
        file->setToolTip(path);
        column->addWidget(file);
    }

    column->addWidget(heading(QStringLiteral("Kommentare (%1)").arg(object.comments.size()),
                              QStringLiteral("pv.inspector.object.commentsHeading"), this));
    if (object.comments.isEmpty())
        column->addWidget(
            muted(QStringLiteral("Noch keine Kommentare."), QStringLiteral("pv.inspector.object.noComments"), this));
    for (const ProjectObjectComment& c : newestFirst(object.comments))
        column->addWidget(commentBox(c, this));

    column->addWidget(heading(QStringLiteral("Historie (%1)").arg(object.history.size()),
                              QStringLiteral("pv.inspector.object.historyHeading"), this));
    if (object.history.isEmpty())
        column->addWidget(muted(QStringLiteral("Noch keine Historieneinträge."),
                                QStringLiteral("pv.inspector.object.noHistory"), this));
    for (const ProjectObjectHistoryEntry& entry : newestFirst(object.history).mid(0, historyShown))
        column->addWidget(muted(entry.action + QStringLiteral(" · ") + entry.details,
                                QStringLiteral("pv.inspector.object.historyEntry"), this));

    QPushButton* cancel = button(QStringLiteral("pv.inspector.object.delete"), QStringLiteral("Stornieren"),
                                 QStringLiteral("text"), QStringLiteral("archive"));
    connect(cancel, &QPushButton::clicked, this, act(&PlanProjectObjectController::deleteProjectObject));
    column->addWidget(cancel, 0, Qt::AlignLeft);
}
