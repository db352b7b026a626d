// The window following its world folder: real files saved in a temporary world, the real window
// and the real watch. Each save is made as editors and generators make it; once it has settled
// and been reloaded, the window must show what a fresh start on the same files at the same level
// and position shows, and a save still being written must never be shown.
#include "MainFormFixture.h"

#include "app/WorldReload.h"
#include "app/WorldWatcher.h"
#include "program/CommandLine.h"
#include "program/Program.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace skarnel;
using namespace skarnel::test;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A map unlike the standard one, told apart by `shade`.
Bytes OtherMap(int shade, int width = 660, int height = 760) {
    return EncodeJpeg(width, height, JpegKind::Colour, [shade, width, height](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(255 - x * 255 / width),
                   static_cast<std::uint8_t>(shade * 23 % 256), static_cast<std::uint8_t>(y * 255 / height)};
    });
}

std::string Places(int count, int offset = 0) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text +=
            DatabaseRecord("Place " + std::to_string(i + offset), i % 3, -20000 + 9000 * i, 10000 + 7000 * i);
    return text;
}

Bytes AsBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Written beside the name, then renamed over it: the old file stays whole until the new one is.
void SaveByRename(const TempDir& dir, const std::string& name, const Bytes& bytes) {
    WriteFileBytes(dir.File(name + ".part"), bytes);
    fs::rename(dir.File(name + ".part"), dir.File(name));
}

// Truncated and written in place in two halves, with `pause` between them while the file stays
// open: a slow writer, whose half-written file must not be shown.
void SaveInPlaceInTwoHalves(const TempDir& dir, const std::string& name, const Bytes& bytes, int pause) {
    const int fd = ::open(dir.File(name).c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const std::size_t half = bytes.size() / 2;
    QCOMPARE(::write(fd, bytes.data(), half), static_cast<ssize_t>(half));
    QTest::qWait(pause);
    QCOMPARE(::write(fd, bytes.data() + half, bytes.size() - half),
             static_cast<ssize_t>(bytes.size() - half));
    ::close(fd);
}

// What the window shows of its world, and where.
struct Seen {
    int Level = 0;
    QPoint Position;
    TBitmap Picture;
    QStringList Listed;
    QString Chosen;
};

Seen Observe(const TMainForm& form) {
    Seen seen;
    seen.Level = form.ZoomIndex;
    seen.Position = Positions(form);
    if (form.ImageMap->HasPicture()) seen.Picture = ShownPicture(form);
    for (int i = 0; i < form.CBLoc->count(); ++i)
        seen.Listed << form.CBLoc->itemText(i);
    seen.Chosen = form.CBLoc->currentText();
    return seen;
}

// The first thing that differs, or an empty text.
QString Difference(const Seen& shown, const Seen& fresh) {
    if (shown.Level != fresh.Level)
        return QStringLiteral("level %1 against %2").arg(shown.Level).arg(fresh.Level);
    if (shown.Position != fresh.Position)
        return QStringLiteral("position (%1, %2) against (%3, %4)")
            .arg(shown.Position.x())
            .arg(shown.Position.y())
            .arg(fresh.Position.x())
            .arg(fresh.Position.y());
    if (!(shown.Picture == fresh.Picture)) return QStringLiteral("the picture's pixels");
    if (shown.Listed != fresh.Listed) return QStringLiteral("the place list");
    return {};
}

// A fresh start on the files `dir` holds now, taken to the level and the position of `shown`, as
// the user would take it there.
Seen FreshStart(const TempDir& dir, const Seen& shown) {
    WorldFiles files;
    files.Map = fs::exists(dir.File("bigmap.jpg")) ? std::optional(ReadFileBytes(dir.File("bigmap.jpg")))
                                                   : std::nullopt;
    const Bytes places = fs::exists(dir.File("mwmain.gdb")) ? ReadFileBytes(dir.File("mwmain.gdb")) : Bytes();
    files.Database = std::string(places.begin(), places.end());
    World fresh(files);
    TMainForm& form = fresh.Start();
    QCoreApplication::processEvents();
    ZoomTo(form, shown.Level);
    ScrollTo(form, shown.Position.x(), shown.Position.y());
    return Observe(form);
}

// A world whose window follows its folder, started as the program starts it: the watch made before
// the start-up reads a file. Each change the watch hands on is counted, then reloaded.
class Followed {
public:
    // `prepare` changes the folder before the watch is made (links put in place of files).
    explicit Followed(const WorldFiles& files = {}, const QStringList& options = {},
                      const std::function<void(const TempDir&)>& prepare = {})
        : FWorld(files) {
        if (prepare) prepare(FWorld.Dir());
        const TCommandLine commandLine =
            ParseCommandLine(QStringList{QStringLiteral("skarnel")} + options, {});
        std::unique_ptr<TFolderWatch> watch = WorldWatchFor(commandLine);
        FWorld.Start([&](TMainForm& form) {
            if (watch)
                FollowWorldFolder(form, std::move(watch), [this, &form](TWorldChange change) {
                    Changes.push_back(change);
                    form.Reload().Want(change);
                });
        });
        // The watch begins once the start-up sequence has ended, from the message loop.
        QCoreApplication::processEvents();
    }
    TMainForm& Form() { return FWorld.Form(); }
    const TempDir& Dir() const { return FWorld.Dir(); }
    World& Inner() { return FWorld; }

    // Waits until `count` changes have been handed on and reloaded, and then a quiet period more,
    // so that one more would have come.
    bool Reloaded(std::size_t count = 1) {
        if (!QTest::qWaitFor([&] { return Changes.size() >= count && !Form().Reload().Running(); }, 10000))
            return false;
        QTest::qWait(static_cast<int>(TSaveSettling::QuietPeriod.count()) + 300);
        return QTest::qWaitFor([&] { return !Form().Reload().Running(); }, 10000);
    }

    std::vector<TWorldChange> Changes;

private:
    World FWorld;
};

} // namespace

