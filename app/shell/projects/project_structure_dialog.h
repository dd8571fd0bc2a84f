#pragma once

#include "core/domain/project_structure_exchange.h"
#include "core/domain/workspace_records.h"
#include "core/ui/app_export.h"
#include "shell/shell_context.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// One field of a structure form: its label, its hint and the text it starts with.
struct StructureFormField {
    QString label;
    QString hint;
    QString text;
};

// The small forms of the structure dialog: the name prompt and the room, building and level
// forms. The main button closes only when the first `required` fields hold more than blanks; the
// first field has the focus.
class ZARN_APP_EXPORT StructureFormDialog : public QDialog {
    Q_OBJECT
public:
    StructureFormDialog(const QString& title, const QString& icon, int width, const QList<StructureFormField>& fields,
                        const QString& acceptText, int required, QWidget* parent);
    // The fields' texts, trimmed.
    QStringList values() const;

private:
    void tryAccept();

    QList<QLineEdit*> m_fields;
    int m_required;
};

// "Projektstruktur" of one project: its buildings with their levels and rooms, edited in the
// workspace's structure of the project. Every add, edit and delete is saved at once; the dialog
// keeps only the project id and takes the structure from the workspace for each step, so a
// change made meanwhile is not lost.
class ZARN_APP_EXPORT ProjectStructureDialog : public QDialog {
    Q_OBJECT
public:
    ProjectStructureDialog(ShellContext& context, const QString& projectId, QWidget* parent);

    // A name prompt's answer as (code, name): the code before the first "·", the rest as the
    // name; one piece is both.
    static std::pair<QString, QString> splitCodeName(const QString& answer);
    // The question before deleting an entry.
    static QString deleteBuildingText(const BuildingInfo& building);
    static QString deleteLevelText(const LevelInfo& level);
    static QString deleteRoomText(const RoomInfo& room);
    // "code · name" of a building or level, "number · name" of a room.
    static QString label(const QString& first, const QString& second);

    // Redraws the content from the structure (also for an import that changed it).
    void rebuild();

private:
    // The head row of a building card or level row.
    struct ExpandableHead {
        QString icon;
        int iconSize;
        QColor iconColor;
        QString text;
        QString textStyle;
        int bottomMargin;
        int spacing;
    };
    // Adds to `owner` (named, with a column layout) a head with fold arrow, symbol, label and the
    // trailing buttons, and the folding box for the children, which it answers.
    QWidget* addExpandable(QWidget* owner, const QString& id, const ExpandableHead& head,
                           const QList<QWidget*>& trailing);
    QWidget* buildContent();
    QWidget* buildBuildingCard(const BuildingInfo& building, QWidget* parent);
    QWidget* buildLevelRow(const QString& buildingId, const LevelInfo& level, QWidget* parent);
    QWidget* buildRoomRow(const QString& buildingId, const QString& levelId, const RoomInfo& room, QWidget* parent);

    // Asks for a code and name; `done` gets the trimmed answer unless it was cancelled or empty.
    void promptName(const QString& title, const QString& example, const std::function<void(const QString&)>& done);
    // Shows a form; `done` gets the trimmed values once the main button closed it.
    void showForm(const QString& title, const QString& icon, int width, const QList<StructureFormField>& fields,
                  const QString& acceptText, int required, const std::function<void(const QStringList&)>& done);
    // Asks before a deletion; `done` runs on "Löschen".
    void confirmDelete(const QString& title, const QString& text, bool withIcon, const std::function<void()>& done);

    // "CSV exportieren" and "XLSX exportieren": the room list saved where the user says.
    void exportStructure(ProjectStructureExchange::Format format);
    // "CSV / XLSX importieren": the picked file read on a worker, confirmed with its counts and
    // merged; every failure shows in "Import nicht möglich" and changes nothing.
    void importStructure();
    void confirmImport(const QString& path, const ProjectStructureExchange::Import& import);
    void showImportFailure(const QString& text);
    const ProjectInfo* project() const;

    void addBuilding();
    void addLevel(const QString& buildingId);
    void addRoom(const QString& buildingId, const QString& levelId);
    void editBuilding(const QString& buildingId);
    void editLevel(const QString& buildingId, const QString& levelId);
    void editRoom(const QString& buildingId, const QString& levelId, const QString& roomId);
    void deleteBuilding(const QString& buildingId);
    void deleteLevel(const QString& buildingId, const QString& levelId);
    void deleteRoom(const QString& buildingId, const QString& levelId, const QString& roomId);
    // Changes the project's structure in the workspace; when `edit` answers true, the dialog is
    // redrawn and the workspace saved, then `saved` runs.
    void change(const std::function<bool(ProjectStructure&)>& edit, const std::function<void()>& saved = {});

    const ProjectStructure* structure() const;
    const BuildingInfo* building(const QString& buildingId) const;
    const LevelInfo* level(const QString& buildingId, const QString& levelId) const;
    const RoomInfo* room(const QString& buildingId, const QString& levelId, const QString& roomId) const;

    ShellGuard m_context;
    QString m_projectId;
    QScrollArea* m_scroll = nullptr;
    // Entries the user folded; everything else shows expanded.
    QSet<QString> m_collapsed;
};
