#pragma once

#include <QWidget>

// Stands in for the settings window until the real class lands.
class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* parent);
};
