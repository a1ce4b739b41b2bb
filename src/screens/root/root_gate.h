// The top of the interface: the root view (KasroApp), the root page stack, and the gate that shows the
// splash, the start-up error, the sign-in page or the home shell from the session's state.
#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace kasro {

class BusyButton;
class KitButton;
class KitText;
class OnlineGateView;
class PageStack;

// The root page stack, set while the root view lives.
PageStack* rootNavigator();

// The brand mark and a spinner on the panel colour, while the session restores.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);
};

// The local database could not be opened: what to do, the error and the way to try again.
class StartupErrorScreen : public QWidget {
    Q_OBJECT
public:
    explicit StartupErrorScreen(const QString& error, QWidget* parent = nullptr);
    void setError(const QString& error);
    QString error() const { return m_error; }
    bool busy() const { return m_busy; }
    BusyButton* retryButton() const { return m_retry; }
    KitButton* supportButton() const { return m_support; }

    QCoro::Task<> _retry();

private:
    QString m_error;
    bool m_busy = false;
    KitText* m_errorText;
    BusyButton* m_retry;
    KitButton* m_support;
};

// Chooses the top-level screen from the session; a screen of the same kind is kept with its state.
class RootGate : public QWidget {
    Q_OBJECT
public:
    explicit RootGate(QWidget* parent = nullptr);
    QWidget* screen() const { return m_screen; }
    bool wasSignedIn() const { return m_wasSignedIn; }

    // How long a change of screen cross-fades (tests set 0).
    static inline int fadeMs = 250;

    void _onSession();

Q_SIGNALS:
    // A new top-level screen is shown: "splash", "start-up error", "sign-in" or "home".
    void shown(const QString& screen);

private:
    void rebuild();

    QStackedLayout* m_layout;
    QPointer<QWidget> m_screen;
    bool m_wasSignedIn = false;
    // A session change while a screen is being built waits until it is in place.
    bool m_building = false;
    bool m_rebuildAsked = false;
};

// The root view: the message host, the surface colour, the connectivity cover and the root page stack
// with the gate as its first page.
class KasroApp : public QWidget {
    Q_OBJECT
public:
    explicit KasroApp(QWidget* parent = nullptr);
    ~KasroApp() override;
    PageStack* stack() const { return m_stack; }
    RootGate* gate() const { return m_gate; }
    OnlineGateView* gateView() const { return m_gateView; }

private:
    PageStack* m_stack;
    RootGate* m_gate;
    OnlineGateView* m_gateView;
};

}  // namespace kasro
