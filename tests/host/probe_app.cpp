// A stand-in application for the host tests: reports on standard output what it saw (its
// arguments, the frames drawn before the window appeared, the window, the plugins) and closes
// the window right after it was shown.
#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "app/app_entry.h"
#include "platform/platform_registry.h"

namespace kasro {

namespace {

// Flushes after each line, so every line reaches the pipe before the window closes and the process
// ends.
void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class ProbeView final : public QWidget {
public:
    explicit ProbeView(QStringList arguments) : m_arguments(std::move(arguments)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        // Counts every paint, and records whether the window was visible only at the first one.
        if (m_frames++ == 0) m_visibleAtFirstFrame = window()->isVisible();
    }

    // Reports once, and only when the top window really is visible. The values are copied and the
    // report is deferred to the event loop, and the QPointers guard against the window or view
    // being deleted before the timer fires.
    void showEvent(QShowEvent*) override {
        if (m_reported || !window()->isVisible()) return;
        m_reported = true;
        const int framesBeforeShown = m_frames;
        const bool visibleAtFirstFrame = m_visibleAtFirstFrame;
        const QStringList arguments = m_arguments;
        QPointer<QWidget> top = window();
        QPointer<QWidget> self = this;
        QTimer::singleShot(0, QCoreApplication::instance(), [=] {
            if (!top) return;
            QStringList sizes;
            for (const QSize& size : top->windowIcon().availableSizes()) sizes << QString::number(size.width());
            say(QStringLiteral("arguments=") +
                QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact)));
            say(QStringLiteral("frames_before_shown=%1").arg(framesBeforeShown));
            say(QStringLiteral("visible_at_first_frame=%1").arg(visibleAtFirstFrame ? 1 : 0));
            say(QStringLiteral("plugins=") + PlatformRegistry::instance().registrationOrder().join(QLatin1Char(',')));
            say(QStringLiteral("title=") + top->windowTitle());
            say(QStringLiteral("size=%1x%2").arg(top->width()).arg(top->height()));
            say(QStringLiteral("minimum=%1x%2").arg(top->minimumWidth()).arg(top->minimumHeight()));
            // Prints 1 only if the view still exists and covers the whole window.
            say(QStringLiteral("content_fills=%1").arg(self && self->geometry() == top->rect() ? 1 : 0));
            say(QStringLiteral("icon_sizes=") + sizes.join(QLatin1Char(',')));
            say(QStringLiteral("application=") + QCoreApplication::applicationName() + QLatin1Char(' ') +
                QCoreApplication::applicationVersion());
            // Closing the window right after the report is what ends the run that the host tests
            // wait for.
            top->close();
        });
    }

private:
    QStringList m_arguments;
    int m_frames = 0;
    bool m_visibleAtFirstFrame = false;
    bool m_reported = false;
};

}  // namespace

// Entry the host calls to create the root view, which keeps its own copy of the start arguments.
QWidget* createAppView(const AppStart& start) { return new ProbeView(start.arguments); }

}  // namespace kasro
