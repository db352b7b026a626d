// --export: the picture written for every level of the sample world is the window's picture at that
// level, pixel for pixel; a start-up that fails, a refused picture or a file that cannot be written
// leave an earlier file as it was and no other file behind.
#include "MainFormFixture.h"

#include "platform/BmpCodec.h"
#include "platform/PngCodec.h"
#include "platform/TJPEGImage.h"
#include "platform/Threads.h"
#include "program/Export.h"

#include <QBuffer>
#include <QImageWriter>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <jerror.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace skarnel;
using namespace skarnel::test;

namespace {

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The built program in `directory`, with no display to reach and, in the environment, a platform
// that would need one: the export has to choose its own.
Run RunProgram(const std::string& directory, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(directory));
    process.start(QStringLiteral(SKARNEL_PROGRAM), arguments);
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        return {-1, {}, "did not end"};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

std::string SampleFile(const char* name) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(std::string(SKARNEL_SAMPLE) + "/" + name);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

QImage AsRgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB888);
}

QString Path(const std::string& path) {
    return QString::fromStdString(path);
}

const std::vector<std::uint8_t> Earlier{'e', 'a', 'r', 'l', 'i', 'e', 'r', '\n'};

// What the export's JPEG files have always held: the picture as Qt's own JPEG writer makes it at
// quality 100, decoded.
QImage QtJpegOf(const QImage& picture) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(100);
    if (!writer.write(picture)) return {};
    return QImage::fromData(buffer.data(), "jpeg");
}

// The picture the export of the window's level must hold, as read back from a file of `format`.
QImage ExpectedPicture(const TMainForm& form, const QByteArray& format) {
    TBitmap shown = ShownPicture(form);
    const QImage picture = ImageView(shown);
    return AsRgb(format == "jpeg" ? QtJpegOf(picture) : picture);
}

// A large map of one colour, every row the same one handed to libjpeg: a per-pixel source would take
// most of the test's time.
std::vector<std::uint8_t> FlatJpeg(int width, int height, Rgb colour) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error); // a failure here is the fixture's: libjpeg ends the test
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row;
    for (int x = 0; x < width; ++x)
        row.insert(row.end(), {colour.r, colour.g, colour.b});
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_scanlines(&cinfo, rows, 1);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// An 8-bit BMP's colour indices all lie inside its table.
bool IndicesInsideTable(const std::string& file) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
    const TBitmap read = DecodeBmp(bytes);
    if (read.PixelFormat() != TPixelFormat::pf8bit) return true;
    for (int y = 0; y < read.Height(); ++y)
        for (int x = 0; x < read.Width(); ++x)
            if (read.ScanLine(y)[x] >= read.Palette().size()) return false;
    return true;
}

} // namespace

class ExportTest : public QObject {
    Q_OBJECT

private slots:
    void everyLevelOfTheSampleWorldIsTheWindowsPicture();
    void startupFailuresWriteNothing_data();
    void startupFailuresWriteNothing();
    void refusedPictureWritesNothing();
    void unwritableFileKeepsWhatWasThere_data();
    void unwritableFileKeepsWhatWasThere();
    void existingFileIsReplacedWhole_data();
    void existingFileIsReplacedWhole();
    void bandsOfAFewRowsGiveTheWindowsPicture_data();
    void bandsOfAFewRowsGiveTheWindowsPicture();
    void pngOnSeveralThreadsIsTheOneThreadFile();
    void aLevelIsNeverHeldWhole_data();
    void aLevelIsNeverHeldWhole();
    void emptyLevelIsThePicturesFault_data();
    void emptyLevelIsThePicturesFault();
    void specialFileIsNotReplaced();
    void overSizeBmpIsRefusedBeforeAnything();
};

