// The settings window as an operator uses it: every key read into its widget when the
// window is built and written back when it goes, however it was closed; the folder checks
// of "Save settings" and of the folder chooser; the custom-field columns handed to the
// custom-fields service.

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/CustomFieldsHelper.h"
#include "Business/FilesHelper.h"
#include "Business/UIHelper.h"
#include "Desktop/Dialogs/SettingsWindow.h"
#include "Network/Network.h"
#include "Network/Notifications/FileNotification.h"
#include "support/ModalDialogs.h"
#include "support/Widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Bundles one open settings window with its child widgets, each found once by object name right
// after the window is built; a renamed or retyped widget leaves its pointer null, which complete()
// reports before any test dereferences it.
struct Window
{
    explicit Window(SettingsWindow* w) : window(w)
    {
        sounds = w->findChild<QCheckBox*>(QStringLiteral("chkEnableSound_2"));
        minimize = w->findChild<QCheckBox*>(QStringLiteral("chkMinimizeButClose"));
        notifications = w->findChild<QCheckBox*>(QStringLiteral("chkAlwaysShowNotification"));
        autoOffline = w->findChild<QCheckBox*>(QStringLiteral("chkAutoofline"));
        time = w->findChild<QLineEdit*>(QStringLiteral("txtTime"));
        status = w->findChild<QComboBox*>(QStringLiteral("cmbStatus"));
        folder = w->findChild<QLineEdit*>(QStringLiteral("txtDownloadFolder"));
        browse = w->findChild<QPushButton*>(QStringLiteral("cmdBrowseDownloads"));
        save = w->findChild<QPushButton*>(QStringLiteral("cmdSave"));
        fields = w->findChild<QTableWidget*>(QStringLiteral("tableCustomFields"));
        list = w->findChild<QListWidget*>(QStringLiteral("list"));
        stack = w->findChild<QStackedWidget*>(QStringLiteral("stack"));
        autoOfflineRow = w->findChild<QWidget*>(QStringLiteral("panelAutoOffline"));
    }
    // True only when all thirteen lookups found their widget; formAsBuilt checks this so the other
    // tests can use the pointers without null checks.
    bool complete() const
    {
        return sounds && minimize && notifications && autoOffline && time && status && folder && browse &&
               save && fields && list && stack && autoOfflineRow;
    }
    // Closes the window as its title-bar button does and waits until it is gone.
    bool closeAndWait()
    {
        // close() only queues the deletion, because the window carries WA_DeleteOnClose; qWaitFor
        // runs the event loop for up to 5000 ms until the QPointer goes null. Tests read the store
        // only after this returns true, once the window is really gone.
        window->close();
        return QTest::qWaitFor([this] { return window.isNull(); }, 5000);
    }

    // A QPointer, unlike the raw widget pointers below, turns null when the window is destroyed;
    // those raw pointers dangle after closeAndWait and must not be touched then.
    QPointer<SettingsWindow> window;
    QCheckBox* sounds = nullptr;
    QCheckBox* minimize = nullptr;
    QCheckBox* notifications = nullptr;
    QCheckBox* autoOffline = nullptr;
    QLineEdit* time = nullptr;
    QComboBox* status = nullptr;
    QLineEdit* folder = nullptr;
    QPushButton* browse = nullptr;
    QPushButton* save = nullptr;
    QTableWidget* fields = nullptr;
    QListWidget* list = nullptr;
    QStackedWidget* stack = nullptr;
    QWidget* autoOfflineRow = nullptr;
};

// The keys the window reads and writes, in the order of the data rows.
QStringList windowKeys()
{
    // keysRoundTrip indexes its stored and written lists by position in this list, so index 4 is
    // the minutes, 5 the state number and 6 the folder; reordering it shifts every data row.
    return {QStringLiteral("enableSounds"),
            QStringLiteral("minimizeButClose"),
            QStringLiteral("alwaysShowNotifications"),
            QStringLiteral("autoofline"),
            QStringLiteral("autoofline_time"),
            QStringLiteral("autoofline_status"),
            QStringLiteral("downloadsFolder")};
}

