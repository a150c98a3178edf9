/*
 * Checks the bundled image resources through Qt's readers. For each listed file, every frame must
 * decode and show at least one visible pixel, and the frame sizes, sorted by area, must equal the
 * expected list. The images within one group must differ pixel for pixel. Every flag must be a
 * lowercase 16x11 image, and Visitor's OS, browser and country fields must lead to an existing
 * image or to none. initTestCase registers the resources and the plug-in path before any _data
 * function runs, and each _data function feeds its rows to the slot of the same name through
 * QFETCH.
 */
#include "Network/Visitor.h"

#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QtTest>

#include <algorithm>

namespace {
using Sizes = QList<QSize>;

// Keeps the given order, so square({16, 32}) gives 16x16 then 32x32; rows must list sides in
// ascending order because imageHasItsSizes compares them with sizes sorted by area.
Sizes square(std::initializer_list<int> sides)
{
    Sizes sizes;
    for (int side : sides)
        sizes << QSize(side, side);
    return sizes;
}

// Converting to ARGB32 lets qAlpha read a real alpha for any source format (an opaque format comes
// out with alpha 255). The scan stops at the first pixel with alpha above zero, so a fully
// transparent or zero-sized image gives false.
bool painted(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) > 0)
                return true;
    return false;
}

// Both sides of the != in imagesOfOneRowDiffer go through here, so a pair is compared in the same
// pixel format; a missing file yields a null image.
QImage imageOf(const QString& path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

// A key counts as found only when QIcon reports at least one size; the rows that expect no image
// rely on this list being empty.
bool hasIcon(const QString& path)
{
    return !QIcon(path).availableSizes().isEmpty();
}
} // namespace

// Lets QTest::addColumn<Sizes> and QFETCH carry a QList<QSize> as one column.
Q_DECLARE_METATYPE(Sizes)

class TestImages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void imageHasItsSizes_data();
    void imageHasItsSizes();
    void imagesOfOneRowDiffer_data();
    void imagesOfOneRowDiffer();
    void everyCountryIsAFlag();
    void visitorKeysFindTheirIcons_data();
    void visitorKeysFindTheirIcons();
};

void TestImages::initTestCase()
{
    // Both resource bundles must be registered before any ":/Images/..." path resolves; QtTest
    // calls initTestCase before every _data function.
    Q_INIT_RESOURCE(Business);
    Q_INIT_RESOURCE(Images);
    // The plug-in path of the console, so that the .ico rows prove that its image
    // plug-in is where the console looks.
    QCoreApplication::setLibraryPaths(
        {QCoreApplication::applicationDirPath() + QStringLiteral("/../PlugIns")});
}

// A row is named by its relative path, while the path column holds the full resource path.
void TestImages::imageHasItsSizes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Sizes>("sizes");
    // A local table keeps each path next to its sizes; an .ico row lists one size per frame,
    // smallest first.
    const struct
    {
        const char* path;
        Sizes sizes;
    } rows[] = {
        {"Error.png", square({16})},
        {"information.png", square({16})},
        {"warning.png", square({16})},
        {"Ribbon/system_preferences.png", square({32})},
        {"Statuses/offline16.png", square({16})},
        {"Statuses/away16.png", square({16})},
        {"Statuses/2ndline16.png", square({16})},
        {"Statuses/online16.png", square({16})},
        {"Statuses/offline32.png", square({32})},
        {"Statuses/away32.png", square({32})},
        {"Statuses/2ndline32.png", square({32})},
        {"Statuses/online32.png", square({32})},
        {"Statuses/connecting32.png", square({32})},
        {"MainMenu/colored/settings.png", square({32})},
        {"MainMenu/colored/bugreport.png", square({32})},
        {"MainMenu/colored/about.png", square({32})},
        {"MainMenu/colored/onlinehelp.png", square({32})},
        {"MainMenu/colored/US.png", square({32})},
        {"MainMenu/colored/RU.png", square({32})},
        {"MainMenu/relogin.png", square({16})},
        {"MainMenu/exit.png", square({16})},
        {"Settings/settings32.png", square({32})},
        {"List.png", square({16})},
        {"Customer.png", square({16})},
        {"x.png", square({16})},
        {"d.png", square({16})},
        {"r.png", square({16})},
        {"failed.png", square({16})},
        {"Chat/seize_visitor.png", square({16})},
        {"Cobrowse/arrow_default.png", square({16})},
        {"Cobrowse/arrow_checked.png", square({16})},
        {"Cobrowse/highlight_default.png", square({16})},
        {"Cobrowse/highlight_checked.png", square({16})},
        {"Cobrowse/redirect_default.png", square({16})},
        {"QuickResponses/add.png", square({16})},
        {"QuickResponses/edit.png", square({16})},
        {"QuickResponses/new.png", square({32})},
        {"QuickResponses/warning.png", square({32})},
        {"QuickResponses/texture.png", square({16})},
        {"Visitors/cobrowse_icon.png", square({16})},
        {"Visitors/pages.png", square({16})},
        {"Visitors/view.png", square({16})},
        {"Visitors/time.png", square({16})},
        {"Visitors/collapsed.png", square({16})},
        {"Visitors/open.png", square({16})},
        {"Visitors/icon_plus.png", square({16})},
        {"Visitors/icon_minus.png", square({16})},
        {"Os/win7.png", square({16})},
        {"Os/mac.png", square({16})},
        {"Os/android.png", square({16})},
        {"Os/linux.png", square({16})},
        {"Os/apple.png", square({16})},
        {"Os/xp.png", square({16})},
        {"Os/xp2.png", square({16})},
        {"Browsers/android.png", square({16})},
        {"Browsers/chrome.png", square({16})},
        {"Browsers/ie.png", square({16})},
        {"Browsers/safari.png", square({16})},
        {"Browsers/opera.png", square({16})},
        {"Browsers/firefox.png", square({16})},
        {"Countries/catalonia.png", {QSize(16, 11)}},
        {"Countries/england.png", {QSize(16, 11)}},
        {"Countries/fam.png", {QSize(16, 11)}},
        {"Countries/scotland.png", {QSize(16, 11)}},
        {"Countries/unknown.png", {QSize(16, 11)}},
        {"Countries/wales.png", {QSize(16, 11)}},
        {"Countries/us.png", {QSize(16, 11)}},
        {"Countries/ru.png", {QSize(16, 11)}},
        {"Logo/64.png", square({64})},
        {"Logo/32.ico", square({16, 32})},
        {"Logo/64.ico", square({16, 24, 32, 48, 64})},
        {"Logo/login_logo.png", {QSize(256, 48)}},
    };
    // The char pointer doubles as the row name, so a failure report shows the short relative path.
    for (const auto& row : rows)
        QTest::newRow(row.path) << QStringLiteral(":/Images/") + QLatin1String(row.path) << row.sizes;
}