class TestFollow : public QObject {
    Q_OBJECT

private:
    // Zoomed in and moved away from the origin, where a reload that lost the view would show.
    static void MoveTheView(TMainForm& form) {
        ZoomTo(form, 2);
        ScrollTo(form, 120, 90);
    }

    // The window after its reloads shows what a fresh start on the same files shows.
    static void CompareWithFreshStart(Followed& followed) {
        const Seen shown = Observe(followed.Form());
        const Seen fresh = FreshStart(followed.Dir(), shown);
        const QString difference = Difference(shown, fresh);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

private slots:
    // A new map written aside and renamed over the old one.
    void saveByRename() {
        Followed followed({StandardMapJpeg(), Places(5)});
        MoveTheView(followed.Form());
        SaveByRename(followed.Dir(), "bigmap.jpg", OtherMap(1));
        QVERIFY(followed.Reloaded());
        QCOMPARE(followed.Changes.size(), std::size_t{1});
        QVERIFY(followed.Changes[0].Map && !followed.Changes[0].Places);
        QVERIFY(followed.Form().Reload().Problem().isEmpty());
        CompareWithFreshStart(followed);
    }

    // A slow writer holding the file open longer than the quiet period between its two halves: one
    // reload, of the whole file.
    void saveInPlaceInTwoHalves() {
        Followed followed({StandardMapJpeg(), Places(5)});
        MoveTheView(followed.Form());
        const Seen before = Observe(followed.Form());
        SaveInPlaceInTwoHalves(followed.Dir(), "bigmap.jpg", OtherMap(2),
                               static_cast<int>(TSaveSettling::QuietPeriod.count()) * 3);
        QVERIFY(followed.Reloaded());
        QCOMPARE(followed.Changes.size(), std::size_t{1});
        QVERIFY(followed.Form().Reload().Problem().isEmpty());
        QVERIFY(!(Observe(followed.Form()).Picture == before.Picture));
        CompareWithFreshStart(followed);
    }

    // Only the places saved: the map is not said to have changed.
    void databaseOnly() {
        Followed followed({StandardMapJpeg(), Places(5)});
        MoveTheView(followed.Form());
        SaveInPlaceInTwoHalves(followed.Dir(), "mwmain.gdb", AsBytes(Places(8, 3)), 0);
        QVERIFY(followed.Reloaded());
        QCOMPARE(followed.Changes.size(), std::size_t{1});
        QVERIFY(!followed.Changes[0].Map && followed.Changes[0].Places);
        QCOMPARE(followed.Form().CBLoc->count(), 8);
        CompareWithFreshStart(followed);
    }

    // A map of another size is another map: the level stays, the position is clamped.
    void mapOfAnotherSize() {
        for (const QSize size : {QSize(400, 300), QSize(1000, 900)}) {
            Followed followed({StandardMapJpeg(), Places(5)});
            MoveTheView(followed.Form());
            SaveByRename(followed.Dir(), "bigmap.jpg", OtherMap(3, size.width(), size.height()));
            QVERIFY(followed.Reloaded());
            QCOMPARE(followed.Form().ZoomIndex, 2);
            CompareWithFreshStart(followed);
        }
    }

    // A save that cannot be read keeps the last good world and says what is wrong, with the text the
    // start-up gives; a good save then shows the new world and the message goes.
    void brokenSaveThenGood() {
        Followed followed({StandardMapJpeg(), Places(5)});
        MoveTheView(followed.Form());
        const Seen good = Observe(followed.Form());
        const Bytes broken = AsBytes("this is no picture at all");
        SaveByRename(followed.Dir(), "bigmap.jpg", broken);
        QVERIFY(followed.Reloaded());
        QVERIFY(Difference(Observe(followed.Form()), good).isEmpty());
        const QString problem = followed.Form().Reload().Problem();
        QVERIFY(!problem.isEmpty());
        QVERIFY(followed.Inner().Errors.Take().isEmpty()); // no box
        {
            World fresh({broken, Places(5)});
            fresh.Start();
            const QStringList startup = fresh.Errors.Take();
            QCOMPARE(startup.size(), 1);
            QVERIFY2(problem.contains(startup[0]), qPrintable(problem + " | " + startup[0]));
        }
        SaveByRename(followed.Dir(), "bigmap.jpg", OtherMap(4));
        QVERIFY(followed.Reloaded(2));
        QVERIFY(followed.Form().Reload().Problem().isEmpty());
        CompareWithFreshStart(followed);
    }

    // The map removed (an editor that deletes before it writes), then made again later: the last
    // world stays meanwhile, and the new one is shown.
    void deletedThenRecreated() {
        Followed followed({StandardMapJpeg(), Places(5)});
        MoveTheView(followed.Form());
        const Seen good = Observe(followed.Form());
        fs::remove(followed.Dir().File("bigmap.jpg"));
        QVERIFY(followed.Reloaded());
        QVERIFY(Difference(Observe(followed.Form()), good).isEmpty());
        QVERIFY(!followed.Form().Reload().Problem().isEmpty());
        WriteFileBytes(followed.Dir().File("bigmap.jpg"), OtherMap(5));
        QVERIFY(followed.Reloaded(2));
        QVERIFY(followed.Form().Reload().Problem().isEmpty());
        CompareWithFreshStart(followed);
    }

    // Ten saves in quick succession: one or two reloads, and the last save shown.
    void tenQuickSaves() {
        Followed followed({StandardMapJpeg(), Places(5)});
        MoveTheView(followed.Form());
        for (int i = 0; i < 10; ++i) {
            SaveByRename(followed.Dir(), "bigmap.jpg", OtherMap(10 + i));
            if (i % 3 == 0) SaveByRename(followed.Dir(), "mwmain.gdb", AsBytes(Places(4 + i)));
            QTest::qWait(40);
        }
        QVERIFY(followed.Reloaded());
        QVERIFY2(followed.Changes.size() <= 2, qPrintable(QString::number(followed.Changes.size())));
        CompareWithFreshStart(followed);
    }

    // --no-reload: the window keeps the world it started with, whatever is saved.
    void noReload() {
        Followed followed({StandardMapJpeg(), Places(5)}, {QStringLiteral("--no-reload")});
        MoveTheView(followed.Form());
        const Seen before = Observe(followed.Form());
        SaveByRename(followed.Dir(), "bigmap.jpg", OtherMap(6));
        SaveByRename(followed.Dir(), "mwmain.gdb", AsBytes(Places(2)));
        QTest::qWait(static_cast<int>(TSaveSettling::QuietPeriod.count()) * 3);
        QVERIFY(followed.Changes.empty());
        QVERIFY(Difference(Observe(followed.Form()), before).isEmpty());
    }

    // No watch to be had (here: a folder its user may enter but not read): the window runs as with
    // --no-reload, and nothing is printed.
    void noWatchToBeHad() {
        World world({StandardMapJpeg(), Places(5)});
        QCOMPARE(::chmod(world.Dir().Path().c_str(), 0311), 0);
        std::unique_ptr<TFolderWatch> watch;
        const TempDir scratch;
        const std::string errors = scratch.File("stderr");
        std::fflush(stderr);
        const int saved = ::dup(2);
        const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, 2);
        ::close(file);
        AsUnprivilegedUser([&] { watch = WorldWatchFor(ParseCommandLine({QStringLiteral("skarnel")}, {})); });
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        ::chmod(world.Dir().Path().c_str(), 0700);
        QVERIFY(!watch);
        const Bytes printed = ReadFileBytes(errors);
        QVERIFY2(printed.empty(), std::string(printed.begin(), printed.end()).c_str());
    }

