// --publish: where the site may go, and the run that makes it.
#include "program/Publish.h"

#include "app/MainUnit.h"
#include "platform/Messages.h"
#include "platform/SignalCleanup.h"
#include "program/CommandLine.h"
#include "program/Offscreen.h"
#include "program/Program.h"
#include "program/SiteFolder.h"
#include "program/SiteManifest.h"
#include "program/SitePages.h"
#include "program/SiteTiles.h"
#include "widgets/ErrorBox.h"
#include "world/WorldFiles.h"

#include <QElapsedTimer>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace skarnel {

namespace {

// The path once every link and dot is resolved; for a folder that does not exist yet, its parent's
// resolved path and its own name.
QString Resolved(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) return info.canonicalFilePath();
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    return parent.isEmpty() ? QString() : parent + u'/' + info.fileName();
}

bool Inside(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

QString SizeText(long long bytes) {
    if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg(static_cast<double>(bytes) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / (1024 * 1024), 0, 'f', 1);
}

// The progress line of a terminal: the level, the tiles done of all, the time left; rewritten in
// place at most a few times a second and cleared at the end.
class TPublishProgress {
public:
    explicit TPublishProgress(long long total) : FTotal(total), FTerminal(::isatty(2) == 1) {
        FClock.start();
    }
    ~TPublishProgress() { Clear(); }
    TPublishProgress(const TPublishProgress&) = delete;
    TPublishProgress& operator=(const TPublishProgress&) = delete;

    void Show(int level, long long done) {
        if (!FTerminal || FClock.elapsed() - FShownAt < 200 || FClock.elapsed() < 500) return;
        FShownAt = FClock.elapsed();
        const double rate = static_cast<double>(done) / static_cast<double>(std::max<qint64>(FShownAt, 1));
        const long long left =
            done > 0 ? static_cast<long long>(static_cast<double>(FTotal - done) / rate / 1000) : 0;
        std::fprintf(stderr, "\r\033[Kskarnel: publishing level %d: %lld of %lld tiles, about %lld s left",
                     level, done, FTotal, left);
        std::fflush(stderr);
        FShown = true;
    }
    void Clear() {
        if (!FShown) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        FShown = false;
    }

private:
    long long FTotal;
    bool FTerminal;
    bool FShown = false;
    qint64 FShownAt = 0;
    QElapsedTimer FClock;
};

QString WriteFailure(const std::string& path, int error) {
    return ErrorBoxText(
        QStringLiteral("Cannot write %1: %2").arg(QString::fromStdString(path), qt_error_string(error)));
}

// Holds the three terminating signals' action back for as long as the site is being made, so the
// folder being made is removed before the program ends as the signal asks.
class TTerminationDeferral {
public:
    TTerminationDeferral() { DeferTermination(true); }
    ~TTerminationDeferral() {
        DeferTermination(false);
        if (const int signal = DeferredSignal()) EndAsSignalled(signal);
    }
    TTerminationDeferral(const TTerminationDeferral&) = delete;
    TTerminationDeferral& operator=(const TTerminationDeferral&) = delete;
};

// The site in DIR before this publish, whose files are kept where they have not changed; nothing
// when there is none, or its manifest cannot be read (every file is then made anew).
std::optional<TSiteManifest> OldSite(const std::string& site) {
    struct stat status {};
    const std::string path = site + "/" + SiteManifestName;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return TSiteManifest::FromJson(file.readAll());
}

// A terminating signal that came while the site was made: the folder being made goes, then the
// program ends as the signal asks.
void EndIfSignalled(TSiteStaging& staging, TPublishProgress& progress) {
    if (const int signal = DeferredSignal()) {
        progress.Clear();
        staging.Abandon();
        EndAsSignalled(signal);
    }
}

// The files beside the tiles into the folder being made, each one the old site holds unchanged
// taken from it (with its time); their hashes into the manifest, their bytes added to `bytes`.
QStringList WriteSiteFiles(const std::map<QString, QByteArray>& files, const std::string& site,
                           const std::string& made, const std::optional<TSiteManifest>& old,
                           TSiteManifest& manifest, long long& bytes) {
    for (const auto& [name, content] : files) {
        const QByteArray hash = HexHash(content);
        manifest.Files[name] = hash;
        // Appended rather than "/" + ..., which GCC 12 misreads as an overlapping copy (-Wrestrict).
        std::string relative(1, '/');
        relative += QFile::encodeName(name).toStdString();
        const std::string from = site + relative, to = made + relative;
        bytes += content.size();
        if (old && old->Files.count(name) && old->Files.at(name) == hash && LinkOrCopy(from, to) == 0)
            continue;
        if (const int error = WriteNewFile(to, content); error != 0) return {WriteFailure(from, error)};
    }
    return {};
}

// Every tile of every level, for the progress line's count.
long long TileTotal(const TMainForm& form) {
    long long total = 0;
    for (int level = 0; level < ZoomLevelCount && form.LevelView.Map; ++level) {
        try {
            total += TTileGrid{LevelPictureSize(*form.LevelView.Map, level, form.LevelView.Factors)}.Count();
        } catch (const std::exception&) {
            // A level too large to show: its zoom says so.
        }
    }
    return total;
}

// What the levels of one publish share, and what they gather for world.js.
struct TSiteRun {
    TMainForm& Form;
    const QString& Folder;
    const std::string& Site;
    const std::string& Made;
    const std::optional<TSiteManifest>& Old;
    TSiteManifest& Manifest;
    TNewFile& ManifestFile;
    TSiteStaging& Staging;
    TPublishProgress& Progress;
    TTileCounts& Counts;
    std::array<TSiteLevelInfo, ZoomLevelCount> Levels;
    std::vector<std::array<TPoint, ZoomLevelCount>> Points;
};

// One level: reached by the zoom command, its places' map points taken from the window, its tiles
// made, and its entries written to the manifest and let go (the publish holds one level's).
QStringList PublishLevel(TSiteRun& run, int level) {
    if (QStringList failures = ZoomFormTo(run.Form, level); !failures.isEmpty()) return failures;
    EndIfSignalled(run.Staging, run.Progress);
    const TLevelView view = run.Form.LevelView;
    run.Levels[static_cast<std::size_t>(level)] = {view.Factor(), view.Size};
    for (std::size_t i = 0; i < run.Form.Locations.size(); ++i)
        run.Points[i][static_cast<std::size_t>(level)] =
            run.Form.WorldToMap(run.Form.Locations[i]->X, run.Form.Locations[i]->Y);
    TSiteLevel& entry = run.Manifest.Levels.emplace_back();
    entry.Factor = view.Factor();
    entry.Size = view.Size;
    const TLevelTiles work{
        view,        level, run.Made, run.Old ? run.Site : std::string(), run.Old ? &*run.Old : nullptr,
        run.Manifest};
    const std::optional<QString> failure = MakeLevelTiles(work, entry, run.Counts, [&run, level] {
        run.Progress.Show(level, run.Counts.Done.load(std::memory_order_relaxed));
        return DeferredSignal() == 0;
    });
    EndIfSignalled(run.Staging, run.Progress);
    // The user knows the site by its own name, not by the folder's it is made in.
    if (failure)
        return {ErrorBoxText(QString(*failure).replace(QString::fromStdString(run.Made), run.Folder))};
    if (const int error = run.ManifestFile.Append(TManifestText::Level(entry, level == 0)); error != 0)
        return {WriteFailure(run.Site + "/" + SiteManifestName, error)};
    std::vector<TSiteTile>().swap(entry.Tiles);
    return {};
}

} // namespace