// Opens the store under the organization and application names that Settings reports, which
// initTestCase sets before the first call; each call builds a fresh QSettings object.
QSettings store()
{
    return QSettings(Settings::organizationName(), Settings::applicationName());
}

// The platform's download location, which may not exist yet; several tests remove it first to get
// a fresh home.
QString standardDownloads()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

// The window has no parent and is shown at once; it is freed either by its own close or by
// cleanup's deleteTopLevels.
Window open()
{
    auto* window = new SettingsWindow(nullptr);
    window->show();
    return Window(window);
}

// The custom-fields service is shared by every test, so init empties its known and shown sets.
CustomFieldsHelper* customFields()
{
    return Core::customFields();
}

// A folder that exists but that this process cannot write, root included.
QString readOnlyFolder()
{
    // Each candidate must be an existing directory that isWritable reports false for. When neither
    // qualifies, the empty result makes the data functions skip their read-only rows.
    for (const QString& candidate : {QStringLiteral("/proc/1"), QStringLiteral("/sys/fs/cgroup")}) {
        const QFileInfo info(candidate);
        if (info.isDir() && !info.isWritable())
            return candidate;
    }
    return QString();
}

// Filled by pressOk and cleared by init, so a test sees only the box its own action raised.
QString answeredText;
QString answeredTitle;

// Presses OK in a warning box, remembering what it said.
void pressOk(QDialog* dialog)
{
    // Any dialog that is not a QMessageBox casts to null; QVERIFY then fails the test and returns
    // from here before anything is clicked.
    auto* box = qobject_cast<QMessageBox*>(dialog);
    QVERIFY(box);
    answeredTitle = box->windowTitle();
    answeredText = box->text();
    box->button(QMessageBox::Ok)->click();
}
} // namespace

// Every slot below runs between init, which clears the window keys and field sets, and cleanup,
// which deletes leftover windows.
class TestSettingsWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formAsBuilt();
    void keysRoundTrip_data();
    void keysRoundTrip();
    void changesAreWrittenByTheCloseButton();
    void saveChecksTheFolder_data();
    void saveChecksTheFolder();
    void standardFolderMadeWhenFirstNeeded();
    void plainCloseKeepsAnyFolder();
    void chooser_data();
    void chooser();
    void customFieldTable_data();
    void customFieldTable();
    void shownFieldsBecomeTheCheckedOnes();
    void cleanupTestCase() { Core::stopWorkers(); }

private:
    // Lives for the whole run; initTestCase makes its "chosen" subfolder, and the data functions
    // build writable and missing paths inside it.
    QTemporaryDir folders;
};

// Order matters: the application names must be set before store() or Settings touch QSettings, and
// the language must be set before installLanguage so the texts compared below are the English
// ones.
void TestSettingsWindow::initTestCase()
{
    Q_INIT_RESOURCE(Images);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantorell"));
    QCoreApplication::setApplicationName(QStringLiteral("Vantorell Desktop Application"));
    Settings::language.setValue(QStringLiteral("en"));
    QVERIFY(folders.isValid());
    QVERIFY(QDir(folders.path()).mkpath(QStringLiteral("chosen")));
    Core::ui()->installLanguage();
}

void TestSettingsWindow::init()
{
    // Removing every window key makes each test start from the window's defaults, whatever an
    // earlier test wrote on close.
    QSettings settings = store();
    for (const QString& key : windowKeys())
        settings.remove(key);
    customFields()->knownFields->clear();
    customFields()->shownFields->clear();
    answeredText.clear();
    answeredTitle.clear();
}

void TestSettingsWindow::cleanup()
{
    // Catches windows left open, such as the one chooser() leaves visible or one from a test that
    // failed before closing.
    TestWidgets::deleteTopLevels<SettingsWindow>();
}