    // The watch's side alone, with what it hands on counted and nothing reloaded: a save made
    // while the window starts is handed on after the start-up, once; a change to another file is
    // not; the folder gone ends the watch, and the world stays.
    void watchHandsOnSettledSavesAfterTheStartup() {
        World world({StandardMapJpeg(), Places(5)});
        std::string failure;
        std::unique_ptr<TFolderWatch> watch = WatchWorldFolder(failure);
        QVERIFY2(watch, failure.c_str());
        std::vector<std::pair<TWorldChange, int>> handed; // with the places listed when handed on
        TWorldWatcher* watcher = nullptr;
        world.Start([&](TMainForm& form) {
            SaveByRename(world.Dir(), "mwmain.gdb", AsBytes(Places(7)));
            watcher = &FollowWorldFolder(form, std::move(watch), [&handed, &form](TWorldChange change) {
                handed.emplace_back(change, form.CBLoc->count());
            });
        });
        QVERIFY(watcher);
        QTRY_COMPARE_WITH_TIMEOUT(handed.size(), std::size_t{1}, 5000);
        QVERIFY(!handed[0].first.Map && handed[0].first.Places);
        QCOMPARE(handed[0].second, 7); // the start-up had read the new places by then
        WriteFileBytes(world.Dir().File("notes.txt"), AsBytes("not the world's"));
        QTest::qWait(static_cast<int>(TSaveSettling::QuietPeriod.count()) * 2);
        QCOMPARE(handed.size(), std::size_t{1});

        // The folder renamed away: nothing more is handed on, even for a save in it.
        const std::string moved = world.Dir().Path() + "-moved";
        fs::rename(world.Dir().Path(), moved);
        QTRY_VERIFY_WITH_TIMEOUT(!watcher->Following(), 5000);
        WriteFileBytes(moved + "/bigmap.jpg", OtherMap(7));
        QTest::qWait(static_cast<int>(TSaveSettling::QuietPeriod.count()) * 2);
        fs::rename(moved, world.Dir().Path());
        QCOMPARE(handed.size(), std::size_t{1});
    }

