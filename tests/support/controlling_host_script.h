#pragma once

#include "costs/controlling/controlling_page_host.h"

#include <QStringList>

// A controlling page host that answers every dialog by script and keeps what was asked and shown:
// the dialog titles with their defaults, the snacks with their times and the list's lines. Unset
// answers take the dialog's defaults; `cancel` cancels every dialog.
class ControllingHostScript : public ControllingPageHost {
public:
    struct Asked {
        QString title;
        QString defaultTitle;
        QString defaultValue; // the VAT field's text, the snapshot dialog's cut-off day
    };
    struct Snack {
        QString text;
        int milliseconds = 0;
    };

    std::optional<QString> title;
    std::optional<QString> reason;
    std::optional<QString> note;
    std::optional<QDate> cutoff;
    std::optional<QString> vat;
    bool cancel = false;

    QList<Asked> asked;
    QList<Snack> snacks;
    QStringList lines;
    int lists = 0;

    void snack(const QString& text, int milliseconds) override { snacks.append({text, milliseconds}); }
    void editVat(const QString& fieldText, std::function<void(std::optional<QString>)> answer) override
    {
        asked.append({QStringLiteral("Umsatzsteuer für die Bruttoanzeige"), QString(), fieldText});
        answer(cancel ? std::nullopt : std::optional<QString>(vat.value_or(fieldText)));
    }
    void createSnapshot(const ControllingSnapshotInput& defaults,
                        std::function<void(std::optional<ControllingSnapshotInput>)> answer) override
    {
        asked.append({QStringLiteral("Controlling-Stichtag erstellen"), defaults.title,
                      defaults.cutoff.toString(QStringLiteral("dd.MM.yyyy"))});
        if (cancel)
            return answer(std::nullopt);
        answer(ControllingSnapshotInput{title.value_or(defaults.title), cutoff.value_or(defaults.cutoff),
                                        note.value_or(defaults.note)});
    }
    void approveBudget(const ControllingApprovalInput& defaults,
                       std::function<void(std::optional<ControllingApprovalInput>)> answer) override
    {
        asked.append({QStringLiteral("Budget revisionssicher freigeben"), defaults.title, QString()});
        if (cancel)
            return answer(std::nullopt);
        answer(ControllingApprovalInput{title.value_or(defaults.title), reason.value_or(defaults.reason)});
    }
    // The execution lists' dialogs: what they were opened with, and how they answer.
    QList<InvoiceApprovalRequest> approvals;
    bool decide = false;
    QList<DamageProject> allocations;
    bool allocate = false;
    // The row the allocation's picker returned.
    std::optional<CostPositionOption> allocationPick;
    QStringList notices;
    QList<ControllingRows> pickerCandidates;
    // The index of the candidate the picker returns; none cancels it.
    std::optional<int> pick;

    void approveInvoice(const InvoiceApprovalRequest& request, std::function<void(bool decided)> closed) override
    {
        approvals.append(request);
        closed(decide);
    }
    void allocateDamage(const DamageProject& project, DamageCostPicker picker,
                        std::function<void(bool attempted)> done) override
    {
        allocations.append(project);
        picker([this, done = std::move(done)](std::optional<CostPositionOption> row) {
            allocationPick = row;
            done(allocate && row.has_value());
        });
    }
    void showNotices(const QString& projectId) override { notices.append(projectId); }
    void pickCostPosition(const ControllingRows& candidates,
                          std::function<void(std::optional<ControllingRow>)> picked) override
    {
        pickerCandidates.append(candidates);
        picked(pick && *pick < candidates.size() ? std::optional<ControllingRow>(candidates[*pick]) : std::nullopt);
    }

    void showSnapshotList(const ControllingSnapshotList& list) override
    {
        ++lists;
        asked.append({QStringLiteral("Freigaben und Controlling-Stichtage"), QString(), QString()});
        for (const ControllingListSection& section : list.sections) {
            lines << section.heading;
            if (section.entries.isEmpty())
                lines << section.empty;
            for (const ControllingListEntry& entry : section.entries)
                lines << entry.title << entry.lines.split(u'\n');
        }
    }
};
