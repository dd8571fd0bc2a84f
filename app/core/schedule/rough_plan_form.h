#pragma once

#include "core/domain/company_directory.h"
#include "core/schedule/rough_schedule.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// One line of the rough plan dialog's preview: a phase and the labels of its trades.
struct RoughPreviewLine {
    QString phase;
    QString labels; // sorted by character codes, joined by " · "

    bool operator==(const RoughPreviewLine&) const = default;
};

// The rough plan dialog's working values and rules, without widgets: the trades and buildings it
// offers, the start, the takt text and the building choice; the preview built anew from them.
class RoughPlanForm {
public:
    // The directory's contractors with a trade, in the repository's order, then the plan trades.
    RoughPlanForm(const QList<ProjectCompany>& participants, const RoughPlanSource& source, const QDate& today,
                  bool planExists);

    // The next Monday, or today on a Monday, moved to a workday.
    static QDate initialStart(const QDate& today);
    // A contractor's trade as a rough trade: its code, else a code read from the front of its name
    // ("211 - Baumeister"); none for another role or a participant without trade.
    static std::optional<RoughTrade> directoryTrade(const ProjectCompany& participant);
    // The takt text as a whole number, 10 when it is none, held to 0 … 200.
    static int taktOf(const QString& text);

    const QList<RoughTrade>& trades() const { return m_trades; }
    const QStringList& buildings() const { return m_buildings; }
    bool isSelected(const QString& building) const { return m_selected.contains(building); }
    void toggle(const QString& building);
    // The selected buildings in list order.
    QStringList selectedBuildings() const;

    const QDate& start() const { return m_start; }
    // A picked day, moved to a workday.
    void setStart(const QDate& day);
    QString taktText = QStringLiteral("10");
    int takt() const { return taktOf(taktText); }

    // The trades with a phase, one line per phase in phase order.
    QList<RoughPreviewLine> previewLines() const;
    // The plan as it would be made, with the generator's defaults for takt, responsible and ids.
    RoughScheduleResult preview() const;
    // "Ohne Bauphase (nicht eingeplant): …", or empty.
    QString unplacedText(const RoughScheduleResult& preview) const;
    // The bold line under the preview.
    QString summary(const RoughScheduleResult& preview) const;
    bool canCreate() const;

    // "Grobplan angelegt: n Vorgänge · Baubeginn … · Übergabe …. Dauern bitte prüfen."
    static QString createdMessage(const RoughScheduleResult& plan, const QDate& start);

private:
    QList<RoughTrade> m_trades;
    QStringList m_buildings;
    QSet<QString> m_selected;
    QDate m_start;
    bool m_planExists = false;
};
