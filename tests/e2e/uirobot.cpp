// A user at the keyboard for runs of the real program, loaded into it with LD_PRELOAD. $TAVIX_UI_ROBOT holds
// the steps, separated by ';', done one after the other as soon as they can be:
//   click <objectName>           click the visible, enabled button of that name
//   wait <objectName>[=<text>]   wait until a widget of that name is visible (and shows that text)
// Both variables are removed from the environment at once, so the programs the run starts carry no robot.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <cstdlib>

namespace {

QWidget* visibleWidget(const QString& name, const QString& text)
{
    const QList<QWidget*> widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (widget->objectName() != name || !widget->isVisible())
            continue;
        if (!text.isNull() && widget->property("text").toString() != text)
            continue;
        return widget;
    }
    return nullptr;
}

// Does the step now; false when it cannot be done yet.
bool doStep(const QString& step)
{
    const QString verb = step.section(QLatin1Char(' '), 0, 0);
    const QString target = step.section(QLatin1Char(' '), 1);
    const QString name = target.section(QLatin1Char('='), 0, 0);
    const QString text = target.contains(QLatin1Char('=')) ? target.section(QLatin1Char('='), 1) : QString();
    QWidget* widget = visibleWidget(name, text);
    if (!widget)
        return false;
    if (verb == QLatin1String("click")) {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (!button || !button->isEnabled())
            return false;
        button->click();
    }
    return true;
}

void startRobot()
{
    const QString steps = qEnvironmentVariable("TAVIX_UI_ROBOT");
    qunsetenv("TAVIX_UI_ROBOT");
    qunsetenv("LD_PRELOAD");
    if (steps.isEmpty() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* timer = new QTimer(QCoreApplication::instance());
    auto* remaining = new QStringList(steps.split(QLatin1Char(';'), Qt::SkipEmptyParts));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, remaining] {
        if (remaining->isEmpty())
            return;
        // A click may run a nested event loop: the step leaves the list before it is done.
        const QString step = remaining->takeFirst();
        if (!doStep(step))
            remaining->prepend(step);
        else if (remaining->isEmpty())
            timer->stop();
    });
    timer->start(100);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startRobot)