// Every frame is read (an .ico holds several) and must show something.
void TestImages::imageHasItsSizes()
{
    QFETCH(QString, path);
    QFETCH(Sizes, sizes);
    // Checking existence first makes a missing file fail with its own path rather than with a
    // reader error.
    QVERIFY2(QFile::exists(path), qPrintable(path));
    QImageReader reader(path);
    Sizes read;
    // The do-while always reads at least one frame; for a single-image PNG jumpToNextImage returns
    // false and the loop ends after that frame.
    do {
        const QImage frame = reader.read();
        // A frame that fails to decode reports the reader's error text.
        QVERIFY2(!frame.isNull(), qPrintable(reader.errorString()));
        QVERIFY2(painted(frame), "a blank image");
        read << frame.size();
    } while (reader.jumpToNextImage());
    // Sorting by area makes the reader's frame order irrelevant: frames read as 32x32, 16x16
    // become 16x16, 32x32 and match square({16, 32}). No expected list holds two sizes of equal
    // area, so the unstable sort cannot reorder them.
    const auto byArea = [](const QSize& a, const QSize& b) {
        return a.width() * a.height() < b.width() * b.height();
    };
    std::sort(read.begin(), read.end(), byArea);
    QCOMPARE(read, sizes);
    // What the widgets and the list's delegate use.
    QCOMPARE(QIcon(path).availableSizes().size(), sizes.size());
}

// Paths are base names without ".png"; the test adds the prefix and suffix.
void TestImages::imagesOfOneRowDiffer_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("log entries") << QStringList{"Error", "information", "warning"};
    QTest::newRow("states 16") << QStringList{"Statuses/offline16", "Statuses/away16", "Statuses/2ndline16",
                                              "Statuses/online16"};
    QTest::newRow("states 32") << QStringList{"Statuses/offline32", "Statuses/away32", "Statuses/2ndline32",
                                              "Statuses/online32", "Statuses/connecting32"};
    QTest::newRow("menu strip") << QStringList{"MainMenu/colored/settings", "MainMenu/colored/bugreport",
                                               "MainMenu/colored/about", "MainMenu/colored/onlinehelp"};
    QTest::newRow("languages") << QStringList{"MainMenu/colored/US", "MainMenu/colored/RU"};
    QTest::newRow("account menu") << QStringList{"MainMenu/relogin", "MainMenu/exit"};
    QTest::newRow("follow") << QStringList{"Cobrowse/arrow_default", "Cobrowse/arrow_checked"};
    QTest::newRow("highlight") << QStringList{"Cobrowse/highlight_default", "Cobrowse/highlight_checked"};
    QTest::newRow("group rows") << QStringList{"Visitors/icon_plus", "Visitors/icon_minus"};
    QTest::newRow("branches") << QStringList{"Visitors/collapsed", "Visitors/open"};
    QTest::newRow("list columns") << QStringList{"Visitors/cobrowse_icon", "Visitors/pages", "Visitors/view",
                                                 "Visitors/time"};
    QTest::newRow("browsers") << QStringList{"Browsers/android", "Browsers/chrome", "Browsers/ie",
                                             "Browsers/safari",  "Browsers/opera",  "Browsers/firefox"};
    QTest::newRow("systems") << QStringList{"Os/win7", "Os/mac", "Os/android", "Os/linux", "Os/xp"};
}

