#pragma once

#include "core/data/site_records/project_start_repository.h"
#include "core/ui/app_export.h"
#include "shell/services/project_start_cards.h"

#include <QList>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

// Where the project start card reads its checklist and keeps its folding per project.
class ZARN_APP_EXPORT ProjectStartSource {
public:
    struct Loaded {
        bool hidden = false;
        ProjectStartStatus status;
    };
    using Done = std::function<void(const Loaded&)>;
    using Failed = std::function<void(std::exception_ptr)>;

    virtual ~ProjectStartSource() = default;
    // The folded flag and the checklist; the answer comes on the UI thread while `receiver` lives.
    virtual void load(QObject* receiver, const QString& projectId, bool companyDone, bool projectDone, Done done,
                      Failed failed) = 0;
    // Stores the folding; a failure is logged and changes nothing on screen.
    virtual void storeHidden(QObject* receiver, const QString& projectId, bool hidden) = 0;

    // ProjectStartRepository over the process's database, on the database worker.
    static std::shared_ptr<ProjectStartSource> database();
};

// The tiles of the expanded card: ⌊w / 230⌋ columns (1 to 4) of equal width, 8 px apart, in
// step order.
class ZARN_APP_EXPORT ProjectStartGrid : public QWidget {
public:
    static constexpr int columnWidth = 230;
    static constexpr int spacing = 8;
    static constexpr int tileHeight = 74;

    explicit ProjectStartGrid(QList<QWidget*> tiles, QWidget* parent = nullptr);

    static int columnsFor(int width);
    static int tileWidthFor(int width);
    int columns() const { return columnsFor(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QWidget*> m_tiles;
};

// The checklist of a project's seven first steps on the Today page: expanded with its tiles, or
// folded to one line, per project; nothing (and no gap) before the first load, after a failed
// one and while all steps are done. Only the load started last may change it.
class ZARN_APP_EXPORT ProjectStartCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int stepCount = 7;
    static constexpr int gap = 12;

    // A null source: the database's.
    explicit ProjectStartCard(ProjectStartCardInputs inputs, std::shared_ptr<ProjectStartSource> source = {},
                              QWidget* parent = nullptr);

    // The inputs of a new build; loads again when the project, a done flag or the refresh key
    // changed.
    void setInputs(ProjectStartCardInputs inputs);

    const std::optional<ProjectStartStatus>& status() const { return m_status; }
    bool folded() const { return m_folded; }
    int loadGeneration() const { return m_loadGeneration; }

    // "<label> · 3 von 7 Schritten erledigt"
    static QString progressLine(const QString& projectLabel, const ProjectStartStatus& status);
    // "Projektstart: 3 von 7 erledigt · nächster Schritt: Maßstab festlegen"
    static QString collapsedText(const ProjectStartStatus& status);
    // What a tile shows below its label: the detail of a done step ("Erledigt" without one), else
    // the step's hint.
    static QString tileText(ProjectStartStep step, const ProjectStartStatus& status);

signals:
    // A load has been applied (or its failure has emptied the card).
    void settled();

private:
    void load();
    void setFolded(bool folded);
    void build();
    QWidget* expanded(const ProjectStartStatus& status);
    QWidget* collapsed(const ProjectStartStatus& status);
    QWidget* stepTile(int number, ProjectStartStep step, const ProjectStartStatus& status, bool next);
    void choose(ProjectStartStep step);

    ProjectStartCardInputs m_inputs;
    std::shared_ptr<ProjectStartSource> m_source;
    std::optional<ProjectStartStatus> m_status;
    bool m_folded = false;
    int m_loadGeneration = 0;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_form = nullptr;
};