QStringList PublishSite(TMainForm& form, const QString& folder, const QString& title,
                        const TSitePages& pages) {
    const std::string site = QFile::encodeName(folder).toStdString();
    // Declared first, so it acts last: after the folder being made has been removed.
    const TTerminationDeferral deferral;
    TSiteStaging staging(site);

    const std::optional<TSiteManifest> old = OldSite(site);
    if (const int error = staging.Begin(); error != 0) return {WriteFailure(site, error)};
    const std::string made = staging.Path();

    TSiteManifest manifest;
    manifest.Program = ProgramVersion();
    manifest.MapHash = HexHashOfFile(QString::fromLatin1(MapFileName));
    manifest.PlacesHash = HexHashOfFile(QString::fromLatin1(DatabaseFileName));
    if (::mkdir((made + "/tiles").c_str(), 0777) != 0) return {WriteFailure(site + "/tiles", errno)};
    // The manifest is written as the levels are made, each level's entries let go once written:
    // the publish holds one level's, whatever the number of levels and tiles.
    TNewFile manifestFile(made + "/" + SiteManifestName);
    if (const int error = manifestFile.Append(TManifestText::Head(manifest)); error != 0)
        return {WriteFailure(site + "/" + SiteManifestName, error)};

    TPublishProgress progress(TileTotal(form));
    TTileCounts counts;
    TSiteRun run{form, folder, site, made, old, manifest, manifestFile, staging, progress, counts, {}, {}};
    run.Points.resize(form.Locations.size());
    for (int level = 0; level < ZoomLevelCount; ++level)
        if (QStringList failures = PublishLevel(run, level); !failures.isEmpty()) return failures;

    std::map<QString, QByteArray> files = pages.Files;
    files[QStringLiteral("world.js")] = WorldScript(title, run.Levels, form.Locations, run.Points);
    for (const char* subfolder : {"/leaflet", "/glyphs"})
        if (::mkdir((made + subfolder).c_str(), 0777) != 0) return {WriteFailure(site + subfolder, errno)};
    long long bytes = counts.Bytes.load();
    if (QStringList failures = WriteSiteFiles(files, site, made, old, manifest, bytes); !failures.isEmpty())
        return failures;
    if (const int error = manifestFile.Append(TManifestText::Tail(manifest)); error != 0)
        return {WriteFailure(site + "/" + SiteManifestName, error)};
    if (const int error = manifestFile.Close(); error != 0)
        return {WriteFailure(site + "/" + SiteManifestName, error)};
    bytes += QFileInfo(QString::fromStdString(made + "/" + SiteManifestName)).size();
    EndIfSignalled(staging, progress);
    progress.Clear();
    if (const int error = staging.Commit(); error != 0) return {WriteFailure(site, error)};
    std::printf("skarnel: published %lld tiles (%lld written, %lld kept) into %s: %s\n", counts.Done.load(),
                counts.Written.load(), counts.Done.load() - counts.Written.load(), site.c_str(),
                SizeText(bytes).toUtf8().constData());
    std::fflush(stdout);
    return {};
}

