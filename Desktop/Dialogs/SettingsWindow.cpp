/*
 * Fills the preferences window from the stored settings and the custom-fields service, checks the
 * download folder when Save is pressed, and writes everything back in the destructor. The custom
 * fields are laid out two per row in a table of checkable cells. The destructor rebuilds the shown
 * set from whichever cells are checked, saves it and emits updated. Save itself only closes the
 * window, so the values are written on any close, because the window deletes itself.
 */
#include "Desktop/Dialogs/SettingsWindow.h"

#include "ui_SettingsWindow.h"

#include "Business/Core.h"
#include "Business/CustomFieldsHelper.h"
#include "Network/Settings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

namespace {
// The width in pixels given to both columns of the custom-field table.
constexpr int customFieldColumnWidth = 200;

// The platform's writable download location, used as the default folder, as the dialog's start and
// as the value put back after a bad folder.
QString standardDownloads()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

// A folder that exists and can be written; or the platform's download folder, the default,
// which counts even before it exists (a fresh home has none): the file transfers make it when
// a file is first saved there.
bool isUsableFolder(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.isDir() && info.isWritable();
    // A path that does not exist passes only if it names the download folder once both are
    // cleaned, so a trailing slash still matches; an empty path never passes here.
    return !path.isEmpty() && QDir::cleanPath(path) == QDir::cleanPath(standardDownloads());
}
} // namespace

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent), ui(new Ui_SettingsWindow)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // Not offered to the operator; its widgets still carry the stored values, which the
    // destructor writes back.
    ui->panelAutoOffline->hide();

    connect(ui->cmdSave, &QPushButton::clicked, this, &SettingsWindow::onSaveClicked);
    connect(ui->cmdBrowseDownloads, &QPushButton::clicked, this, &SettingsWindow::openFileDialog);
    connect(ui->list, &QListWidget::currentRowChanged, ui->stack, &QStackedWidget::setCurrentIndex);

    ui->chkEnableSound_2->setChecked(Settings::enableSounds.value());
    ui->chkMinimizeButClose->setChecked(Settings::minimizeButClose.value());
    ui->chkAlwaysShowNotification->setChecked(Settings::alwaysShowNotifications.value());
    ui->chkAutoofline->setChecked(Settings::autoOffline.value());
    ui->txtTime->setText(QString::number(Settings::autoOfflineMinutes.value()));
    ui->txtDownloadFolder->setText(Settings::downloadsFolder.value());

    ui->cmbStatus->addItem(tr("Away"), 1);
    ui->cmbStatus->addItem(tr("2nd line"), 2);
    ui->cmbStatus->addItem(tr("Offline"), 0);
    // A value that is none of the three leaves no item current.
    ui->cmbStatus->setCurrentIndex(ui->cmbStatus->findData(Settings::autoOfflineState.value()));

    const QSet<QString>& known = *Core::customFields()->knownFields;
    const QSet<QString>& shown = *Core::customFields()->shownFields;
    QTableWidget* table = ui->tableCustomFields;
    table->setColumnWidth(0, customFieldColumnWidth);
    table->setColumnWidth(1, customFieldColumnWidth);
    // Two names per row, rounded up: 5 known fields give 3 rows with the last row's second cell
    // left empty, and 0 fields give no rows.
    table->setRowCount((known.size() + 1) / 2);
    table->setColumnCount(2);
    int cell = 0;
    for (const QString& name : known) {
        auto* item = new QTableWidgetItem(name);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(shown.contains(name) ? Qt::Checked : Qt::Unchecked);
        // Cell n goes to row n / 2, column n % 2, so the fourth name (cell 3) lands at row 1,
        // column 1; names come in the set's own iteration order, not sorted.
        table->setItem(cell / 2, cell % 2, item);
        ++cell;
    }
}

SettingsWindow::~SettingsWindow()
{
    // Each written through to the store at once.
    Settings::enableSounds.setValue(ui->chkEnableSound_2->isChecked());
    Settings::minimizeButClose.setValue(ui->chkMinimizeButClose->isChecked());
    Settings::alwaysShowNotifications.setValue(ui->chkAlwaysShowNotification->isChecked());
    Settings::autoOffline.setValue(ui->chkAutoofline->isChecked());
    bool ok = false;
    // Text that is not a base-ten integer, such as an empty field or "5m", stores 0 minutes.
    const int minutes = ui->txtTime->text().toInt(&ok, 10);
    Settings::autoOfflineMinutes.setValue(ok ? minutes : 0);
    // With no current item, the state written is 0, the value of Offline.
    Settings::autoOfflineState.setValue(
        ui->cmbStatus->currentIndex() >= 0 ? ui->cmbStatus->currentData().toInt() : 0);
    Settings::downloadsFolder.setValue(ui->txtDownloadFolder->text());

    CustomFieldsHelper* fields = Core::customFields();
    // Cleared first, so the shown set ends up holding only names still in the table and checked; a
    // shown name missing from the known set is dropped.
    fields->shownFields->clear();
    QTableWidget* table = ui->tableCustomFields;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < 2; ++column) {
            const QTableWidgetItem* item = table->item(row, column);
            // The empty cell of an odd last row has no item and is skipped.
            if (item && item->checkState() == Qt::Checked)
                fields->shownFields->insert(item->text());
        }
    }
    fields->save();
    emit fields->updated();

    delete ui;
}

void SettingsWindow::onSaveClicked()
{
    const QString folder = ui->txtDownloadFolder->text();
    // An empty folder is accepted as it is; a bad one keeps the window open, warns, and puts back
    // the download folder for the operator to save again.
    if (folder.isEmpty() || isUsableFolder(folder)) {
        close();
        return;
    }
    warnIncorrectFolder();
    ui->txtDownloadFolder->setText(standardDownloads());
}

void SettingsWindow::openFileDialog()
{
    const QString current = ui->txtDownloadFolder->text();
    const QString start = current.isEmpty() ? standardDownloads() : current;
    const QString chosen = QFileDialog::getExistingDirectory(this, tr("Choose folder for storing files"),
                                                             start, QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string, which leaves the field unchanged.
    if (chosen.isEmpty())
        return;
    if (isUsableFolder(chosen))
        ui->txtDownloadFolder->setText(chosen);
    else
        warnIncorrectFolder();
}

void SettingsWindow::warnIncorrectFolder()
{
    QMessageBox::warning(this, tr("Warning"), tr("Incorrect folder"), QMessageBox::Ok);
}
