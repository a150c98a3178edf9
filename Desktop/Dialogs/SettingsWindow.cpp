#include "Desktop/Dialogs/SettingsWindow.h"

#include "ui_SettingsWindow.h"

#include "Business/Core.h"
#include "Business/CustomFieldsHelper.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

namespace {
constexpr int customFieldColumnWidth = 200;

QString standardDownloads()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

bool isUsableFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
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

    QSettings settings;
    ui->chkEnableSound_2->setChecked(settings.value(QStringLiteral("enableSounds"), true).toBool());
    ui->chkMinimizeButClose->setChecked(settings.value(QStringLiteral("minimizeButClose"), false).toBool());
    ui->chkAlwaysShowNotification->setChecked(
        settings.value(QStringLiteral("alwaysShowNotifications"), false).toBool());
    ui->chkAutoofline->setChecked(settings.value(QStringLiteral("autoofline"), false).toBool());
    ui->txtTime->setText(QString::number(settings.value(QStringLiteral("autoofline_time"), 10).toInt()));
    ui->txtDownloadFolder->setText(
        settings.value(QStringLiteral("downloadsFolder"), standardDownloads()).toString());

    ui->cmbStatus->addItem(tr("Away"), 1);
    ui->cmbStatus->addItem(tr("2nd line"), 2);
    ui->cmbStatus->addItem(tr("Offline"), 0);
    // A value that is none of the three leaves no item current.
    ui->cmbStatus->setCurrentIndex(
        ui->cmbStatus->findData(settings.value(QStringLiteral("autoofline_status"), 1).toInt()));

    const QSet<QString>& known = *Core::customFields()->knownFields;
    const QSet<QString>& shown = *Core::customFields()->shownFields;
    QTableWidget* table = ui->tableCustomFields;
    table->setColumnWidth(0, customFieldColumnWidth);
    table->setColumnWidth(1, customFieldColumnWidth);
    table->setRowCount((known.size() + 1) / 2);
    table->setColumnCount(2);
    int cell = 0;
    for (const QString& name : known) {
        auto* item = new QTableWidgetItem(name);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(shown.contains(name) ? Qt::Checked : Qt::Unchecked);
        table->setItem(cell / 2, cell % 2, item);
        ++cell;
    }
}

SettingsWindow::~SettingsWindow()
{
    {
        QSettings settings;
        settings.setValue(QStringLiteral("enableSounds"), ui->chkEnableSound_2->isChecked());
        settings.setValue(QStringLiteral("minimizeButClose"), ui->chkMinimizeButClose->isChecked());
        settings.setValue(QStringLiteral("alwaysShowNotifications"),
                          ui->chkAlwaysShowNotification->isChecked());
        settings.setValue(QStringLiteral("autoofline"), ui->chkAutoofline->isChecked());
        bool ok = false;
        const int minutes = ui->txtTime->text().toInt(&ok, 10);
        settings.setValue(QStringLiteral("autoofline_time"), ok ? minutes : 0);
        const int status = ui->cmbStatus->currentIndex() >= 0 ? ui->cmbStatus->currentData().toInt() : 0;
        settings.setValue(QStringLiteral("autoofline_status"), status);
        settings.setValue(QStringLiteral("downloadsFolder"), ui->txtDownloadFolder->text());
    }

    CustomFieldsHelper* fields = Core::customFields();
    fields->shownFields->clear();
    QTableWidget* table = ui->tableCustomFields;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < 2; ++column) {
            const QTableWidgetItem* item = table->item(row, column);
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
