/*
 * A form-built separator widget with no behaviour of its own.
 */
#include "Desktop/Frame/MenuSeparator.h"

#include "ui_MenuSeparator.h"

MenuSeparator::MenuSeparator(QWidget* parent) : QWidget(parent), ui(new Ui_MenuSeparator)
{
    ui->setupUi(this);
}

MenuSeparator::~MenuSeparator()
{
    delete ui;
}