// Two states or two looks drawn alike would tell the operator nothing.
void TestImages::imagesOfOneRowDiffer()
{
    // Every pair in a row is compared once, so n paths give n(n-1)/2 checks, for example 15 for
    // the six browsers.
    QFETCH(QStringList, paths);
    for (int i = 0; i < paths.size(); ++i) {
        const QImage a = imageOf(QStringLiteral(":/Images/%1.png").arg(paths[i]));
        QVERIFY2(!a.isNull(), qPrintable(paths[i]));
        for (int j = i + 1; j < paths.size(); ++j)
            QVERIFY2(a != imageOf(QStringLiteral(":/Images/%1.png").arg(paths[j])),
                     qPrintable(paths[i] + QStringLiteral(" looks like ") + paths[j]));
    }
}

void TestImages::everyCountryIsAFlag()
{
    // The country list is whatever the resource folder holds, so any flag added later is checked
    // by the loop below without a table entry.
    const QStringList names = QDir(QStringLiteral(":/Images/Countries")).entryList(QDir::Files);
    // Only names of exactly two lowercase letters count as codes: "ru.png" counts, "catalonia.png"
    // does not. At least 240 of them must exist, and the count is printed on failure.
    const QStringList codes = names.filter(QRegularExpression(QStringLiteral("^[a-z]{2}\\.png$")));
    QVERIFY2(codes.size() >= 240, qPrintable(QString::number(codes.size())));
    // The loop covers every file, named regions included. Lowercase names matter because the key
    // test lowers the country code before building the path.
    for (const QString& name : names) {
        QVERIFY2(name == name.toLower(), qPrintable(name));
        QCOMPARE(QImage(QStringLiteral(":/Images/Countries/") + name).size(), QSize(16, 11));
    }
}

// One found flag covers all three keys of a row: the OS, browser and country images must either
// all exist or all be missing.
void TestImages::visitorKeysFindTheirIcons_data()
{
    QTest::addColumn<QString>("os");
    QTest::addColumn<QString>("browser");
    QTest::addColumn<QString>("country");
    QTest::addColumn<bool>("found");
    QTest::newRow("windows") << "windows"
                             << "Internet Explorer"
                             << "ru" << true;
    QTest::newRow("windows xp") << "windows xp"
                                << "Chrome"
                                << "US" << true;
    QTest::newRow("windows 7") << "windows 7"
                               << "Mozilla Firefox"
                               << "de" << true;
    QTest::newRow("windows 8.1") << "windows 8.1"
                                 << "Opera"
                                 << "gb" << true;
    QTest::newRow("linux") << "linux"
                           << "Firefox"
                           << "ua" << true;
    QTest::newRow("mac") << "mac"
                         << "Safari"
                         << "fr" << true;
    QTest::newRow("iOS") << "iOS"
                         << "Mobile Safari"
                         << "jp" << true;
    QTest::newRow("android") << "android"
                             << "Android Browser"
                             << "br" << true;
    // The blanks around the OS test the trim in the test, and "catalonia" checks that a country
    // key longer than two letters still finds its file.
    QTest::newRow("apple, blanks") << " apple "
                                   << "chrome"
                                   << "catalonia" << true;
    QTest::newRow("unknown") << "Windows 10"
                             << "Lynx"
                             << "zz" << false;
    // With all keys empty the country path becomes ":/Images/Countries/.png", which must not
    // resolve.
    QTest::newRow("empty") << ""
                           << ""
                           << "" << false;
}

// The views turn a visitor's fields into image names; a key without an image is empty.
void TestImages::visitorKeysFindTheirIcons()
{
    QFETCH(QString, os);
    QFETCH(QString, browser);
    QFETCH(QString, country);
    QFETCH(bool, found);
    // A default Visitor gets only the three fields the icon keys come from.
    Visitor visitor;
    visitor.os = os;
    visitor.browserName = browser;
    visitor.countryCode = country;
    // OsIcon's result is trimmed before the path is built; BrowserIcon's is used as returned.
    QCOMPARE(hasIcon(QStringLiteral(":/Images/Os/") + visitor.OsIcon().trimmed() + QStringLiteral(".png")),
             found);
    QCOMPARE(hasIcon(QStringLiteral(":/Images/Browsers/") + visitor.BrowserIcon() + QStringLiteral(".png")),
             found);
    // The lowering happens here rather than in Visitor, so "US" turns into "us.png".
    QCOMPARE(hasIcon(QStringLiteral(":/Images/Countries/") + visitor.countryCode.toLower() +
                     QStringLiteral(".png")),
             found);
}

QTEST_MAIN(TestImages)
#include "tst_images.moc"
