#include "costs/ava_page_state.h"

#include "core/ava/ava_page_rules.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/unified_core/unified_core_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "costs/ava_page_host.h"

#include <QPointer>
#include <utility>

AvaPageState::AvaPageState(AvaProject project, QObject* parent) : QObject(parent), m_project(std::move(project)) {}

void AvaPageState::change(AvaChanges changes, const std::function<void()>& apply)
{
    apply();
    emit changed(changes);
}

void AvaPageState::start()
{
    loadProjectCountry();
}

void AvaPageState::setProject(const AvaProject& project)
{
    const bool other = project.id != m_project.id;
    m_project = project;
    if (other) {
        // Every list reads the new project's rows.
        change(AvaChange::reload, [&] { ++m_reloadCounter; });
        loadProjectCountry();
    }
}

void AvaPageState::loadProjectCountry()
{
    const int load = ++m_countryLoad;
    ZarnAsync::run(
        this,
        [projectId = m_project.id] {
            const auto profile = UnifiedCoreRepository(ZarnDatabase::instance()).loadProjectProfile(projectId);
            return profile ? std::optional<QString>(profile->countryCode()) : std::nullopt;
        },
        [this, load](std::optional<QString> country) {
            if (load != m_countryLoad)
                return;
            change(AvaChange::country, [&] { m_projectCountry = std::move(country); });
        },
        // The country then stays as it was.
        [](std::exception_ptr) {});
}

void AvaPageState::tapStage(int index)
{
    if (index < 0 || index >= AvaPageRules::stageCount)
        return;
    AvaChanges changes = AvaChange::stage;
    if (m_openTender)
        changes |= AvaChange::openLv;
    if (index != AvaPageRules::libraryStage && m_openLibrary)
        changes |= AvaChange::openLibrary;
    change(changes, [&] {
        m_stage = index;
        m_openTender.reset();
        if (index != AvaPageRules::libraryStage)
            m_openLibrary.reset();
    });
}

void AvaPageState::tapNavTender(const ZarnRow& listed)
{
    const QString tenderId = listed.text(QStringLiteral("id"));
    ZarnAsync::run(
        this,
        [tenderId] {
            CostControllingRepository repository(ZarnDatabase::instance());
            repository.ensureAvaLvEditorNodes(tenderId);
            return repository.avaTender(tenderId);
        },
        [this, listed](std::optional<ZarnRow> fresh) {
            change(AvaChanges(AvaChange::stage) | AvaChange::openLv, [&] {
                m_stage = AvaPageRules::lvStage;
                m_openTender = AvaPageRules::mergedTender(listed, fresh);
            });
        },
        [this](std::exception_ptr error) { reportFailure(QStringLiteral("LV öffnen"), error); });
}

void AvaPageState::chooseStageTender(const QString& tenderId)
{
    change(AvaChanges(AvaChange::selection) | AvaChange::reload, [&] {
        m_stageTenderId = tenderId;
        m_selectedOfferId.reset();
        ++m_reloadCounter;
    });
}

void AvaPageState::openLibraryDetail(const ZarnRow& library)
{
    change(AvaChanges(AvaChange::stage) | AvaChange::openLibrary, [&] {
        m_stage = AvaPageRules::libraryStage;
        m_openLibrary = library;
        m_selectedLibraryNode.reset();
    });
}

void AvaPageState::raiseReload()
{
    change(AvaChange::reload, [&] { ++m_reloadCounter; });
}

void AvaPageState::tenders(QObject* receiver, std::function<void(ZarnRows)> loaded,
                           std::function<void(std::exception_ptr)> failed)
{
    const int counter = m_reloadCounter;
    const QPointer<AvaPageState> self(this);
    ZarnAsync::run(
        receiver,
        [projectId = m_project.id] {
            return CostControllingRepository(ZarnDatabase::instance()).avaTenders(projectId);
        },
        [self, counter, loaded = std::move(loaded)](ZarnRows rows) {
            if (self && self->m_reloadCounter == counter)
                loaded(std::move(rows));
        },
        [self, counter, failed = std::move(failed)](std::exception_ptr error) {
            if (self && self->m_reloadCounter == counter && failed)
                failed(error);
        });
}

QString AvaPageState::pickerSystem() const
{
    return AvaPageRules::classificationSystemForProfile(
        m_openTender ? m_openTender->optText(QStringLiteral("standard_profile")) : std::nullopt);
}

void AvaPageState::pickMasterCostItem(const QString& initialSearch, std::function<void(std::optional<ZarnRow>)> picked)
{
    if (!m_host) {
        picked(std::nullopt);
        return;
    }
    const QPointer<AvaPageState> self(this);
    m_host->pickMasterCostItem(pickerSystem(), initialSearch,
                               [self, picked = std::move(picked)](std::optional<ZarnRow> row) {
                                   if (self)
                                       picked(std::move(row));
                               });
}

void AvaPageState::reportFailure(const QString& action, std::exception_ptr error) const
{
    AvaPageHost* host = m_host;
    ZarnFailure::report(action, error, [host](const QString& text) {
        if (host)
            host->snack(text);
    });
}