void ExportTest::everyLevelOfTheSampleWorldIsTheWindowsPicture() {
    World world({.Map = Bytes(SampleFile("bigmap.jpg")), .Database = SampleFile("mwmain.gdb")});
    TempDir out;
    std::vector<std::string> expectedFiles;
    for (int level = 0; level < 7; ++level) {
        const QString file = QStringLiteral("level %1.png").arg(level);
        const Run run = RunProgram(
            out.Path(), {QStringLiteral("--export"), QString::number(level), file, Path(world.Dir().Path())});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.exitCode, 0);
        expectedFiles.push_back(file.toStdString());
    }
    QCOMPARE(DirectoryEntries(out.Path()), expectedFiles);
    QCOMPARE(DirectoryEntries(world.Dir().Path()), (std::vector<std::string>{"bigmap.jpg", "mwmain.gdb"}));

    TMainForm& form = world.Start();
    QVERIFY(world.Errors.Messages.isEmpty());
    for (int level = 0; level < 7; ++level) {
        if (level > 0) Click(form.ToolButtonZoomIn);
        QCOMPARE(form.ZoomIndex, level);
        const QImage exported = AsRgb(QImage(Path(out.File(expectedFiles[level]))));
        // The whole picture the window holds, markers and labels included...
        TBitmap whole = ShownPicture(form);
        QCOMPARE(exported, AsRgb(ImageView(whole)));
        // ...and what it paints of it in the viewport.
        const QImage shown = AsRgb(form.PanelMap->grab().toImage());
        QCOMPARE(shown, exported.copy(QRect(-form.ImageMap->Left(), -form.ImageMap->Top(),
                                            TMainForm::ViewportWidth, TMainForm::ViewportHeight)));
    }
}

void ExportTest::startupFailuresWriteNothing_data() {
    QTest::addColumn<bool>("mapPresent");
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QString>("database"); // the file's text; "<absent>" or "<fifo>"
    QTest::addColumn<QByteArray>("message");

    const QByteArray good(reinterpret_cast<const char*>(StandardMapJpeg().data()),
                          static_cast<qsizetype>(StandardMapJpeg().size()));
    const QString places = QString::fromStdString(DatabaseRecord("Harbour", 0, 0, 0));
    const QByteArray jpegError("skarnel: JPEG error #%1.\n");
    QTest::newRow("no map") << false << QByteArray() << places
                            << QByteArray("skarnel: no file bigmap.jpg in the working directory\n");
    QTest::newRow("not a JPEG") << true << QByteArray("GIF89a, not a JPEG") << places
                                << QByteArray(jpegError).replace("%1", QByteArray::number(JERR_NO_SOI));
    QTest::newRow("empty map") << true << QByteArray() << places
                               << QByteArray(jpegError).replace("%1", QByteArray::number(JERR_INPUT_EMPTY));
    std::vector<std::uint8_t> bomb = StandardMapJpeg();
    QVERIFY(PatchFrameSize(bomb, 65000, 65000));
    QTest::newRow("map too large")
        << true << QByteArray(reinterpret_cast<const char*>(bomb.data()), static_cast<qsizetype>(bomb.size()))
        << places
        << QStringLiteral("skarnel: The map of 65000 \u00D7 65000 pixels is too large: the limit is "
                          "268435456 pixels, which --max-pixels raises.\n")
               .toUtf8();
    // A progressive map whose last scan is repeated until its scans pass any encoder's.
    const std::vector<std::uint8_t> scans =
        RepeatLastScan(EncodeJpeg(660, 760, JpegKind::Colour, Stripes({{20, 90, 160}, {200, 180, 40}}, 30),
                                  {.progressive = true}),
                       TJPEGImage::MaxScans);
    QTest::newRow("map in too many scans")
        << true
        << QByteArray(reinterpret_cast<const char*>(scans.data()), static_cast<qsizetype>(scans.size()))
        << places
        << QStringLiteral(
               "skarnel: The map of 660 \u00D7 760 pixels is coded in more than 100 scans, which no "
               "encoder writes.\n")
               .toUtf8();
    QTest::newRow("no database") << true << good << QStringLiteral("<absent>")
                                 << QByteArray("skarnel: no file mwmain.gdb in the working directory\n");
    QTest::newRow("database is a FIFO")
        << true << good << QStringLiteral("<fifo>") << QByteArray("skarnel: Cannot open file mwmain.gdb.\n");
    QTest::newRow("malformed number")
        << true << good
        << places + QStringLiteral("[location]\nname: Broken\n-\n-\ntier: 3 \n-\n-\npos:  1,2\n")
        << QByteArray("skarnel: '3 ' is not a valid integer value.\n");
}

