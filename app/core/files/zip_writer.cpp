/*
 * Builds a ZIP archive through libzip, either in a memory buffer or at a file path, depending on
 * the constructor used. An empty m_path marks the memory mode, and finish() and finishFile() each
 * refuse the other's mode. Adding an entry only registers its source with the open archive; the
 * bytes are read, compressed and written when the finishing call closes it. After a successful
 * close m_zip is null, so open(), from which the adding and finishing calls get their archive,
 * throws. Failures surface as a ZarnError with a German text naming the step.
 */
#include "core/files/zip_writer.h"

#include "core/util/zarn_error.h"

#include <QFile>
#include <zip.h>

namespace {

ZarnError failed(const char* step, const QString& detail = {})
{
    QString text = QStringLiteral("Das ZIP-Archiv konnte nicht geschrieben werden (") + QLatin1String(step);
    // An empty detail drops the colon too: the step "Ordner" with the detail "a" ends in "(Ordner:
    // a).", without it in "(Ordner).".
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    return ZarnError(text + QStringLiteral(")."));
}

QString errorText(zip_t* archive)
{
    return archive ? QString::fromUtf8(zip_strerror(archive)) : QString();
}

} // namespace

void ZipWriter::Discard::operator()(zip* archive) const
{
    // Unlike zip_close, this drops the pending entries without writing them, which is what happens
    // to a writer destroyed before it is finished.
    zip_discard(archive);
}

void ZipWriter::SourceFree::operator()(zip_source* source) const
{
    zip_source_free(source);
}

ZipWriter::ZipWriter()
{
    zip_error_t error;
    zip_error_init(&error);
    m_source.reset(zip_source_buffer_create(nullptr, 0, 0, &error));
    zip_t* archive = m_source ? zip_open_from_source(m_source.get(), ZIP_TRUNCATE, &error) : nullptr;
    // The message belongs to the error object, so it is copied before zip_error_fini releases it.
    const QString detail = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    if (!archive)
        throw failed("öffnen", detail);
    // The archive took the source over; the extra reference keeps it for reading the result back.
    zip_source_keep(m_source.get());
    m_zip.reset(archive);
}

ZipWriter::ZipWriter(const QString& path) : m_path(path)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        // Without an archive there is nothing to ask for a message, so the bare code from zip_open
        // is turned into an error object first.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString detail = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw failed("öffnen", detail);
    }
    m_zip.reset(archive);
}

ZipWriter::~ZipWriter() = default;

zip* ZipWriter::open() const
{
    if (!m_zip)
        throw failed("bereits abgeschlossen");
    return m_zip.get();
}

ZipWriter& ZipWriter::addFile(const QString& name, const QByteArray& data, Method method)
{
    zip_t* archive = open();
    // libzip gets a bare pointer that it must not free (the last argument 0). The reference held
    // here keeps those bytes alive and unchanged until the close, even if the caller modifies or
    // drops its own array.
    m_data.push_back(data);
    const QByteArray& kept = m_data.back();
    zip_source_t* source = zip_source_buffer(archive, kept.constData(), zip_uint64_t(kept.size()), 0);
    if (!source)
        throw failed("Eintrag", errorText(archive));
    addSource(archive, name, source, method);
    return *this;
}

ZipWriter& ZipWriter::addFileFrom(const QString& name, const QString& sourcePath, Method method)
{
    zip_t* archive = open();
    // libzip opens the file only when it writes the entry.
    zip_source_t* source = zip_source_file(archive, QFile::encodeName(sourcePath).constData(), 0, -1);
    if (!source)
        throw failed("Eintrag", sourcePath + QStringLiteral(": ") + errorText(archive));
    addSource(archive, name, source, method);
    return *this;
}

void ZipWriter::addSource(zip* archive, const QString& name, zip_source* source, Method method)
{
    // Once added, the source belongs to the archive; only a failed call leaves it to be freed
    // here. A name already in the archive fails too, because no overwrite flag is passed.
    const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        throw failed("Eintrag", name);
    }
    // Level 1 is the fastest deflate, 0 leaves the choice to libzip. A failure must not free the
    // source, which the archive owns by now.
    if (zip_set_file_compression(archive, zip_uint64_t(index), method == Method::store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 method == Method::fastDeflate ? 1 : 0) != 0)
        throw failed("Kompression", name);
}

ZipWriter& ZipWriter::addFolder(const QString& name)
{
    zip_t* archive = open();
    QString folder = name;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (zip_dir_add(archive, folder.toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0)
        throw failed("Ordner", name);
    return *this;
}

QByteArray ZipWriter::finish()
{
    if (!m_path.isEmpty())
        throw failed("Datei erwartet");
    zip_t* archive = open();
    if (zip_close(archive) != 0)
        throw failed("abschliessen", errorText(archive)); // the archive stays ours to discard
    (void)m_zip.release();                                // zip_close freed it
    m_data.clear();

    zip_source_t* source = m_source.get();
    zip_stat_t st;
    zip_stat_init(&st);
    // The size counts only if its valid bit is set, since the buffer is allocated from it. Opening
    // comes last, so a failed check leaves nothing to close.
    if (zip_source_stat(source, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(source) != 0)
        throw failed("zurücklesen");
    QByteArray out(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t n = zip_source_read(source, out.data(), st.size);
    zip_source_close(source);
    // Catches a short read as well as the -1 of a failed one.
    if (n != zip_int64_t(st.size))
        throw failed("zurücklesen");
    return out;
}

namespace {

struct CloseWatch {
    const ZipWriter::Progress* progress = nullptr;
    bool stopped = false;
};

void closeProgress(zip_t*, double done, void* data)
{
    auto* watch = static_cast<CloseWatch*>(data);
    // After the first refusal the caller is not asked again. This callback cannot return an answer
    // to libzip, so the flag carries it to closeCancel.
    if (!watch->stopped && !(*watch->progress)(done))
        watch->stopped = true;
}

int closeCancel(zip_t*, void* data)
{
    return static_cast<CloseWatch*>(data)->stopped ? 1 : 0;
}

} // namespace

void ZipWriter::finishFile(const Progress& progress)
{
    if (m_path.isEmpty())
        throw failed("keine Datei");
    zip_t* archive = open();
    CloseWatch watch{&progress, false};
    if (progress) {
        // A step of 0.001 limits the reports to roughly one per 0.1 percent of progress.
        zip_register_progress_callback_with_state(archive, 0.001, closeProgress, nullptr, &watch);
        zip_register_cancel_callback_with_state(archive, closeCancel, nullptr, &watch);
    }
    if (zip_close(archive) != 0) {
        // The message is read while the archive still exists, as the reset below discards it.
        const QString detail = watch.stopped ? QStringLiteral("abgebrochen") : errorText(archive);
        // The archive stays ours to discard; libzip has removed its own temporary file.
        zip_register_progress_callback_with_state(archive, 0, nullptr, nullptr, nullptr);
        zip_register_cancel_callback_with_state(archive, nullptr, nullptr, nullptr);
        m_zip.reset();
        throw failed("abschliessen", detail);
    }
    (void)m_zip.release(); // zip_close freed it
}
