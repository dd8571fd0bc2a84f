#pragma once

#include "core/data/site_records/print_order_repository.h"
#include "core/documents/document_records.h"
#include "core/domain/workspace_records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// A plan offered for printing with the revision that is printed: the first current one, or the
// last when none is current.
struct PrintPlanCandidate {
    ProjectPlan plan;
    PlanRevision revision;

    // "plan:<id>".
    QString key() const;
    // "<Nummer> · <Titel>".
    QString title() const;
    // "Revision <Name> · <Datei>", "Keine Datei hinterlegt" without a file name.
    QString subtitle() const;
};

// A live document offered for printing with its last revision.
struct PrintDocumentCandidate {
    ManagedDocument document;
    DocumentRevision revision;

    // "document:<id>".
    QString key() const;
    QString title() const;
    // "V<Version> · <Datei>".
    QString subtitle() const;
};

// What a new order can be made of: the project's plans with a revision and its documents that
// have one and are not in the trash, in list order.
struct PrintOrderCandidates {
    QList<PrintPlanCandidate> plans;
    QList<PrintDocumentCandidate> documents;

    static PrintOrderCandidates of(const QString& projectId, const QList<ProjectPlan>& plans,
                                   const QList<ManagedDocument>& documents);
    bool isEmpty() const { return plans.isEmpty() && documents.isEmpty(); }
};

// The working state of one run of the order dialog: the ticked entries and one set of settings
// for all of them.
struct PrintOrderDraft {
    PrintOrderCandidates candidates;
    // "plan:<id>" and "document:<id>".
    QSet<QString> selection;
    int copies = 1;
    QString paperFormat = QStringLiteral("Originalformat");
    QString colorMode = QStringLiteral("Farbe");
    QString scaleMode = QStringLiteral("Originalgröße");
    QString deliveryType = QStringLiteral("pickup");
    bool folded = false;
    bool cutToSize = false;
    bool includeMarkups = true;
    QString provider;
    QString contact;
    QString deliveryAddress;
    QString requestedDate;
    QString notes;

    // One choice of a list: what is stored and what the user reads.
    struct Choice {
        QString value;
        QString label;
    };
    static const QStringList& paperFormats();
    static const QStringList& colorModes();
    static const QStringList& scaleModes();
    static const QList<Choice>& deliveryTypes();

    void setTicked(const QString& key, bool ticked);
    // Every candidate ticked.
    void tickAll();
    // The ticked entries that are candidates.
    int selectedCount() const;
    // "PLÄNE UND DOKUMENTE · 2 AUSGEWÄHLT".
    QString counterText() const;
    bool canConfirm() const { return selectedCount() > 0; }

    // The ticked plans in candidate order, then the ticked documents; how they were ticked plays
    // no part. Ids "printitem-<µs>-<position>".
    QList<PrintOrderItem> items() const;
    // What the repository stores for the project: the texts trimmed, the date as it reads.
    PrintOrderRepository::NewOrder newOrder(const QString& projectId, const QString& createdBy) const;

    // An ISO-8601 date (or date and time) after trimming; nothing for any other text.
    static std::optional<ZarnDateTime> readRequestedDate(const QString& text);
};
