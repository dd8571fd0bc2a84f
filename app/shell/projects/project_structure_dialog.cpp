/*
 * Shows one project's buildings, levels and rooms as a tree of foldable rows and lets the user
 * add, rename, delete, export and import them. An action opens a small window, which returns at
 * once; its answer arrives later in a callback that holds ids, not pointers. Edits from these
 * callbacks run through change(), which alters a copy of the structure, stores it in the
 * workspace, rebuilds the tree from there and asks for a save. The set of collapsed ids lives
 * outside the tree's widgets, so folds survive a rebuild. The shell context is held through a
 * guard and tested before use, since a window can outlive it.
 */
#include "shell/projects/project_structure_dialog.h"

#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/platform/durable_file.h"
#include "core/platform/file_dialog_service.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_task.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/projects/shell_projects.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The entries of a structure by id: const for a const structure, changeable for one's own copy.
template <class Structure> auto findBuilding(Structure& s, const QString& buildingId) -> decltype(&s.buildings[0])
{
    // The pointer leads into the list itself, so it goes stale once entries are added or removed.
    // Look up again after such a change instead of keeping it.
    for (auto& b : s.buildings)
        if (b.id == buildingId)
            return &b;
    // Null means no building has this id; the callers inside an edit turn that into "change
    // nothing".
    return nullptr;
}

// Searches just the levels of the named building, so both ids must fit together: a level id under
// the wrong building gives null. The trailing return type is never evaluated; it only takes the
// element type, and with it the constness, from findBuilding.
template <class Structure>
auto findLevel(Structure& s, const QString& buildingId, const QString& levelId)
    -> decltype(&findBuilding(s, buildingId)->levels[0])
{
    if (auto* b = findBuilding(s, buildingId))
        for (auto& l : b->levels)
            if (l.id == levelId)
                return &l;
    return nullptr;
}

// Goes one step deeper than findLevel, on whose null it relies: a missing building, level or room
// all end in the same null, and the caller can't tell which step failed.
template <class Structure>
auto findRoom(Structure& s, const QString& buildingId, const QString& levelId, const QString& roomId)
    -> decltype(&findLevel(s, buildingId, levelId)->rooms[0])
{
    if (auto* l = findLevel(s, buildingId, levelId))
        for (auto& r : l->rooms)
            if (r.id == roomId)
                return &r;
    return nullptr;
}

// The separator between code and name wherever label() joins them. splitCodeName looks for the
// bare dot without its blanks, so "B·Haus B" and "B · Haus B" are read alike.
const QString dot = QStringLiteral(" · ");

// Joins a kind prefix and a number from the id factory: "room-" and 17 would give "room-17". The
// prefix must be Latin-1 text. It keeps ids made here apart by kind, which matters because
// building and level ids share the one set of collapsed entries.
QString newId(const char* prefix)
{
    return QLatin1String(prefix) + QString::number(ZarnIdFactory::uniqueMicros());
}