void TestSettingsWindow::formAsBuilt()
{
    Window w = open();
    QVERIFY(w.complete());
    QCOMPARE(w.window->windowTitle(), QStringLiteral("Form"));
    QVERIFY(w.window->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!w.window->windowIcon().isNull());
    QVERIFY(w.autoOfflineRow->isHidden());
    QCOMPARE(w.list->count(), 2);
    QCOMPARE(w.list->item(0)->text(), QStringLiteral("General"));
    QCOMPARE(w.list->item(1)->text(), QStringLiteral("Visitors"));
    QCOMPARE(w.list->currentRow(), 0);
    QCOMPARE(w.stack->currentIndex(), 0);
    QCOMPARE(w.save->text(), QStringLiteral("Save settings"));
    QCOMPARE(w.browse->text(), QStringLiteral("Browse"));

    // The hidden state list: its three states, each with its number.
    QCOMPARE(w.status->count(), 3);
    // The stored number is not the index: index 0 stores 1, index 1 stores 2 and index 2 stores 0,
    // so a stored 2 shows "2nd line" and a stored 0 shows "Offline".
    const QStringList texts = {QStringLiteral("Away"), QStringLiteral("2nd line"), QStringLiteral("Offline")};
    const QList<int> states = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(w.status->itemText(i), texts.at(i));
        QCOMPARE(w.status->itemData(i).toInt(), states.at(i));
    }

    // The page list chooses the page.
    QTest::mouseClick(w.list->viewport(), Qt::LeftButton, {},
                      w.list->visualItemRect(w.list->item(1)).center());
    // A click on the second list entry must switch the stack to page 1, and a click on the first
    // must switch it back to page 0.
    QCOMPARE(w.stack->currentIndex(), 1);
    QTest::mouseClick(w.list->viewport(), Qt::LeftButton, {},
                      w.list->visualItemRect(w.list->item(0)).center());
    QCOMPARE(w.stack->currentIndex(), 0);
}

void TestSettingsWindow::keysRoundTrip_data()
{
    // An invalid QVariant in a row leaves that key unwritten, so the window has to fall back to
    // its default.
    QTest::addColumn<QVariantList>("stored"); // in the order of keys; invalid: absent
    QTest::addColumn<int>("statusIndex");     // the item shown for "autoofline_status"
    QTest::addColumn<QVariantList>("written");

    const QString folder = QDir::tempPath();
    // With nothing stored, the status item is index 0 ("Away", number 1), the minutes are 10 and
    // the folder is the platform's download location.
    QTest::newRow("nothing stored: the defaults")
        << QVariantList{QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}
        << 0 << QVariantList{true, false, false, false, 10, 1, standardDownloads()};
    QTest::newRow("every value changed") << QVariantList{false, true, true, true, 25, 2, folder} << 1
                                         << QVariantList{false, true, true, true, 25, 2, folder};
    QTest::newRow("offline after no time") << QVariantList{true, false, true, true, 0, 0, QString()} << 2
                                           << QVariantList{true, false, true, true, 0, 0, QString()};
    // A state number of 3 matches none of the three items, so no item is selected (index -1) and 0
    // is written back. The out-of-range minutes value of 999 is kept as it stands.
    QTest::newRow("state that is none of the three")
        << QVariantList{true, true, false, false, 999, 3, folder} << -1
        << QVariantList{true, true, false, false, 999, 0, folder};
    // Opening and closing without "Save settings" runs no folder check, so a path that does not
    // exist survives the round trip.
    QTest::newRow("missing folder kept")
        << QVariantList{true, false, false, false, 10, 1, "/nonexistent/dl"} << 0
        << QVariantList{true, false, false, false, 10, 1, "/nonexistent/dl"};
}