void ExportTest::startupFailuresWriteNothing() {
    QFETCH(bool, mapPresent);
    QFETCH(QByteArray, map);
    QFETCH(QString, database);
    QFETCH(QByteArray, message);
    WorldFiles files;
    files.Map = mapPresent ? std::optional(std::vector<std::uint8_t>(map.begin(), map.end())) : std::nullopt;
    files.Database = database.startsWith(u'<') ? std::nullopt : std::optional(database.toStdString());
    World world(files);
    if (database == QLatin1String("<fifo>"))
        QCOMPARE(::mkfifo(world.Dir().File("mwmain.gdb").c_str(), 0600), 0);
    const std::vector<std::string> worldEntries = DirectoryEntries(world.Dir().Path());
    TempDir out;
    WriteFileBytes(out.File("map.png"), Earlier);

    // In the world folder itself, since a FOLDER without a map is refused before start-up.
    const Run run = RunProgram(world.Dir().Path(),
                               {QStringLiteral("--export"), QStringLiteral("2"), Path(out.File("map.png"))});
    QCOMPARE(run.err, message);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(ReadFileBytes(out.File("map.png")), Earlier);
    QCOMPARE(DirectoryEntries(out.Path()), std::vector<std::string>{"map.png"});
    QCOMPARE(DirectoryEntries(world.Dir().Path()), worldEntries);
}

// The memory limit refuses the picture of a level on the way: the same message as the error box's,
// and the earlier file stays.
void ExportTest::refusedPictureWritesNothing() {
    World world({.Database = DatabaseRecord("Harbour", 0, 0, 0)});
    TMainForm& form = world.Start();
    TempDir out;
    WriteFileBytes(out.File("map.png"), Earlier);
    form.ZoomFactors[2] = 27.0f; // 660 × 27 by 760 × 27 at 3 bytes a pixel is just over the limit
    QCOMPARE(ExportPicture(form, 3, Path(out.File("map.png")), "png"),
             QStringList{QStringLiteral("Not enough memory for a picture of 17820 \u00D7 20520 pixels.")});
    QCOMPARE(form.ZoomIndex, 1);
    QVERIFY(world.Errors.Messages.isEmpty()); // reported by the export, not in a box
    QCOMPARE(ReadFileBytes(out.File("map.png")), Earlier);
    QCOMPARE(DirectoryEntries(out.Path()), std::vector<std::string>{"map.png"});
}

void ExportTest::unwritableFileKeepsWhatWasThere_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FILE is a folder") << QStringLiteral("folder");
    QTest::newRow("FILE's folder is missing") << QStringLiteral("missing");
    QTest::newRow("FILE's folder cannot be written") << QStringLiteral("read-only");
    QTest::newRow("FILE is a link to another file") << QStringLiteral("link");
}

void ExportTest::unwritableFileKeepsWhatWasThere() {
    QFETCH(QString, kind);
    World world({.Database = DatabaseRecord("Harbour", 0, 0, 0)});
    TMainForm& form = world.Start();
    TempDir out;
    std::string file = out.File("map.png");
    if (kind == QLatin1String("folder")) std::filesystem::create_directory(file);
    if (kind == QLatin1String("missing")) file = out.File("missing/map.png");
    if (kind == QLatin1String("read-only")) WriteFileBytes(file, Earlier);
    if (kind == QLatin1String("link")) {
        WriteFileBytes(out.File("target.png"), Earlier);
        std::filesystem::create_symlink("target.png", file);
    }
    const std::vector<std::string> before = DirectoryEntries(out.Path());

    QStringList errors;
    if (kind == QLatin1String("read-only")) {
        QCOMPARE(::chmod(out.Path().c_str(), 0555), 0);
        // The effective user of nobody when we are root, whom file modes do not stop.
        const bool root = ::geteuid() == 0;
        QVERIFY(!root || ::seteuid(65534) == 0);
        errors = ExportPicture(form, 1, Path(file), "png");
        QVERIFY(!root || ::seteuid(0) == 0);
        QCOMPARE(::chmod(out.Path().c_str(), 0700), 0);
        QCOMPARE(ReadFileBytes(file), Earlier);
    } else {
        errors = ExportPicture(form, 1, Path(file), "png");
    }
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].startsWith(QStringLiteral("Cannot write %1: ").arg(Path(file))),
             qPrintable(errors[0]));
    QVERIFY2(errors[0].endsWith(u'.'), qPrintable(errors[0]));
    QCOMPARE(DirectoryEntries(out.Path()), before);
    if (kind == QLatin1String("link")) {
        QVERIFY(std::filesystem::is_symlink(file));
        QCOMPARE(ReadFileBytes(out.File("target.png")), Earlier);
    }
    if (kind == QLatin1String("folder")) QVERIFY(std::filesystem::is_empty(file));
}