// The parent owns the label. Colours are written into the style text when it is built, so a label
// keeps them until it is built anew.
QLabel* styledLabel(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

// Ends with a semicolon so that callers can append further declarations, such as a font size.
QString mutedStyle()
{
    return QStringLiteral("color: %1;").arg(css(zarn().textMuted));
}

// The name becomes the object name and has to be unique within the dialog if the button is to be
// found by it; callers build it from the entry's id.
QToolButton* iconButton(const QString& icon, const QString& tooltip, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(ZarnIcons::icon(icon, 20, zarn().textMuted.toQColor()));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The "⋮" button of an entry with its two items; `edit` and `remove` run when they are chosen.
QToolButton* entryMenu(const QString& tooltip, const QString& editText, const QString& name, QWidget* parent,
                       const std::function<void()>& edit, const std::function<void()>& remove)
{
    QToolButton* button = iconButton(QStringLiteral("more_vert"), tooltip, name, parent);
    // Opens the menu on a plain click. A tool button's default mode would wait for a long press,
    // and a click alone would do nothing here, as clicked has no receiver.
    button->setPopupMode(QToolButton::InstantPopup);
    // Hides the small arrow Qt draws on a button with a menu, leaving just the three dots.
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // The button is made the parent because setMenu does not take ownership; without it the menu
    // would stay behind after each rebuild of the tree.
    auto* menu = new QMenu(button);
    menu->setObjectName(name + QStringLiteral(".popup"));
    QAction* editAction =
        menu->addAction(ZarnIcons::icon(QStringLiteral("edit"), 18, zarn().text.toQColor()), editText);
    // A fixed key on the action, independent of the German text shown to the user.
    editAction->setData(QStringLiteral("edit"));
    QAction* removeAction = menu->addAction(ZarnIcons::icon(QStringLiteral("delete"), 18, zarn().danger.toQColor()),
                                            QStringLiteral("Löschen"));
    removeAction->setData(QStringLiteral("delete"));
    // With the button as context, the connections end when the button is destroyed. The callbacks
    // are stored by copy, so they may hold ids by value but no references to the caller's locals.
    QObject::connect(editAction, &QAction::triggered, button, edit);
    QObject::connect(removeAction, &QAction::triggered, button, remove);
    button->setMenu(menu);
    return button;
}

// The fold arrow of an expandable row.
QToolButton* foldButton(bool expanded, const QString& name, QWidget* parent)
{
    // The same two symbols are set again by the click handler in addExpandable; change them in
    // both places, or the arrow will turn into another symbol on the first click.
    return iconButton(expanded ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"), {}, name, parent);
}

// The head of a dialog: its symbol (if any) and its title.
void addHead(QVBoxLayout* column, QWidget* owner, const QString& icon, int iconSize, int fontSize)
{
    // The title text is read from the owner's window title, so setWindowTitle has to come before
    // this call or the head stays blank.
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    if (!icon.isEmpty()) {
        auto* symbol = new QLabel(owner);
        // Drawn for the owner's pixel ratio so that the symbol stays sharp on scaled screens.
        symbol->setPixmap(ZarnIcons::pixmap(icon, iconSize, zarn().accent.toQColor(), owner->devicePixelRatioF()));
        head->addWidget(symbol);
    }
    head->addWidget(
        styledLabel(owner->windowTitle(),
                    QStringLiteral("color: %1; font-size: %2px; font-weight: 600;").arg(css(zarn().text)).arg(fontSize),
                    owner),
        1);
    column->addLayout(head);
}

// "Abbrechen" and the main button at the end of a dialog, named prefix + ".cancel" / ".accept";
// answers the main button.
QPushButton* addButtons(QVBoxLayout* column, QDialog* owner, const QString& prefix, const QString& acceptText)
{
    // Cancel is connected here, but the main button is left to the caller: the form sends it
    // through its check of required fields, while the import question accepts directly.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), owner);
    cancel->setObjectName(prefix + QStringLiteral(".cancel"));
    cancel->setProperty("zarnKind", QStringLiteral("text"));
    // In a dialog, push buttons are auto-default unless told otherwise, and Enter would then press
    // Cancel while it has the focus. Together with the default flag on the main button, Enter goes
    // to the latter.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    auto* accept = new QPushButton(acceptText, owner);
    accept->setObjectName(prefix + QStringLiteral(".accept"));
    accept->setProperty("zarnKind", QStringLiteral("filled"));
    accept->setDefault(true);
    buttons->addWidget(accept);
    column->addSpacing(4);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, owner, &QDialog::reject);
    return accept;
}

// The question for a building or level that holds nothing beneath it, for example "Soll EG -
// Erdgeschoss wirklich gelöscht werden?".
QString shortQuestion(const QString& code, const QString& name)
{
    return QStringLiteral("Soll ") + code + QStringLiteral(" - ") + name + QStringLiteral(" wirklich gelöscht werden?");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// StructureFormDialog

StructureFormDialog::StructureFormDialog(const QString& title, const QString& icon, int width,
                                         const QList<StructureFormField>& fields, const QString& acceptText,
                                         int required, QWidget* parent)
    : QDialog(parent), m_required(required)
{
    setObjectName(QStringLiteral("structure.form"));
    setWindowTitle(title);
    // The form deletes itself after closing, so its answers must be read while accepted is being
    // handled, as showForm does.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    addHead(column, this, icon, 22, 17);

    // A field's position is its identity: it sets the object name ("structure.field.0" for the
    // first) and the index in values(). Reordering the fields at a call means changing the indexes
    // in its callback too.
    for (int i = 0; i < fields.size(); ++i) {
        const StructureFormField& field = fields.at(i);
        column->addWidget(styledLabel(field.label, mutedStyle() + QStringLiteral(" font-weight: 500;"), this));
        auto* edit = new QLineEdit(field.text, this);
        edit->setObjectName(QStringLiteral("structure.field.") + QString::number(i));
        edit->setPlaceholderText(field.hint);
        column->addWidget(edit);
        m_fields.append(edit);
    }

    QPushButton* accept = addButtons(column, this, QStringLiteral("structure.form"), acceptText);
    connect(accept, &QPushButton::clicked, this, &StructureFormDialog::tryAccept);
    // Only the width is fixed; the height follows from the number of fields.
    setFixedWidth(width);
    if (!m_fields.isEmpty())
        m_fields.first()->setFocus();
}

// Returns one text per field in the order given to the constructor. Since the texts are trimmed, a
// field with nothing but blanks counts as empty in tryAccept.
QStringList StructureFormDialog::values() const
{
    QStringList texts;
    for (const QLineEdit* field : m_fields)
        texts << field->text().trimmed();
    return texts;
}

// Checks the first m_required fields, so required ones must stand in front of optional ones. With
// 2 of 3 required, as for a room, number and name are tested and the usage may be empty. On a gap
// the form just stays open, without a message. The second bound keeps a count larger than the
// number of fields from reading past the end.
void StructureFormDialog::tryAccept()
{
    const QStringList texts = values();
    for (int i = 0; i < m_required && i < texts.size(); ++i)
        if (texts.at(i).isEmpty())
            return;
    accept();
}

// ---------------------------------------------------------------------------------------------
// ProjectStructureDialog

std::pair<QString, QString> ProjectStructureDialog::splitCodeName(const QString& answer)
{
    // Cuts at the first middle dot and keeps later ones in the name. "B · Haus B" gives "B" and
    // "Haus B"; "A · Ost · Nord" gives "A" and "Ost · Nord"; "EG" without a dot gives "EG" for
    // both. The split keeps empty parts, so there is a first piece even for an empty answer.
    const QStringList pieces = answer.split(QChar(0x00B7));
    const QString code = pieces.first().trimmed();
    if (pieces.size() == 1)
        return {code, code};
    // The pieces still carry their own blanks, so joining with the bare dot restores the typed
    // text exactly.
    return {code, pieces.mid(1).join(QChar(0x00B7)).trimmed()};
}

// The wording depends on what would be lost: an empty building gets the short question, one with 3
// levels reads "B - Haus B enthält 3 Geschoss(e)" and so on. Levels are counted, while rooms are
// only mentioned, since they go along with their level.
QString ProjectStructureDialog::deleteBuildingText(const BuildingInfo& building)
{
    if (building.levels.isEmpty())
        return shortQuestion(building.code, building.name);
    return building.code + QStringLiteral(" - ") + building.name + QStringLiteral(" enthält ") +
           QString::number(building.levels.size()) +
           QStringLiteral(" Geschoss(e). Beim Löschen werden auch alle darunterliegenden Räume gelöscht.\n\n"
                          "Wirklich fortfahren?");
}

// Follows the same pattern one step down: no rooms gives the short question, otherwise the number
// of rooms is named.
QString ProjectStructureDialog::deleteLevelText(const LevelInfo& level)
{
    if (level.rooms.isEmpty())
        return shortQuestion(level.code, level.name);
    return level.code + QStringLiteral(" - ") + level.name + QStringLiteral(" enthält ") +
           QString::number(level.rooms.size()) +
           QStringLiteral(" Raum/Räume. Beim Löschen werden diese ebenfalls gelöscht.\n\nWirklich fortfahren?");
}

// A room has nothing beneath it, so there is one wording. It uses the same separator as the tree,
// so the user sees the room written as in its row.
QString ProjectStructureDialog::deleteRoomText(const RoomInfo& room)
{
    return QStringLiteral("Soll der Raum „") + room.number + dot + room.name +
           QStringLiteral("“ wirklich gelöscht werden?\n\nDiese Aktion kann nicht rückgängig gemacht werden.");
}

// The counterpart of splitCodeName: "EG" and "Erdgeschoss" become "EG · Erdgeschoss". An entry
// whose name was taken from its code therefore shows the code twice.
QString ProjectStructureDialog::label(const QString& first, const QString& second)
{
    return first + dot + second;
}

ProjectStructureDialog::ProjectStructureDialog(ShellContext& context, const QString& projectId, QWidget* parent)
    : QDialog(parent), m_context(context), m_projectId(projectId)
{
    setObjectName(QStringLiteral("structure.dialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Stays empty if the workspace does not know the project; the title then begins with the
    // separator.
    QString number;
    if (const ProjectInfo* project = context.workspace().findProject(projectId))
        number = project->number;
    setWindowTitle(number + QStringLiteral(" · Projektstruktur"));
    const QString tree = QStringLiteral("account_tree");
    setWindowIcon(ZarnIcons::icon(tree, 22, zarn().accent.toQColor()));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    addHead(column, this, tree, 24, 18);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("structure.content"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content take the width of the view and grow in height, which goes with the
    // horizontal bar being switched off below.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fixed size keeps the dialog from jumping when a rebuild or a fold changes the height of
    // the tree.
    m_scroll->setFixedSize(760, 560);
    // The child selectors reach the scroll area, its viewport and the content widget, but not the
    // building cards, which lie deeper and bring their own background.
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    column->addWidget(m_scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    auto* addBuildingButton = new QPushButton(QStringLiteral("Haus / Objekt hinzufügen"), this);
    addBuildingButton->setObjectName(QStringLiteral("structure.addBuilding"));
    addBuildingButton->setProperty("zarnKind", QStringLiteral("outlined"));
    addBuildingButton->setIcon(ZarnIcons::icon(QStringLiteral("add"), 18, zarn().accent.toQColor()));
    // This and the other buttons of the row give up auto-default, so pressing Enter in the dialog
    // does not start an export or close it by surprise.
    addBuildingButton->setAutoDefault(false);
    actions->addWidget(addBuildingButton);
    // Adds a text button to the row and hands it back for connecting. It captures the row by
    // reference and is called just within this constructor; the order of the calls is the order on
    // screen.
    const auto action = [&](const QString& text, const QString& icon, const QString& name) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setProperty("zarnKind", QStringLiteral("text"));
        button->setIcon(ZarnIcons::icon(icon, 18, zarn().accent.toQColor()));
        button->setAutoDefault(false);
        actions->addWidget(button);
        return button;
    };
    using Format = ProjectStructureExchange::Format;
    connect(
        action(QStringLiteral("CSV exportieren"), QStringLiteral("download"), QStringLiteral("structure.exportCsv")),
        &QPushButton::clicked, this, [this] { exportStructure(Format::csv); });
    connect(action(QStringLiteral("XLSX exportieren"), QStringLiteral("table_view"),
                   QStringLiteral("structure.exportXlsx")),
            &QPushButton::clicked, this, [this] { exportStructure(Format::xlsx); });
    connect(action(QStringLiteral("CSV / XLSX importieren"), QStringLiteral("upload_file"),
                   QStringLiteral("structure.import")),
            &QPushButton::clicked, this, &ProjectStructureDialog::importStructure);
    actions->addStretch();
    auto* done = new QPushButton(QStringLiteral("Fertig"), this);
    done->setObjectName(QStringLiteral("structure.done"));
    done->setProperty("zarnKind", QStringLiteral("filled"));
    done->setAutoDefault(false);
    actions->addWidget(done);
    column->addLayout(actions);

    connect(addBuildingButton, &QPushButton::clicked, this, &ProjectStructureDialog::addBuilding);
    // Edits have already asked for a save in change(). This one also covers a visit without edits,
    // where showProjectStructureDialog may have set an empty structure and made no save call of
    // its own. The dialog closes even if the shell context is gone.
    connect(done, &QPushButton::clicked, this, [this] {
        if (m_context)
            m_context->workspace().save();
        accept();
    });
    // Comes last because it needs the scroll area and the stored project id.
    rebuild();
}

// Asks the workspace anew at each call and gives null if the shell context is gone or the project
// has no structure. Use the result at once: a later setStructure may replace what it points to.
const ProjectStructure* ProjectStructureDialog::structure() const
{
    return m_context ? m_context->workspace().findStructure(m_projectId) : nullptr;
}

// The structure is const here, so the lookup yields a const entry. This is for reading, such as
// filling a form; writing goes through change() and its own copy.
const BuildingInfo* ProjectStructureDialog::building(const QString& buildingId) const
{
    const ProjectStructure* s = structure();
    return s ? findBuilding(*s, buildingId) : nullptr;
}

const LevelInfo* ProjectStructureDialog::level(const QString& buildingId, const QString& levelId) const
{
    const ProjectStructure* s = structure();
    return s ? findLevel(*s, buildingId, levelId) : nullptr;
}

// Like building() and level(), null covers a vanished context as well as an id that is no longer
// there, so callers need one test.
const RoomInfo* ProjectStructureDialog::room(const QString& buildingId, const QString& levelId,
                                             const QString& roomId) const
{
    const ProjectStructure* s = structure();
    return s ? findRoom(*s, buildingId, levelId, roomId) : nullptr;
}

// Taking the widget out first matters: setWidget would otherwise delete the old tree immediately,
// perhaps in the middle of a click on one of its buttons. deleteLater puts that off until control
// is back in the event loop. On the first call there is no old widget.
void ProjectStructureDialog::rebuild()
{
    // The old content may hold the button whose action led here.
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(buildContent());
}

QWidget* ProjectStructureDialog::buildContent()
{
    // Has no parent yet; rebuild passes it to the scroll area, which then owns it and everything
    // inside it.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(10);
    const ProjectStructure* s = structure();
    // A missing structure and one without buildings look the same to the user: a hint, centred by
    // a stretch above and below.
    if (!s || s->buildings.isEmpty()) {
        column->addStretch();
        auto* icon = new QLabel(content);
        icon->setPixmap(
            ZarnIcons::pixmap(QStringLiteral("account_tree"), 56, zarn().textMuted.toQColor(), devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        QLabel* title = styledLabel(QStringLiteral("Noch keine Projektstruktur angelegt."),
                                    QStringLiteral("color: %1; font-weight: 700;").arg(css(zarn().text)), content);
        title->setObjectName(QStringLiteral("structure.empty"));
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        QLabel* hint = styledLabel(QStringLiteral("Lege zuerst ein Haus / Objekt an."), mutedStyle(), content);
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
        column->addStretch();
        return content;
    }
    for (const BuildingInfo& b : s->buildings)
        column->addWidget(buildBuildingCard(b, content));
    // Takes up the spare height so that a few cards stay at the top instead of being spread over
    // the view.
    column->addStretch();
    return content;
}

// Adds a head row and an indented child area to the owner and returns the child area for the
// caller to fill through its layout. The owner must already have a vertical layout and its object
// name: the layout is used without a null test, and the names of the arrow and title are derived
// from the owner's name.
QWidget* ProjectStructureDialog::addExpandable(QWidget* owner, const QString& id, const ExpandableHead& head,
                                               const QList<QWidget*>& trailing)
{
    const QString name = owner->objectName();
    auto* column = qobject_cast<QVBoxLayout*>(owner->layout());
    // The set lists what is closed, so an entry it has never seen, such as one just added, starts
    // open.
    const bool expanded = !m_collapsed.contains(id);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    QToolButton* fold = foldButton(expanded, name + QStringLiteral(".fold"), owner);
    row->addWidget(fold);
    auto* symbol = new QLabel(owner);
    symbol->setPixmap(ZarnIcons::pixmap(head.icon, head.iconSize, head.iconColor, owner->devicePixelRatioF()));
    row->addWidget(symbol);
    QLabel* title = styledLabel(head.text, head.textStyle, owner);
    title->setObjectName(name + QStringLiteral(".label"));
    row->addWidget(title, 1);
    for (QWidget* widget : trailing)
        row->addWidget(widget);
    column->addLayout(row);

    auto* children = new QWidget(owner);
    auto* childColumn = new QVBoxLayout(children);
    // Each depth indents by 28 pixels. Room rows sit inside two such areas, so they start 56
    // pixels further in than the building's own head, before their own margin.
    childColumn->setContentsMargins(28, 0, 0, head.bottomMargin);
    childColumn->setSpacing(head.spacing);
    children->setVisible(expanded);
    column->addWidget(children);
    // Folding switches the existing widgets without a rebuild and records the state for the next
    // one. The arrow and the child area have the same owner, so the captured pointers live as long
    // as the button that fires.
    connect(fold, &QToolButton::clicked, this, [this, id, fold, children] {
        // isHidden tells whether this area itself was hidden; isVisible would also be false when a
        // parent is not on screen.
        const bool open = children->isHidden();
        children->setVisible(open);
        fold->setIcon(ZarnIcons::icon(open ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"), 20,
                                      zarn().textMuted.toQColor()));
        if (open)
            m_collapsed.remove(id);
        else
            m_collapsed.insert(id);
    });
    return children;
}

QWidget* ProjectStructureDialog::buildBuildingCard(const BuildingInfo& b, QWidget* parent)
{
    // Copied because the entry belongs to the stored structure, which an edit replaces; the
    // callbacks below run later and must not refer to it.
    const QString id = b.id;
    const QString name = QStringLiteral("structure.building.") + id;
    auto* card = new QFrame(parent);
    card->setObjectName(name);
    // Object names hold dots, which a style sheet's id selector cannot name.
    card->setProperty("structureCard", true);
    // The property limits the frame to the card. A bare QFrame selector would also match the
    // labels inside it, since QLabel is a QFrame, and would draw a box around each of them.
    card->setStyleSheet(
        QStringLiteral("QFrame[structureCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(css(zarn().surfaceAlt), css(zarn().border)));
    // Must exist before addExpandable, which puts the head and child area into this layout.
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 8, 10, 10);
    column->setSpacing(4);

    QToolButton* add = iconButton(QStringLiteral("add"), QStringLiteral("Geschoss hinzufügen"),
                                  name + QStringLiteral(".addLevel"), card);
    connect(add, &QToolButton::clicked, this, [this, id] { addLevel(id); });
    QToolButton* menu = entryMenu(
        QStringLiteral("Haus / Objekt verwalten"), QStringLiteral("Bearbeiten / Umbenennen"),
        name + QStringLiteral(".menu"), card, [this, id] { editBuilding(id); }, [this, id] { deleteBuilding(id); });
    const ExpandableHead head{QStringLiteral("apartment"),
                              20,
                              zarn().accent.toQColor(),
                              label(b.code, b.name),
                              QStringLiteral("color: %1; font-weight: 700; font-size: 15px;").arg(css(zarn().text)),
                              0,
                              2};
    // The add and menu buttons go at the right end of the head, so they stay reachable while the
    // card is folded. The levels follow in the order in which the structure stores them.
    QWidget* levels = addExpandable(card, id, head, {add, menu});
    for (const LevelInfo& l : b.levels)
        levels->layout()->addWidget(buildLevelRow(id, l, levels));
    return card;
}

QWidget* ProjectStructureDialog::buildLevelRow(const QString& buildingId, const LevelInfo& l, QWidget* parent)
{
    // The callbacks need this id together with the building's, because findLevel searches within
    // one building only.
    const QString id = l.id;
    const QString name = QStringLiteral("structure.level.") + id;
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QToolButton* menu = entryMenu(
        QStringLiteral("Geschoss verwalten"), QStringLiteral("Bearbeiten / Umbenennen"), name + QStringLiteral(".menu"),
        box, [this, buildingId, id] { editLevel(buildingId, id); },
        [this, buildingId, id] { deleteLevel(buildingId, id); });
    const ExpandableHead head{QStringLiteral("layers"),
                              18,
                              zarn().textMuted.toQColor(),
                              label(l.code, l.name),
                              QStringLiteral("color: %1; font-weight: 600;").arg(css(zarn().text)),
                              4,
                              0};
    QWidget* rooms = addExpandable(box, id, head, {menu});
    for (const RoomInfo& r : l.rooms)
        rooms->layout()->addWidget(buildRoomRow(buildingId, id, r, rooms));
    // Sits inside the child area behind the last room, so it is hidden while the level is folded,
    // unlike the building's button for adding a level.
    auto* add = new QPushButton(QStringLiteral("Raum hinzufügen"), rooms);
    add->setObjectName(name + QStringLiteral(".addRoom"));
    add->setProperty("zarnKind", QStringLiteral("text"));
    add->setIcon(ZarnIcons::icon(QStringLiteral("add"), 18, zarn().accent.toQColor()));
    add->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; text-align: left;").arg(css(zarn().accent)));
    add->setCursor(Qt::PointingHandCursor);
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, [this, buildingId, id] { addRoom(buildingId, id); });
    // The cast is needed because the plain QLayout interface takes no alignment. Aligned left, the
    // button keeps its own width instead of filling the row.
    qobject_cast<QVBoxLayout*>(rooms->layout())->addWidget(add, 0, Qt::AlignLeft);
    return box;
}

QWidget* ProjectStructureDialog::buildRoomRow(const QString& buildingId, const QString& levelId, const RoomInfo& r,
                                              QWidget* parent)
{
    // A room row has no fold state, so this id serves just the object names and the menu; the
    // callbacks pass all three ids of the path.
    const QString id = r.id;
    const QString name = QStringLiteral("structure.room.") + id;
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 0, 2);
    line->setSpacing(8);
    auto* symbol = new QLabel(row);
    symbol->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("meeting_room"), 18, zarn().textMuted.toQColor(), row->devicePixelRatioF()));
    // Keeps the symbol beside the number and name when a second line with the usage makes the row
    // taller.
    line->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    QLabel* title = styledLabel(label(r.number, r.name), QStringLiteral("color: %1;").arg(css(zarn().text)), row);
    title->setObjectName(name + QStringLiteral(".label"));
    texts->addWidget(title);
    // An empty usage adds no label, so the row stays one line high.
    if (!r.usage.isEmpty())
        texts->addWidget(styledLabel(r.usage, mutedStyle() + QStringLiteral(" font-size: 12px;"), row));
    line->addLayout(texts, 1);
    line->addWidget(entryMenu(
        QStringLiteral("Raum verwalten"), QStringLiteral("Bearbeiten"), name + QStringLiteral(".menu"), row,
        [this, buildingId, levelId, id] { editRoom(buildingId, levelId, id); },
        [this, buildingId, levelId, id] { deleteRoom(buildingId, levelId, id); }));
    return row;
}

// Opens the form without blocking: code after the call runs before the user has answered. `done`
// runs only on acceptance, with one trimmed text per field; cancelling calls nothing.
void ProjectStructureDialog::showForm(const QString& title, const QString& icon, int width,
                                      const QList<StructureFormField>& fields, const QString& acceptText, int required,
                                      const std::function<void(const QStringList&)>& done)
{
    auto* form = new StructureFormDialog(title, icon, width, fields, acceptText, required, this);
    // The texts are read while the accepted signal is handled, before the form deletes itself.
    // With this dialog as context, nothing runs once it is gone.
    connect(form, &QDialog::accepted, this, [form, done] { done(form->values()); });
    form->open();
}

// Asks for one line in the form "code · name"; the example is shown as the label above the field.
// Zero required fields means that the main button closes the form even when it is empty, and the
// test below then drops the answer.
void ProjectStructureDialog::promptName(const QString& title, const QString& example,
                                        const std::function<void(const QString&)>& done)
{
    showForm(title, {}, 400, {{example, {}, {}}}, QStringLiteral("Anlegen"), 0, [done](const QStringList& values) {
        if (!values.value(0).isEmpty())
            done(values.value(0));
    });
}

// Asks before a deletion and does not wait for the answer. The text is finished when the box
// opens, so its counts are those of that moment, while `done` works on the structure as it is when
// the button is pressed.
void ProjectStructureDialog::confirmDelete(const QString& title, const QString& text, bool withIcon,
                                           const std::function<void()>& done)
{
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("structure.confirm"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title);
    box->setText(text);
    if (withIcon)
        box->setIconPixmap(
            ZarnIcons::pixmap(QStringLiteral("delete"), 32, zarn().danger.toQColor(), devicePixelRatioF()));
    box->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("structure.confirm.cancel"));
    QPushButton* remove = box->addButton(QStringLiteral("Löschen"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("structure.confirm.delete"));
    // Tied to this one button, so Cancel and Escape change nothing. The reject role above is what
    // lets Escape work as Cancel.
    connect(remove, &QPushButton::clicked, this, done);
    box->open();
}

// Null if the shell context is gone or the project is no longer in the workspace.
const ProjectInfo* ProjectStructureDialog::project() const
{
    return m_context ? m_context->workspace().findProject(m_projectId) : nullptr;
}

void ProjectStructureDialog::exportStructure(ProjectStructureExchange::Format format)
{
    const ProjectInfo* found = project();
    // A project found here also proves that the context is there, so it is used below without
    // another test.
    if (!found)
        return;
    const bool xlsx = format == ProjectStructureExchange::Format::xlsx;
    // The copy is turned into bytes before the user picks a file. The export thus holds the
    // structure as it was at the click, and the writing below needs nothing more from the
    // workspace.
    const ProjectStructure s = m_context->workspace().structureFor(m_projectId);
    const QByteArray bytes =
        xlsx ? ProjectStructureExchange::xlsxBytes(*found, s) : ProjectStructureExchange::csvBytes(*found, s);
    FileDialogRequest request;
    request.title = xlsx ? QStringLiteral("ZARNOVA Projektstruktur als XLSX exportieren")
                         : QStringLiteral("ZARNOVA Projektstruktur exportieren");
    request.fileName = ProjectStructureExchange::suggestedFileName(*found, format);
    request.allowedExtensions = {xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv")};
    request.parent = this;
    // Held locally because this dialog may be closed while the file dialog is open. After that
    // call the code uses only locals and no members.
    const ShellGuard state = m_context;
    const std::optional<QString> chosen = FileDialogService::instance()->saveFile(request);
    // No choice or an empty path means cancelled, so there is no message. The shell must still be
    // shown, since it carries the result line.
    if (!chosen || chosen->isEmpty() || !state || !state->shown())
        return;
    // Unlike a silent log line, a failed write says so where the success would have.
    QString error;
    if (!ZarnPlatform::writeFileAtomically(*chosen, bytes, &error)) {
        state->showSnack(QStringLiteral("Export fehlgeschlagen: ") + error);
        return;
    }
    state->showSnack(
        (xlsx ? QStringLiteral("XLSX-Export gespeichert: ") : QStringLiteral("Excel-Export gespeichert: ")) +
        QDir::toNativeSeparators(*chosen));
}

void ProjectStructureDialog::importStructure()
{
    FileDialogRequest request;
    request.title = QStringLiteral("ZARNOVA Projektstruktur importieren");
    request.allowedExtensions = {QStringLiteral("csv"), QStringLiteral("xlsx")};
    request.parent = this;
    const std::optional<QString> chosen = FileDialogService::instance()->pickFile(request);
    if (!chosen || chosen->isEmpty() || !m_context)
        return;
    const QString path = *chosen;
    // Reading may finish after the dialog is closed, so the callbacks reach it through this
    // pointer, which turns null on deletion.
    const QPointer<ProjectStructureDialog> guard(this);
    // The reading step captures just the path and touches neither the dialog nor the workspace.
    // Success leads to a question first, not to a change of the structure; an exception leads to
    // the failure box.
    ZarnTask::run(
        this, [path] { return ProjectStructureExchange::readFile(path); },
        [guard, path](const ProjectStructureExchange::Import& import) {
            // Three things must still hold in this order: the dialog exists, its context exists,
            // and the shell is shown. Otherwise the result is dropped without a message.
            if (guard && guard->m_context && guard->m_context->shown())
                guard->confirmImport(path, import);
        },
        [guard](std::exception_ptr error) {
            if (guard && guard->m_context && guard->m_context->shown())
                guard->showImportFailure(ZarnFailure::message(error));
        });
}

// Shows the file name, the counts and the format before anything is merged; cancelling leaves the
// structure as it was.
void ProjectStructureDialog::confirmImport(const QString& path, const ProjectStructureExchange::Import& import)
{
    auto* box = new QDialog(this);
    box->setObjectName(QStringLiteral("structure.importConfirm"));
    box->setWindowTitle(QStringLiteral("Projektstruktur importieren"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setFixedWidth(520);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    addHead(column, box, QStringLiteral("upload"), 22, 17);
    column->addWidget(styledLabel(QFileInfo(path).fileName(),
                                  QStringLiteral("color: %1; font-weight: 700;").arg(css(zarn().text)), box));
    QLabel* counts = styledLabel(ProjectStructureExchange::countsText(import.counts),
                                 QStringLiteral("color: %1;").arg(css(zarn().text)), box);
    counts->setObjectName(QStringLiteral("structure.importCounts"));
    column->addWidget(counts);
    QLabel* note = styledLabel(ProjectStructureExchange::formatText(import.format), mutedStyle(), box);
    // Wraps the text within the fixed width of 520 instead of cutting it off.
    note->setWordWrap(true);
    column->addWidget(note);
    QPushButton* accept =
        addButtons(column, box, QStringLiteral("structure.importConfirm"), QStringLiteral("Importieren"));
    connect(accept, &QPushButton::clicked, box, &QDialog::accept);
    // The import is captured by copy, because the parameter is a reference that need not outlive
    // this call, while the user may take any time to answer.
    connect(box, &QDialog::accepted, this, [this, import] {
        const ShellGuard state = m_context;
        const QString snack = ProjectStructureExchange::importedText(import.format);
        // The rows are merged into the structure as it is at acceptance, so edits made since the
        // file was read are kept as input to the merge.
        change(
            [&](ProjectStructure& s) {
                ProjectStructureExchange::merge(s, import.rows);
                return true;
            },
            [state, snack] {
                if (state && state->shown())
                    state->showSnack(snack);
            });
    });
    box->open();
}

// Opens a box of its own and returns at once. Nothing was merged at this point, so there is
// nothing to undo.
void ProjectStructureDialog::showImportFailure(const QString& text)
{
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("structure.importFailure"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Critical);
    box->setWindowTitle(QStringLiteral("Import nicht möglich"));
    box->setText(QStringLiteral("Die Projektstruktur konnte nicht importiert werden.\n\n") + text);
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole)
        ->setObjectName(QStringLiteral("structure.importFailure.ok"));
    box->open();
}

// The one way edits reach the workspace. `edit` runs at once, so its lambda may capture locals by
// reference; `saved` is handed on to save() and must hold what it needs by value. When `edit`
// returns false the copy is thrown away: nothing is stored, redrawn or saved.
void ProjectStructureDialog::change(const std::function<bool(ProjectStructure&)>& edit,
                                    const std::function<void()>& saved)
{
    if (!m_context)
        return;
    // Works on a copy, so the stored structure is never seen half changed.
    ProjectStructure s = m_context->workspace().structureFor(m_projectId);
    if (!edit(s))
        return;
    // Has to come before the rebuild, which reads the structure back from the workspace and would
    // otherwise draw the old state. The save comes last, so the tree shows the edit without
    // depending on its result.
    m_context->workspace().setStructure(s);
    rebuild();
    m_context->workspace().save(saved);
}

// The answer "B · Haus B" becomes a building with code "B" and name "Haus B" at the end of the
// list. Codes are not compared with existing ones: entries are told apart by id alone, so two may
// carry the same code.
void ProjectStructureDialog::addBuilding()
{
    promptName(QStringLiteral("Haus / Objekt hinzufügen"), QStringLiteral("z. B. B · Haus B"),
               [this](const QString& answer) {
                   change([&](ProjectStructure& s) {
                       const auto [code, name] = splitCodeName(answer);
                       s.buildings.append(BuildingInfo(newId("building-"), code, name));
                       return true;
                   });
               });
}

void ProjectStructureDialog::addLevel(const QString& buildingId)
{
    promptName(QStringLiteral("Geschoss hinzufügen"), QStringLiteral("z. B. EG · Erdgeschoss"),
               [this, buildingId](const QString& answer) {
                   change([&](ProjectStructure& s) {
                       // Looked up in the copy and only now, since the building may have been
                       // removed while the prompt was open. In that case the answer is dropped.
                       BuildingInfo* b = findBuilding(s, buildingId);
                       if (!b)
                           return false;
                       const auto [code, name] = splitCodeName(answer);
                       b->levels.append(LevelInfo(newId("level-"), code, name));
                       return true;
                   });
               });
}

// The first two fields are required and the usage is optional. Unlike buildings and levels, a room
// gets number and name from separate fields, so a middle dot in either is kept as typed.
void ProjectStructureDialog::addRoom(const QString& buildingId, const QString& levelId)
{
    showForm(QStringLiteral("Raum hinzufügen"), QStringLiteral("meeting_room"), 480,
             {{QStringLiteral("Raumnummer *"), QStringLiteral("z. B. B-2.14"), {}},
              {QStringLiteral("Raumname *"), QStringLiteral("z. B. Klassenzimmer"), {}},
              {QStringLiteral("Nutzung"), QStringLiteral("optional"), {}}},
             QStringLiteral("Anlegen"), 2, [this, buildingId, levelId](const QStringList& values) {
                 change([&](ProjectStructure& s) {
                     LevelInfo* l = findLevel(s, buildingId, levelId);
                     if (!l)
                         return false;
                     RoomInfo r;
                     r.id = newId("room-");
                     // The indexes follow the order of the fields above: 0 number, 1 name, 2
                     // usage.
                     r.number = values.value(0);
                     r.name = values.value(1);
                     r.usage = values.value(2);
                     l->rooms.append(r);
                     return true;
                 });
             });
}

// Fills the form from the stored entry, but the callback captures just the id and finds the entry
// again in the copy. The pointer found here could be stale by the time the user saves.
void ProjectStructureDialog::editBuilding(const QString& buildingId)
{
    const BuildingInfo* b = building(buildingId);
    if (!b)
        return;
    showForm(QStringLiteral("Haus / Objekt bearbeiten"), {}, 460,
             {{QStringLiteral("Bezeichnung / Kürzel *"), {}, b->code}, {QStringLiteral("Name *"), {}, b->name}},
             QStringLiteral("Speichern"), 2, [this, buildingId](const QStringList& values) {
                 change([&](ProjectStructure& s) {
                     BuildingInfo* target = findBuilding(s, buildingId);
                     if (!target)
                         return false;
                     // Changes the two texts in place; the id stays, and with it the fold state,
                     // the position in the list and the levels beneath.
                     target->code = values.value(0);
                     target->name = values.value(1);
                     return true;
                 });
             });
}

// Does for a level what editBuilding does for a building. Both ids are captured, as the level can
// be found only through its building.
void ProjectStructureDialog::editLevel(const QString& buildingId, const QString& levelId)
{
    const LevelInfo* l = level(buildingId, levelId);
    if (!l)
        return;
    showForm(QStringLiteral("Geschoss bearbeiten"), {}, 460,
             {{QStringLiteral("Geschoss / Kürzel *"), {}, l->code}, {QStringLiteral("Geschossname *"), {}, l->name}},
             QStringLiteral("Speichern"), 2, [this, buildingId, levelId](const QStringList& values) {
                 change([&](ProjectStructure& s) {
                     LevelInfo* target = findLevel(s, buildingId, levelId);
                     if (!target)
                         return false;
                     target->code = values.value(0);
                     target->name = values.value(1);
                     return true;
                 });
             });
}

// The usage may be cleared here, since it lies behind the two required fields; its line then
// vanishes from the row on the rebuild.
void ProjectStructureDialog::editRoom(const QString& buildingId, const QString& levelId, const QString& roomId)
{
    const RoomInfo* r = room(buildingId, levelId, roomId);
    if (!r)
        return;
    showForm(QStringLiteral("Raum bearbeiten"), QStringLiteral("edit"), 480,
             {{QStringLiteral("Raumnummer *"), {}, r->number},
              {QStringLiteral("Raumname *"), {}, r->name},
              {QStringLiteral("Nutzung"), {}, r->usage}},
             QStringLiteral("Speichern"), 2, [this, buildingId, levelId, roomId](const QStringList& values) {
                 change([&](ProjectStructure& s) {
                     RoomInfo* target = findRoom(s, buildingId, levelId, roomId);
                     if (!target)
                         return false;
                     target->number = values.value(0);
                     target->name = values.value(1);
                     target->usage = values.value(2);
                     return true;
                 });
             });
}

// Levels and rooms are nested inside the building's record, so removing that one entry removes
// them too.
void ProjectStructureDialog::deleteBuilding(const QString& buildingId)
{
    const BuildingInfo* b = building(buildingId);
    if (!b)
        return;
    confirmDelete(QStringLiteral("Haus / Objekt löschen?"), deleteBuildingText(*b), false, [this, buildingId] {
        change([&](ProjectStructure& s) {
            // If the id is already gone, nothing is removed and the unchanged structure is stored
            // again, which leaves its content the same.
            s.buildings.removeIf([&](const BuildingInfo& entry) { return entry.id == buildingId; });
            return true;
        });
    });
}

// Needs the building in the copy to reach its list of levels; if that is gone, so is the level,
// and the edit is called off.
void ProjectStructureDialog::deleteLevel(const QString& buildingId, const QString& levelId)
{
    const LevelInfo* l = level(buildingId, levelId);
    if (!l)
        return;
    confirmDelete(QStringLiteral("Geschoss löschen?"), deleteLevelText(*l), false, [this, buildingId, levelId] {
        change([&](ProjectStructure& s) {
            BuildingInfo* b = findBuilding(s, buildingId);
            if (!b)
                return false;
            b->levels.removeIf([&](const LevelInfo& entry) { return entry.id == levelId; });
            return true;
        });
    });
}

// The only deletion whose question carries the delete symbol. The surrounding level stays, even
// when its last room goes.
void ProjectStructureDialog::deleteRoom(const QString& buildingId, const QString& levelId, const QString& roomId)
{
    const RoomInfo* r = room(buildingId, levelId, roomId);
    if (!r)
        return;
    confirmDelete(QStringLiteral("Raum löschen?"), deleteRoomText(*r), true, [this, buildingId, levelId, roomId] {
        change([&](ProjectStructure& s) {
            LevelInfo* l = findLevel(s, buildingId, levelId);
            if (!l)
                return false;
            l->rooms.removeIf([&](const RoomInfo& entry) { return entry.id == roomId; });
            return true;
        });
    });
}

// ---------------------------------------------------------------------------------------------
// ShellProjects

void ShellProjects::showProjectStructureDialog(ShellContext& context, const QString& projectId, QWidget* parent)
{
    // An unknown project id opens nothing. The check comes before the structure is set, so no
    // structure is stored for a project that does not exist.
    ZarnWorkspace& workspace = context.workspace();
    if (!workspace.findProject(projectId))
        return;
    // The dialog edits the stored structure: a project without one gets an empty one now.
    if (!workspace.findStructure(projectId))
        workspace.setStructure(ProjectStructure(projectId));
    // Takes the top-level window of the given widget, so the dialog is modal to the whole window;
    // without a parent the shell names one.
    QWidget* owner = parent ? parent->window() : context.dialogParent();
    // Not deleted here: the dialog is set to delete itself on closing, and open() returns while it
    // is still on screen.
    auto* dialog = new ProjectStructureDialog(context, projectId, owner);
    dialog->open();
}