void TestSettingsWindow::keysRoundTrip()
{
    QFETCH(QVariantList, stored);
    QFETCH(int, statusIndex);
    QFETCH(QVariantList, written);

    {
        QSettings settings = store();
        // The braces end the QSettings object's life here, so its values are written before the
        // window reads the store.
        for (int i = 0; i < 7; ++i) {
            if (stored.at(i).isValid())
                settings.setValue(windowKeys().at(i), stored.at(i));
        }
    }
    Window w = open();
    QCOMPARE(w.sounds->isChecked(), written.at(0).toBool());
    QCOMPARE(w.minimize->isChecked(), written.at(1).toBool());
    QCOMPARE(w.notifications->isChecked(), written.at(2).toBool());
    QCOMPARE(w.autoOffline->isChecked(), written.at(3).toBool());
    // The minutes field is compared as text; for example, a stored 25 must show "25".
    QCOMPARE(w.time->text(), QString::number(written.at(4).toInt()));
    QCOMPARE(w.status->currentIndex(), statusIndex);
    QCOMPARE(w.folder->text(), written.at(6).toString());

    // Untouched, by the window's own close button.
    QVERIFY(w.closeAndWait());
    // Every key must exist after the close, even one that was absent before. Values are compared
    // as strings, so true reads back as "true" and 25 as "25".
    QSettings settings = store();
    for (int i = 0; i < 7; ++i) {
        QVERIFY2(settings.contains(windowKeys().at(i)), qPrintable(windowKeys().at(i)));
        QCOMPARE(settings.value(windowKeys().at(i)).toString(), written.at(i).toString());
    }
}

void TestSettingsWindow::changesAreWrittenByTheCloseButton()
{
    Window w = open();
    // On the box itself, at the left of the widget.
    for (QCheckBox* box : {w.sounds, w.minimize, w.notifications})
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    // The hidden row's widgets still carry what is written back.
    w.autoOffline->setChecked(true);
    // An empty minutes field must be stored as 0.
    w.time->clear();
    // Index 1 is "2nd line", so the state stored afterwards is 2.
    w.status->setCurrentIndex(1);
    const QString chosen = folders.filePath(QStringLiteral("chosen"));
    w.folder->clear();
    // The path is typed key by key, the way an operator enters it, rather than set in one call.
    QTest::keyClicks(w.folder, chosen);
    QVERIFY(w.closeAndWait());

    QCOMPARE(Settings::enableSounds.value(), false);
    QCOMPARE(Settings::minimizeButClose.value(), true);
    QCOMPARE(Settings::alwaysShowNotifications.value(), true);
    QCOMPARE(Settings::autoOffline.value(), true);
    QCOMPARE(Settings::autoOfflineMinutes.value(), 0); // empty is 0
    QCOMPARE(Settings::autoOfflineState.value(), 2);
    QCOMPARE(Settings::downloadsFolder.value(), chosen);
}

void TestSettingsWindow::saveChecksTheFolder_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("writable folder") << folders.filePath(QStringLiteral("chosen")) << true;
    // An empty folder is accepted by Save and stored empty.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("missing folder") << folders.filePath(QStringLiteral("missing")) << false;
    // The default in a fresh home, where no download folder exists yet.
    QTest::newRow("standard folder, not made yet") << standardDownloads() << true;
    QTest::newRow("a file, not a folder") << QStringLiteral(VANTORELL_SOURCE_DIR "/README.md") << false;
    const QString readOnly = readOnlyFolder();
    if (!readOnly.isEmpty())
        QTest::newRow("read-only folder") << readOnly << false;
}