    // A map saved in two parts 1.5 s apart, the file closed between them: the first part is a save
    // not finished (the map ends before its end marker), the last good world stays with the line
    // saying so, and the whole map is shown once the rest is there.
    void saveInTwoPartsWellApart() {
        Followed followed({StandardMapJpeg(), Places(5)});
        MoveTheView(followed.Form());
        const Seen before = Observe(followed.Form());
        JpegOptions progressive;
        progressive.progressive = true;
        const Bytes map = EncodeJpeg(
            900, 800, JpegKind::Colour,
            [](int x, int y) {
                return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90};
            },
            progressive);
        const std::size_t half = map.size() / 2;
        WriteFileBytes(followed.Dir().File("bigmap.jpg"),
                       Bytes(map.begin(), map.begin() + static_cast<std::ptrdiff_t>(half)));
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        QVERIFY(followed.Reloaded());
        QCOMPARE(followed.Form().Reload().Problem(), TWorldReload::UnfinishedText("bigmap.jpg"));
        QVERIFY(Difference(Observe(followed.Form()), before).isEmpty());
        QTest::qWait(static_cast<int>(std::max<qint64>(0, 1500 - sinceFirst.elapsed())));
        const int fd = ::open(followed.Dir().File("bigmap.jpg").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, map.data() + half, map.size() - half), static_cast<ssize_t>(map.size() - half));
        ::close(fd);
        QVERIFY(followed.Reloaded(2));
        QVERIFY(followed.Form().Reload().Problem().isEmpty());
        CompareWithFreshStart(followed);
    }

    // A map that is a symbolic link to a file in another folder: a save over that file (renamed
    // over it or written in place) is shown; the link pointed at another file is a save, and that
    // file is followed from then on.
    void linkedMapFollowed() {
        Followed followed({StandardMapJpeg(), Places(5)}, {}, [](const TempDir& dir) {
            fs::create_directory(dir.File("maps"));
            WriteFileBytes(dir.File("maps/current.jpg"), StandardMapJpeg());
            fs::remove(dir.File("bigmap.jpg"));
            fs::create_symlink("maps/current.jpg", dir.File("bigmap.jpg"));
        });
        MoveTheView(followed.Form());
        SaveByRename(followed.Dir(), "maps/current.jpg", OtherMap(40));
        QVERIFY(followed.Reloaded());
        QVERIFY(followed.Changes.back().Map);
        CompareWithFreshStart(followed);
        SaveInPlaceInTwoHalves(followed.Dir(), "maps/current.jpg", OtherMap(41), 0);
        QVERIFY(followed.Reloaded(2));
        CompareWithFreshStart(followed);
        WriteFileBytes(followed.Dir().File("maps/other.jpg"), OtherMap(42));
        fs::create_symlink("maps/other.jpg", followed.Dir().File("bigmap.jpg.new"));
        fs::rename(followed.Dir().File("bigmap.jpg.new"), followed.Dir().File("bigmap.jpg"));
        QVERIFY(followed.Reloaded(3));
        CompareWithFreshStart(followed);
        SaveByRename(followed.Dir(), "maps/other.jpg", OtherMap(43));
        QVERIFY(followed.Reloaded(4));
        QVERIFY(followed.Form().Reload().Problem().isEmpty());
        CompareWithFreshStart(followed);
    }

    // A world folder given as a link: the link pointed at another world folder is followed there,
    // both files read anew.
    void linkedFolderFollowed() {
        const TempDir links;
        World first({OtherMap(50), Places(4)});
        const TempDir second;
        WriteFileBytes(second.File("bigmap.jpg"), OtherMap(51, 700, 700));
        WriteFileBytes(second.File("mwmain.gdb"), AsBytes(Places(6, 2)));
        const std::string link = links.File("current");
        fs::create_symlink(first.Dir().Path(), link);
        const CurrentDirGuard inLink(link);
        std::string failure;
        std::unique_ptr<TFolderWatch> watch = WatchWorldFolder(failure, link);
        QVERIFY2(watch, failure.c_str());
        std::vector<TWorldChange> changes;
        TMainForm& form = first.Start([&](TMainForm& window) {
            FollowWorldFolder(window, std::move(watch), [&changes, &window](TWorldChange change) {
                changes.push_back(change);
                window.Reload().Want(change);
            });
        });
        QCoreApplication::processEvents();
        QCOMPARE(form.CBLoc->count(), 4);
        fs::create_symlink(second.Path(), links.File("next"));
        fs::rename(links.File("next"), link);
        QTRY_VERIFY_WITH_TIMEOUT(!changes.empty() && !form.Reload().Running(), 10000);
        QVERIFY(changes[0].Map && changes[0].Places);
        QVERIFY(form.Reload().Problem().isEmpty());
        const Seen shown = Observe(form);
        QCOMPARE(shown.Listed.size(), 6);
        const QString difference = Difference(shown, FreshStart(second, shown));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The world folder removed whole: the line says it is gone, the world shown stays; a folder made
    // again at its path is followed, its files shown.
    void removedFolderSaidGoneThenMadeAgain() {
        Followed followed({StandardMapJpeg(), Places(5)});
        MoveTheView(followed.Form());
        const Seen before = Observe(followed.Form());
        const std::string path = followed.Dir().Path();
        fs::remove_all(path);
        QTRY_VERIFY_WITH_TIMEOUT(followed.Form().Reload().Problem().contains(QStringLiteral("is gone")),
                                 10000);
        QVERIFY(followed.Form().Reload().Problem().contains(
            QString::fromStdString(fs::path(path).filename().string())));
        QTest::qWait(static_cast<int>(TSaveSettling::QuietPeriod.count()) * 2);
        QVERIFY(!followed.Form().Reload().Running());
        QVERIFY(followed.Form().Reload().Problem().contains(QStringLiteral("is gone")));
        QVERIFY(Difference(Observe(followed.Form()), before).isEmpty());
        fs::create_directory(path + ".new");
        WriteFileBytes(path + ".new/bigmap.jpg", OtherMap(60));
        WriteFileBytes(path + ".new/mwmain.gdb", AsBytes(Places(3)));
        fs::rename(path + ".new", path);
        QTRY_VERIFY_WITH_TIMEOUT(
            followed.Form().Reload().Problem().isEmpty() && !followed.Form().Reload().Running(), 10000);
        QCOMPARE(followed.Form().CBLoc->count(), 3);
        CompareWithFreshStart(followed);
    }
};

SKARNEL_WIDGET_TEST_MAIN(TestFollow)
#include "tst_follow.moc"