std::optional<QString> PublishFolderRefusal(const QString& folder, const QString& worldFolder) {
    const QFileInfo info(folder);
    if (info.isSymLink())
        return QStringLiteral("will not publish into %1: it is a symbolic link, which is not followed")
            .arg(folder);
    const QString resolved = Resolved(folder);
    if (resolved.isEmpty())
        return QStringLiteral("cannot publish into %1: its folder does not exist").arg(folder);
    const QString world =
        QFileInfo(worldFolder.isEmpty() ? QStringLiteral(".") : worldFolder).canonicalFilePath();
    if (Inside(resolved, world))
        return QStringLiteral("will not publish into %1: it is in the world folder %2").arg(folder, world);
    if (Inside(world, resolved))
        return QStringLiteral("will not publish into %1: it holds the world folder %2").arg(folder, world);
    if (!info.exists()) return std::nullopt;
    if (!info.isDir()) return QStringLiteral("will not publish into %1: it is not a folder").arg(folder);
    const QDir dir(folder);
    if (dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return std::nullopt;
    const QFileInfo manifest(dir, QLatin1String(SiteManifestName));
    if (manifest.isFile() && !manifest.isSymLink()) return std::nullopt;
    return QStringLiteral("will not publish into %1: it is not empty and holds no published site")
        .arg(folder);
}

int RunPublish(TQtArguments& arguments, const TCommandLine& commandLine) {
    const QString title =
        commandLine.PublishTitle.isEmpty() ? QDir::current().dirName() : commandLine.PublishTitle;
    // The library and the page are read before the world is opened: a missing library fails the
    // run before anything is written.
    TSitePages pages;
    if (std::optional<QString> failure = ReadSitePages(title, pages)) {
        PrintErrorLine(failure->toUtf8().toStdString());
        return ExitExportFailed;
    }
    return RunOnWorldOffscreen(arguments, [&](TMainForm& form) {
        return PublishSite(form, commandLine.PublishFolder, title, pages);
    });
}

} // namespace skarnel