void TestSettingsWindow::saveChecksTheFolder()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);

    // A fresh home: the platform's download folder is not there yet.
    QDir().rmdir(standardDownloads());
    QVERIFY(!QFileInfo::exists(standardDownloads()));

    Window w = open();
    w.folder->setText(typed);
    // Answers each modal dialog that appears by pressing its OK button and counts the answers, so
    // a Save that shows no box leaves the count at 0.
    ModalAnswerer answerer(pressOk);
    QTest::mouseClick(w.save, Qt::LeftButton);
    if (accepted) {
        // On acceptance the window deletes itself without any box, and the typed text is stored
        // unchanged.
        QTRY_VERIFY(w.window.isNull());
        QCOMPARE(answerer.answered(), 0);
        QCOMPARE(Settings::downloadsFolder.value(), typed);
        return;
    }
    QCOMPARE(answerer.answered(), 1);
    QCOMPARE(answeredTitle, QStringLiteral("Warning"));
    QCOMPARE(answeredText, QStringLiteral("Incorrect folder"));
    // A close would have queued the window's deletion: delivered now, it would be gone.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.window && w.window->isVisible());
    // After the warning, the field is reset to the platform's download location.
    QCOMPARE(w.folder->text(), standardDownloads());

    // Pressed again, it closes and saves the standard location, which need not exist yet.
    QTest::mouseClick(w.save, Qt::LeftButton);
    QTRY_VERIFY(w.window.isNull());
    QCOMPARE(answerer.answered(), 1);
    QCOMPARE(Settings::downloadsFolder.value(), standardDownloads());
}

void TestSettingsWindow::standardFolderMadeWhenFirstNeeded()
{
    QDir().rmdir(standardDownloads());
    QVERIFY(!QFileInfo::exists(standardDownloads()));
    Window w = open();
    QCOMPARE(w.folder->text(), standardDownloads());
    ModalAnswerer answerer(pressOk);
    QTest::mouseClick(w.save, Qt::LeftButton);
    QTRY_VERIFY(w.window.isNull());
    QCOMPARE(answerer.answered(), 0);
    QCOMPARE(Settings::downloadsFolder.value(), standardDownloads());

    // The first file the operator saves: the save dialog opens in the folder, made for it.
    FilesHelper* files = Core::files();
    FileNotification notice;
    notice.url = QStringLiteral("http://127.0.0.1:9/files/first/letter.txt");
    notice.fileName = QStringLiteral("letter.txt");
    // The signal is emitted as if the network had received the notice, so the files helper learns
    // this url and file name before saveFileAs asks for it.
    emit Core::network()->fileNotificationReceived(&notice);
    QString proposed;
    bool folderThere = false;
    // The replacement dialog records the path it is offered and whether the folder exists at that
    // moment; it returns an empty name.
    files->setSaveDialog([&](const QString&, const QString& path) {
        proposed = path;
        folderThere = QFileInfo(standardDownloads()).isDir();
        return QString();
    });
    files->saveFileAs(notice.url);
    // Cleared right after the call, because the lambda captures locals by reference and would
    // dangle once this test returns.
    files->setSaveDialog(nullptr);
    // The proposal is the stored folder plus the file name, for example "<downloads>/letter.txt".
    QCOMPARE(proposed, standardDownloads() + QStringLiteral("/letter.txt"));
    QVERIFY(folderThere);
}

void TestSettingsWindow::plainCloseKeepsAnyFolder()
{
    Window w = open();
    const QString missing = folders.filePath(QStringLiteral("not/there"));
    w.folder->setText(missing);
    ModalAnswerer answerer(pressOk);
    // A title-bar close runs no folder check: no box appears, and the missing path is stored as
    // typed.
    QVERIFY(w.closeAndWait());
    QCOMPARE(answerer.answered(), 0);
    QCOMPARE(Settings::downloadsFolder.value(), missing);
}

void TestSettingsWindow::chooser_data()
{
    QTest::addColumn<QString>("start");  // the field's text before
    QTest::addColumn<QString>("choice"); // empty: cancelled
    QTest::addColumn<QString>("after");  // the field's text after
    QTest::addColumn<bool>("warned");

    const QString chosen = folders.filePath(QStringLiteral("chosen"));
    // Cancelling the chooser leaves the field as it was, and no box appears.
    QTest::newRow("cancelled") << folders.path() << "" << folders.path() << false;
    QTest::newRow("writable folder") << folders.path() << chosen << chosen << false;
    // With an empty field, the chooser opens in the platform's download location, which chooser()
    // creates first.
    QTest::newRow("from the standard location") << "" << chosen << chosen << false;
    const QString readOnly = readOnlyFolder();
    if (!readOnly.isEmpty())
        QTest::newRow("read-only folder") << folders.path() << readOnly << folders.path() << true;
}

