#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class Visitor;

// The names of the visitors' custom fields: every name known (from the settings and from
// the visitor-list answers) and those the operator chose to show as columns, which are
// kept in the settings. Interface thread only.
class CustomFieldsHelper : public QObject
{
    Q_OBJECT
public:
    explicit CustomFieldsHelper(QObject* parent = nullptr);
    ~CustomFieldsHelper() override;

    QSet<QString>* shownFields;
    QSet<QString>* knownFields;

    void load();
    void save();
    QString value(Visitor* visitor, QString& name, QString defaultValue);

public slots:
    // Takes a name that a visitor-list answer reported; the empty name is ignored.
    void add(const QString& name);

signals:
    void updated();
};
