#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <type_traits>

// Records the emissions of any signals of any objects, in the order they arrive, each with
// its name, its arguments and when it came (ms since the recorder was made). The recorder
// lives on the test's thread: an emission on another thread reaches it queued, so reading
// it never races the emitter. What is kept is taken at the emission, on the emitter's
// thread, so a value that lives only during the emission (or a state read just then) can
// be kept by a take function.
class SignalRecorder : public QObject
{
    Q_OBJECT
public:
    struct Emission
    {
        QString name;
        QVariantList arguments;
        qint64 at;
    };

    explicit SignalRecorder(QObject* parent = nullptr);

    // Keeps every argument as it is (pointers as pointers).
    template <typename Sender, typename... Args>
    void record(const Sender* sender, void (Sender::*signal)(Args...), const QString& name)
    {
        record(sender, signal, name,
               [](Args... args) { return QVariantList{QVariant::fromValue(std::decay_t<Args>(args))...}; });
    }
    // Keeps what take gives for the emission's arguments.
    template <typename Sender, typename... Args, typename Take>
    void record(const Sender* sender, void (Sender::*signal)(Args...), const QString& name, Take take)
    {
        QObject::connect(
            sender, signal, this,
            [this, name, take](Args... args) { arrive(name, take(std::forward<Args>(args)...)); },
            Qt::DirectConnection);
    }

    QList<Emission> emissions() const { return all; }
    // The names in the order of arrival.
    QStringList names() const;
    // Each emission as its name and its arguments as text, split by spaces, in arrival order.
    QStringList lines() const;
    int count(const QString& name) const;
    // The arguments of every emission of name, oldest first.
    QList<QVariantList> argumentsOf(const QString& name) const;
    // Argument i of the latest emission of name; invalid when there is none.
    QVariant last(const QString& name, int i = 0) const;
    // Waits until name has arrived count times in all; false after timeoutMs.
    bool waitFor(const QString& name, int count = 1, int timeoutMs = 20000);
    void clear() { all.clear(); }
    // Milliseconds since the recorder was made, the clock of Emission::at.
    qint64 elapsed() const { return clock.elapsed(); }

signals:
    void arrived(const QString& name);

private:
    void arrive(const QString& name, const QVariantList& arguments);

    QList<Emission> all;
    QElapsedTimer clock;
};