void TestSettingsWindow::chooser()
{
    QFETCH(QString, start);
    QFETCH(QString, choice);
    QFETCH(QString, after);
    QFETCH(bool, warned);

    // The location must exist so the chooser can open in it for the row whose field starts empty.
    QVERIFY(QDir().mkpath(standardDownloads()));
    Window w = open();
    w.folder->setText(start);
    QString title;
    QString startedIn;
    bool directoriesOnly = false;
    int boxes = 0;
    // One answerer handles both kinds of dialog: the folder chooser is driven directly, and every
    // other dialog is counted in boxes and confirmed with OK.
    ModalAnswerer answerer([&](QDialog* dialog) {
        if (auto* chooser = qobject_cast<QFileDialog*>(dialog)) {
            title = chooser->windowTitle();
            startedIn = chooser->directory().absolutePath();
            directoriesOnly = chooser->testOption(QFileDialog::ShowDirsOnly);
            if (choice.isEmpty()) {
                chooser->reject();
            } else {
                // The folder shown, with nothing selected in it, is the one chosen.
                chooser->setDirectory(choice);
                if (auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->clear();
                QMetaObject::invokeMethod(chooser, "accept");
            }
            return;
        }
        ++boxes;
        pressOk(dialog);
    });
    QTest::mouseClick(w.browse, Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Choose folder for storing files"));
    QVERIFY(directoriesOnly);
    // absolutePath normalizes both sides; an empty start is expected to open the platform's
    // download location.
    QCOMPARE(startedIn, QDir(start.isEmpty() ? standardDownloads() : start).absolutePath());
    QCOMPARE(w.folder->text(), after);
    QCOMPARE(boxes, warned ? 1 : 0);
    if (warned)
        QCOMPARE(answeredText, QStringLiteral("Incorrect folder"));
    // No row closes the window; cleanup deletes it.
    QVERIFY(w.window && w.window->isVisible());
}

void TestSettingsWindow::customFieldTable_data()
{
    // Two fields share a row, so rows equals known divided by two, rounded up: 10 gives 5 and 11
    // gives 6.
    QTest::addColumn<int>("known");
    QTest::addColumn<int>("rows");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("ten") << 10 << 5;
    QTest::newRow("eleven") << 11 << 6;
}

void TestSettingsWindow::customFieldTable()
{
    QFETCH(int, known);
    QFETCH(int, rows);

    QStringList names;
    for (int i = 0; i < known; ++i) {
        names << QStringLiteral("field %1").arg(i);
        customFields()->add(names.last());
        // Every third field is shown, so indexes 0, 3, 6 and 9 are shown; ten fields give four
        // checked cells.
        if (i % 3 == 0)
            customFields()->shownFields->insert(names.last());
    }
    Window w = open();
    QCOMPARE(w.fields->rowCount(), rows);
    QCOMPARE(w.fields->columnCount(), 2);
    QCOMPARE(w.fields->columnWidth(0), 200);
    QCOMPARE(w.fields->columnWidth(1), 200);

    // Row by row, left then right, in the set's own order.
    QStringList inOrder;
    // Cells follow the set's iteration order, not insertion order, so the expected order is read
    // from the set itself.
    for (const QString& name : qAsConst(*customFields()->knownFields))
        inOrder << name;
    for (int i = 0; i < known; ++i) {
        // Field i sits at row i/2, column i%2; for example, i = 5 sits at row 2, column 1.
        QTableWidgetItem* item = w.fields->item(i / 2, i % 2);
        QVERIFY(item);
        QCOMPARE(item->text(), inOrder.at(i));
        QCOMPARE(item->checkState(),
                 customFields()->shownFields->contains(item->text()) ? Qt::Checked : Qt::Unchecked);
        // The flags must be exactly checkable and enabled, so a cell can be ticked but not
        // selected or edited.
        QCOMPARE(item->flags(), Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    }
    // With an odd count, the last row's right cell is empty; for example, eleven fields leave row
    // 5, column 1 without an item.
    if (known % 2 == 1)
        QVERIFY(!w.fields->item(rows - 1, 1));

    // Closing untouched stores the same shown fields again.
    const QSet<QString> shownBefore = *customFields()->shownFields;
    // Even an unchanged close must emit updated exactly once and leave the shown set as it was.
    QSignalSpy updated(customFields(), &CustomFieldsHelper::updated);
    QVERIFY(w.closeAndWait());
    QCOMPARE(updated.count(), 1);
    QCOMPARE(*customFields()->shownFields, shownBefore);
    // Stored joined by semicolons; SkipEmptyParts turns the "none" row's empty string into an
    // empty list. The comparison uses sets because the order is not fixed.
    const QStringList stored = Settings::customFields.value().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QCOMPARE(QSet<QString>(stored.begin(), stored.end()), shownBefore);
}

void TestSettingsWindow::shownFieldsBecomeTheCheckedOnes()
{
    for (const char* name : {"City", "Order", "Plan", "Phone", "Referrer"})
        customFields()->add(QLatin1String(name));
    customFields()->shownFields->insert(QStringLiteral("City"));
    customFields()->shownFields->insert(QStringLiteral("Plan"));

    {
        // Every one unchecked: nothing is shown, nothing stored.
        Window w = open();
        // Row 1 selects the Visitors page, where the field table lives.
        w.list->setCurrentRow(1);
        for (int row = 0; row < w.fields->rowCount(); ++row) {
            for (int column = 0; column < 2; ++column) {
                if (QTableWidgetItem* item = w.fields->item(row, column))
                    item->setCheckState(Qt::Unchecked);
            }
        }
        // With every box unchecked, the close empties the shown set and stores an empty string.
        QSignalSpy updated(customFields(), &CustomFieldsHelper::updated);
        QVERIFY(w.closeAndWait());
        QCOMPARE(updated.count(), 1);
        QVERIFY(customFields()->shownFields->isEmpty());
        QCOMPARE(Settings::customFields.value(), QString());
    }

    // Two checked by a click on their check boxes.
    Window w = open();
    w.list->setCurrentRow(1);
    // Waiting for exposure lets visualItemRect and the clicks use the laid-out geometry.
    QVERIFY(QTest::qWaitForWindowExposed(w.window));
    for (int row = 0; row < w.fields->rowCount(); ++row) {
        for (int column = 0; column < 2; ++column) {
            QTableWidgetItem* item = w.fields->item(row, column);
            if (!item || (item->text() != QLatin1String("Order") && item->text() != QLatin1String("Phone")))
                continue;
            QRect cell = w.fields->visualItemRect(item);
            // The check box sits at the left of its cell.
            QTest::mouseClick(w.fields->viewport(), Qt::LeftButton, {},
                              QPoint(cell.left() + 10, cell.center().y()));
            QCOMPARE(item->checkState(), Qt::Checked);
        }
    }
    QVERIFY(w.closeAndWait());
    QCOMPARE(*customFields()->shownFields, (QSet<QString>{QStringLiteral("Order"), QStringLiteral("Phone")}));
    const QStringList stored = Settings::customFields.value().split(QLatin1Char(';'));
    QCOMPARE(QSet<QString>(stored.begin(), stored.end()),
             (QSet<QString>{QStringLiteral("Order"), QStringLiteral("Phone")}));
    // Unchecking a field hides it but keeps it among the known fields.
    QVERIFY(customFields()->knownFields->contains(QStringLiteral("Referrer")));
}

QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