void ExportTest::existingFileIsReplacedWhole_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("greyscale"); // a map of palette indices
    QTest::newRow("PNG") << QStringLiteral("map.png") << QByteArray("png") << false;
    QTest::newRow("BMP") << QStringLiteral("map.bmp") << QByteArray("bmp") << false;
    QTest::newRow("JPEG") << QStringLiteral("map.jpg") << QByteArray("jpeg") << false;
    QTest::newRow("PNG of a greyscale map") << QStringLiteral("map.png") << QByteArray("png") << true;
    QTest::newRow("BMP of a greyscale map") << QStringLiteral("map.bmp") << QByteArray("bmp") << true;
}

void ExportTest::existingFileIsReplacedWhole() {
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(bool, greyscale);
    WorldFiles files{.Database =
                         DatabaseRecord("Harbour", 0, 0, 0) + DatabaseRecord("Cove", 2, 40000, 50000)};
    if (greyscale)
        files.Map = EncodeJpeg(660, 760, JpegKind::Greyscale, [](int x, int y) {
            const auto level = static_cast<std::uint8_t>((x + y) * 255 / 1418);
            return Rgb{level, level, level};
        });
    World world(files);
    TMainForm& form = world.Start();
    QCOMPARE(form.MapPixelFormat, greyscale ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
    TempDir out;
    const std::string file = out.File(name.toStdString());
    WriteFileBytes(file, Earlier);
    QCOMPARE(ExportPicture(form, 4, Path(file), format), QStringList());
    QCOMPARE(form.ZoomIndex, 4);
    QCOMPARE(DirectoryEntries(out.Path()), std::vector<std::string>{name.toStdString()});
    const QImage written(Path(file), format.constData());
    TBitmap shown = ShownPicture(form);
    const QImage picture = AsRgb(ImageView(shown));
    if (format == "jpeg")
        QCOMPARE(written.size(), picture.size()); // lossy
    else
        QCOMPARE(AsRgb(written), picture);
    struct stat status {};
    QCOMPARE(::stat(file.c_str(), &status), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QCOMPARE(status.st_mode & 0777, 0666 & ~mask);
}

void ExportTest::bandsOfAFewRowsGiveTheWindowsPicture_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("greyscale");
    QTest::addColumn<int>("bandRows");
    QTest::newRow("PNG, bands of 7 rows") << QByteArray("png") << false << 7;
    QTest::newRow("BMP, bands of 7 rows") << QByteArray("bmp") << false << 7;
    QTest::newRow("PNG of a greyscale map, one row a band") << QByteArray("png") << true << 1;
    QTest::newRow("BMP of a greyscale map, bands of 64 rows") << QByteArray("bmp") << true << 64;
    QTest::newRow("JPEG, bands of 7 rows") << QByteArray("jpeg") << false << 7;
    QTest::newRow("JPEG of a greyscale map, bands of 64 rows") << QByteArray("jpeg") << true << 64;
}

void ExportTest::bandsOfAFewRowsGiveTheWindowsPicture() {
    // A band's edge cuts through markers and labels, and the last band is short: the file must
    // still hold the window's picture, pixel for pixel, at every level.
    QFETCH(QByteArray, format);
    QFETCH(bool, greyscale);
    QFETCH(int, bandRows);
    WorldFiles files{.Database = DatabaseRecord("Harbour", 0, 0, 0) +
                                 DatabaseRecord("Cove", 2, 40000, 50000) +
                                 DatabaseRecord("Long Name Upon The Hill", 0, 10000, 20000)};
    if (greyscale)
        files.Map = EncodeJpeg(661, 759, JpegKind::Greyscale, [](int x, int y) {
            const auto level = static_cast<std::uint8_t>((x * 3 + y) % 251);
            return Rgb{level, level, level};
        });
    World world(files);
    TMainForm& form = world.Start();
    SetExportBandRows(bandRows);
    TempDir out;
    for (int level : {0, 2, 3, 6}) {
        const std::string file = out.File("map." + format.toStdString());
        QCOMPARE(ExportPicture(form, level, Path(file), format), QStringList());
        // A JPEG holds what Qt's writer at quality 100 made of the whole picture, to the pixel.
        QCOMPARE(AsRgb(QImage(Path(file), format.constData())), ExpectedPicture(form, format));
        // The indices of a greyscale level (a palette of fewer than 256 greys) lie in the table.
        if (format == "bmp")
            QVERIFY2(IndicesInsideTable(file), qPrintable(QStringLiteral("level %1").arg(level)));
    }
    SetExportBandRows(0);
}

// A level of many bands and many more pieces, compressed on several threads: the file is the one
// the calling thread makes alone (no thread to be had), byte for byte, and holds the window's picture.
void ExportTest::pngOnSeveralThreadsIsTheOneThreadFile() {
    World world({.Database = DatabaseRecord("Harbour", 0, 0, 0) + DatabaseRecord("Cove", 2, 40000, 50000) +
                             DatabaseRecord("Long Name Upon The Hill", 0, 10000, 20000)});
    TMainForm& form = world.Start();
    SetExportBandRows(7);
    TempDir out;
    for (int level : {2, 6}) {
        SetPngCompression(3, 16 << 10);
        QCOMPARE(ExportPicture(form, level, Path(out.File("threads.png")), "png"), QStringList());
        RefuseThreadStarts(true);
        const QStringList alone = ExportPicture(form, level, Path(out.File("alone.png")), "png");
        RefuseThreadStarts(false);
        QCOMPARE(alone, QStringList());
        QCOMPARE(ReadFileBytes(out.File("threads.png")), ReadFileBytes(out.File("alone.png")));
        QCOMPARE(AsRgb(QImage(Path(out.File("threads.png")), "png")), ExpectedPicture(form, "png"));
    }
    SetPngCompression(0);
    SetExportBandRows(0);
}

namespace {

// One row a format the export writes, for the tests that hold in each.
void AddEveryFormat() {
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("PNG") << QByteArray("png");
    QTest::newRow("BMP") << QByteArray("bmp");
    QTest::newRow("JPEG") << QByteArray("jpeg");
}

} // namespace

void ExportTest::aLevelIsNeverHeldWhole_data() {
    AddEveryFormat();
}

// With bands of 16 rows and no bitmap allowed more than a few of them, level 6 (16 times the map's
// pixels) is still written whole: the export holds the map and one band, never the level.
void ExportTest::aLevelIsNeverHeldWhole() {
    QFETCH(QByteArray, format);
    World world({.Database = DatabaseRecord("Harbour", 0, 0, 0) + DatabaseRecord("Cove", 2, 40000, 50000)});
    TMainForm& form = world.Start();
    TempDir out;
    const std::string file = out.File("map." + format.toStdString());
    SetExportBandRows(16);
    const std::size_t limit = MaxBitmapBytes();
    // The map's own bitmap, and a band's many times over; a quarter of level 6.
    SetMaxBitmapBytes(std::size_t{6} << 20);
    QStringList errors;
    try {
        errors = ExportPicture(form, 6, Path(file), format);
    } catch (const std::exception& error) {
        errors << QString::fromUtf8(error.what());
    }
    SetMaxBitmapBytes(limit);
    SetExportBandRows(0);
    QCOMPARE(errors, QStringList());
    QCOMPARE(form.ZoomIndex, 6);
    QCOMPARE(AsRgb(QImage(Path(file), format.constData())), ExpectedPicture(form, format));
}

void ExportTest::emptyLevelIsThePicturesFault_data() {
    AddEveryFormat();
}

// A map one pixel wide has no picture at level 0 (half a pixel): the message says so, and no file
// is written, whatever the format.
void ExportTest::emptyLevelIsThePicturesFault() {
    QFETCH(QByteArray, format);
    World world({.Map = EncodeJpeg(1, 40, JpegKind::Colour,
                                   [](int, int y) {
                                       return Rgb{static_cast<std::uint8_t>(6 * y), 90, 200};
                                   }),
                 .Database = DatabaseRecord("Harbour", 0, 0, 0)});
    TMainForm& form = world.Start();
    QVERIFY(world.Errors.Messages.isEmpty());
    TempDir out;
    const std::string file = out.File("map." + format.toStdString());
    WriteFileBytes(file, Earlier);
    QCOMPARE(ExportPicture(form, 0, Path(file), format),
             QStringList{QStringLiteral("The picture of zoom level 0 is empty (0 \u00D7 20 pixels): there is "
                                        "nothing to write.")});
    QCOMPARE(ReadFileBytes(file), Earlier);
    QCOMPARE(DirectoryEntries(out.Path()), std::vector<std::string>{"map." + format.toStdString()});
}

// A FIFO, a socket or a device of FILE's name stays what it is, and so does a symbolic link: the
// program refuses it before the world is opened (exit 2, one line) and lets a reader waiting on the
// FIFO go.
void ExportTest::specialFileIsNotReplaced() {
    World world({.Database = DatabaseRecord("Harbour", 0, 0, 0)});
    TempDir out;
    const std::string fifo = out.File("map.png");
    QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader already waiting for a writer, as a pipeline's next program would.
    QProcess reader;
    reader.start(QStringLiteral("cat"), {Path(fifo)});
    QVERIFY(reader.waitForStarted());
    QTest::qWait(200);
    const Run run = RunProgram(out.Path(), {QStringLiteral("--export"), QStringLiteral("1"),
                                            QStringLiteral("map.png"), Path(world.Dir().Path())});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err,
             QStringLiteral("skarnel: will not write a picture to %1: it is a FIFO, not a regular file\n")
                 .arg(Path(fifo))
                 .toUtf8());
    // The reader sees the end of an empty stream.
    QVERIFY(reader.waitForFinished(10000));
    QCOMPARE(reader.exitCode(), 0);
    QCOMPARE(reader.readAllStandardOutput(), QByteArray());
    struct stat status {};
    QCOMPARE(::lstat(fifo.c_str(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
    QCOMPARE(DirectoryEntries(out.Path()), std::vector<std::string>{"map.png"});

    // FILE a symbolic link, to the FIFO with a reader waiting or to a file: refused as the command
    // line is read, the reader let go, the link and what it names as they were.
    WriteFileBytes(out.File("target.png"), Earlier);
    for (const char* target : {"map.png", "target.png"}) {
        const std::string link = out.File("link.png");
        std::filesystem::remove(link);
        std::filesystem::create_symlink(target, link);
        QProcess waiting;
        if (std::string(target) == "map.png") {
            waiting.start(QStringLiteral("cat"), {Path(link)});
            QVERIFY(waiting.waitForStarted());
            QTest::qWait(200);
        }
        const Run linked = RunProgram(out.Path(), {QStringLiteral("--export"), QStringLiteral("1"),
                                                   QStringLiteral("link.png"), Path(world.Dir().Path())});
        QCOMPARE(linked.exitCode, 2);
        QCOMPARE(linked.err, QStringLiteral("skarnel: will not write a picture to %1: it is a symbolic link, "
                                            "which an export does not follow\n")
                                 .arg(Path(link))
                                 .toUtf8());
        if (waiting.state() != QProcess::NotRunning) {
            QVERIFY(waiting.waitForFinished(10000));
            QCOMPARE(waiting.exitCode(), 0);
            QCOMPARE(waiting.readAllStandardOutput(), QByteArray());
        }
        QVERIFY(std::filesystem::is_symlink(link));
        QCOMPARE(std::filesystem::read_symlink(link).string(), std::string(target));
    }
    QCOMPARE(ReadFileBytes(out.File("target.png")), Earlier);
    QCOMPARE(::lstat(fifo.c_str(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
    std::filesystem::remove(out.File("link.png"));
    std::filesystem::remove(out.File("target.png"));

    // The window's own export refuses them as well: a device, a FIFO.
    TMainForm& form = world.Start();
    QCOMPARE(ExportPicture(form, 1, QStringLiteral("/dev/null"), "png"),
             QStringList{QStringLiteral("Cannot write /dev/null: a device, not a regular file.")});
    QCOMPARE(ExportPicture(form, 1, Path(fifo), "png"),
             QStringList{QStringLiteral("Cannot write %1: a FIFO, not a regular file.").arg(Path(fifo))});
    QVERIFY(S_ISFIFO(status.st_mode));
}

// Level 6 of a 9472² map is 37888² pixels: a BMP of 4.3 GB, past what the format's 32-bit sizes
// hold. The program says so, naming the limit and PNG, before anything is drawn or written.
void ExportTest::overSizeBmpIsRefusedBeforeAnything() {
    World world(
        {.Map = FlatJpeg(9472, 9472, Rgb{30, 90, 160}), .Database = DatabaseRecord("Harbour", 0, 0, 0)});
    TempDir out;
    const std::string file = out.File("map.bmp");
    WriteFileBytes(file, Earlier);
    const Run run = RunProgram(out.Path(), {QStringLiteral("--export"), QStringLiteral("6"),
                                            QStringLiteral("map.bmp"), Path(world.Dir().Path())});
    QCOMPARE(run.err,
             QStringLiteral("skarnel: Cannot write %1: the picture needs a BMP file of 4306501686 bytes, "
                            "past the format's limit of 4 GiB (4294967295 bytes): write it as PNG (.png) "
                            "instead.\n")
                 .arg(Path(file))
                 .toUtf8());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(ReadFileBytes(file), Earlier);
    QCOMPARE(DirectoryEntries(out.Path()), std::vector<std::string>{"map.bmp"});
}

SKARNEL_WIDGET_TEST_MAIN(ExportTest)
#include "tst_export.moc"
